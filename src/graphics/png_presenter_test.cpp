/*
 * Presents small pictures into scratch directories and reads the files back to check the
 * numbering, the given names and the error for a directory that cannot be made.
 */
#include "graphics/png_presenter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/png_read_back.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

TEST(PngPresenter, NumbersThePicturesAndMakesTheFolder) {
  TempDirectory scratch("png");
  const auto dir = scratch.path / "deeper";
  PngPresenter files(dir.string());
  uint8_t pixels[2] = {1, 2};
  std::string error;
  for (int i = 0; i < 3; ++i) {
    pixels[0] = static_cast<uint8_t>(i);
    ASSERT_TRUE(files.Present(PictureView{2, 1, pixels, {}}, &error)) << error;
  }
  // The first pixel of each picture is its loop index, so file 01 holds 0 and file 03 holds 2.
  EXPECT_EQ(ReadPngFile((dir / "picture-01.png").string()).At(0, 0), 0);
  EXPECT_EQ(ReadPngFile((dir / "picture-03.png").string()).At(0, 0), 2);
  EXPECT_EQ(files.NextPath(), (dir / "picture-04.png").string());
}

TEST(PngPresenter, NamedPicturesCarryTheirRepetitionAndNumber) {
  TempDirectory scratch("png");
  PngPresenter files(scratch.path.string());
  uint8_t pixel = 5;
  std::string error;
  files.NamePicture(1, 7);
  ASSERT_TRUE(files.Present(PictureView{1, 1, &pixel, {}}, &error)) << error;
  files.NamePicture(12, 12);
  ASSERT_TRUE(files.Present(PictureView{1, 1, &pixel, {}}, &error)) << error;
  // The given name was used up by the picture before, and the two named files were counted, so
  // this one is number 3.
  ASSERT_TRUE(files.Present(PictureView{1, 1, &pixel, {}}, &error)) << error;  // unnamed
  EXPECT_TRUE(ReadPngFile((scratch.path / "plot-r01-p07.png").string()).ok);
  EXPECT_TRUE(ReadPngFile((scratch.path / "plot-r12-p12.png").string()).ok);
  EXPECT_TRUE(ReadPngFile((scratch.path / "picture-03.png").string()).ok);
  EXPECT_EQ(files.Pattern(), (scratch.path / "plot-rRR-pPP.png").string());
}

TEST(PngPresenter, AFolderThatCannotBeMadeIsAnError) {
  PngPresenter files("/proc/no-such-folder");
  uint8_t pixel = 0;
  std::string error;
  EXPECT_FALSE(files.Present(PictureView{1, 1, &pixel, {}}, &error));
  // A backward search from position 0 can match only at the start, so the message must begin with
  // the directory.
  EXPECT_EQ(error.rfind("/proc/no-such-folder", 0), 0u) << error;
}

}  // namespace

}  // namespace micropinch
