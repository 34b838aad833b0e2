#include "graphics/png_writer.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace

}  // namespace micropinch
