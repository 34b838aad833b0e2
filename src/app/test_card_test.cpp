#include "app/test_card.h"

#include <gtest/gtest.h>

#include "support/png_read_back.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

struct TestCardFile {
  TempDirectory directory{"card"};
  std::string path = directory.File("card.png");
  // Pixels of colour c in rows y1..y2, columns x1..x2.
  static int Count(const ReadBackPng& png, int c, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += png.At(x, y) == c;
    return n;
  }
};

TEST(TestCard, IsWrittenAsAVgaPictureWithTheSixteenColours) {
  TestCardFile card;
  std::string error;
  ASSERT_TRUE(WriteTestCard(card.path, "", &error)) << error;
  const ReadBackPng png = ReadPngFile(card.path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 480);
  EXPECT_EQ(png.bitDepth, 4);
  // The swatches along the bottom, 39 pixels apart from x = 8, rows 435 to 473.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(png.At(8 + 39 * c + 3, 440), c) << c;
  EXPECT_EQ(png.palette[6], (Rgb{0xAA, 0x55, 0}));
  // Green star lines: the clipped viewport (40..280 x 362..412) keeps them inside,
  // the unclipped one (360..600) lets them out above and below.
  constexpr int kGreen = 10;
  EXPECT_GT(TestCardFile::Count(png, kGreen, 41, 363, 279, 411), 0);
  EXPECT_EQ(TestCardFile::Count(png, kGreen, 0, 345, 330, 361), 0);
  EXPECT_EQ(TestCardFile::Count(png, kGreen, 0, 413, 330, 430), 0);
  EXPECT_GT(TestCardFile::Count(png, kGreen, 331, 345, 639, 361), 0);
  EXPECT_GT(TestCardFile::Count(png, kGreen, 331, 413, 639, 430), 0);
}

TEST(TestCard, AFileThatCannotBeWrittenIsAnError) {
  std::string error;
  EXPECT_FALSE(WriteTestCard("/nonexistent-dir/card.png", "", &error));
  EXPECT_NE(error.find("/nonexistent-dir/card.png"), std::string::npos) << error;
}

}  // namespace

}  // namespace micropinch
