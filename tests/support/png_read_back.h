/*
 * Reads a PNG through libpng into a struct holding its size, bit depth, colour type, palette and
 * one index byte per pixel, so a test can compare them with what was written. The fields count
 * only when `ok` is true.
 */
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/picture.h"

namespace micropinch {

// For tests: a PNG file read back as libpng sees it, without any conversion.
struct ReadBackPng {
  bool ok = false;
  int width = 0, height = 0, bitDepth = 0, colourType = 0;
  std::vector<Rgb> palette;
  std::vector<uint8_t> indices;  // one per pixel, unpacked
  // Rows lie one after another from the top: at width 640, pixel (3, 2) is index 1283. The caller
  // keeps x and y inside the picture.
  uint8_t At(int x, int y) const { return indices[static_cast<size_t>(y * width + x)]; }
};

inline ReadBackPng ReadPngFile(const std::string& path) {
  ReadBackPng result;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in the calls below by jumping back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    result.ok = false;
    return result;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  result.width = static_cast<int>(png_get_image_width(png, info));
  result.height = static_cast<int>(png_get_image_height(png, info));
  result.bitDepth = png_get_bit_depth(png, info);
  result.colourType = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count)) {
    for (int i = 0; i < count; ++i)
      result.palette.push_back(Rgb{colours[i].red, colours[i].green, colours[i].blue});
  }
  // Below 8 bits several pixels share a byte, two at depth 4; this spreads them to one byte each,
  // values unscaled.
  if (result.bitDepth < 8) png_set_packing(png);
  png_read_update_info(png, info);
  result.indices.resize(static_cast<size_t>(result.width) * static_cast<size_t>(result.height));
  for (int y = 0; y < result.height; ++y)
    png_read_row(png, &result.indices[static_cast<size_t>(y * result.width)], nullptr);
  // Reads on to the end chunk, so a file broken after its pixels does not reach `ok`.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  result.ok = true;
  return result;
}

}  // namespace micropinch
