#include "graphics/png_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>

#include "host/plain_file.h"
#include "support/in_child.h"
#include "support/png_read_back.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

TEST(PngWriter, WritesFourBitPaletteColourThatReadsBackPixelForPixel) {
  // Odd width, so the last byte of a row holds one pixel; every colour number and a
  // number above 15 that keeps its low four bits.
  const int width = 19, height = 3;
  std::vector<uint8_t> pixels(width * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 16);
  pixels[5] = 0x1A;
  PictureView view{width, height, pixels.data(), {}};
  for (int i = 0; i < 16; ++i) view.colours[static_cast<size_t>(i)] = PaletteValueToRgb(i * 4);
  TempDirectory scratch("png");
  const std::string path = scratch.File("pixels.png");
  std::string error;
  ASSERT_TRUE(WritePalettePng(path, view, &error)) << error;
  const ReadBackPng png = ReadPngFile(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, width);
  EXPECT_EQ(png.height, height);
  EXPECT_EQ(png.bitDepth, 4);
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(png.palette[i], view.colours[i]);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) EXPECT_EQ(png.At(x, y), view.At(x, y) & 15) << x << "," << y;
}

TEST(PngWriter, AFileThatCannotBeMadeIsReportedWithItsPath) {
  uint8_t pixel = 0;
  PictureView view{1, 1, &pixel, {}};
  std::string error;
  EXPECT_FALSE(WritePalettePng("/nonexistent-dir/picture.png", view, &error));
  EXPECT_EQ(error.rfind("/nonexistent-dir/picture.png: ", 0), 0u) << error;
  PictureView empty;
  TempDirectory scratch("png");
  EXPECT_FALSE(WritePalettePng(scratch.File("empty.png"), empty, &error));
}

// A picture that cannot be written whole (files may not grow beyond 100 bytes here, as
// on a full disk): the old file stays whole, nothing is left beside it, and the reason
// is the system's.
TEST(PngWriter, APictureThatCannotBeWrittenWholeLeavesTheOldOne) {
  std::vector<uint8_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 % 16);
  PictureView view{64, 64, pixels.data(), {}};
  TempDirectory scratch("png");
  const std::string path = scratch.File("old.png");
  WriteWholeFile(path, "old picture");
  const std::string outcome = InChild(std::chrono::seconds(5), [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot limit");
    std::string error;
    if (WritePalettePng(path, view, &error)) return std::string("written");
    return error;
  });
  EXPECT_EQ(outcome, path + ": File too large");
  EXPECT_EQ(ReadWholeFile(path), "old picture");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path), {}), 1);
}

// A named pipe that no program reads: the write fails at once, and a picture encoded in
// memory reads back as the one written to a file.
TEST(PngWriter, APipeWithoutAReaderFailsAtOnceAndTheEncodingIsTheFilesBytes) {
  uint8_t pixel = 3;
  PictureView view{1, 1, &pixel, {}};
  TempDirectory scratch("png");
  const std::string pipe = scratch.File("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string outcome = InChild(std::chrono::seconds(5), [&] {
    std::string error;
    if (WritePalettePng(pipe, view, &error)) return std::string("written");
    return error;
  });
  EXPECT_EQ(outcome, pipe + ": " + kNoReader);
  std::string png, error;
  ASSERT_TRUE(EncodePalettePng(view, &png, &error)) << error;
  ASSERT_TRUE(WritePalettePng(scratch.File("file.png"), view, &error)) << error;
  EXPECT_EQ(ReadWholeFile(scratch.File("file.png")), png);
}

}  // namespace

}  // namespace micropinch
