#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace micropinch {

// For tests of figures: a PNG file of any colour type read back as 8-bit RGB pixels
// (alpha dropped, palettes and grey expanded), so that a test can look for a colour.
struct RgbPng {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows from the top
  struct Pixel {
    int r, g, b;
  };
  Pixel At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
  // The pixel is within `tolerance` of (r, g, b) in each channel.
  bool Is(int x, int y, int r, int g, int b, int tolerance = 0) const {
    const Pixel p = At(x, y);
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
           std::abs(p.b - b) <= tolerance;
  }
};

inline RgbPng ReadRgbPng(const std::string& path) {
  // The file's bytes first, so that libpng's long jump leaves no file open.
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
    std::fclose(file);
  }
  if (bytes.size() < 8) return RgbPng{};
  struct Reader {
    const std::string* bytes;
    size_t at;
  } reader{&bytes, 0};
  RgbPng image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return RgbPng{};
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t count) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    if (r->at + count > r->bytes->size()) png_error(p, "the file ends early");
    std::memcpy(out, r->bytes->data() + r->at, count);
    r->at += count;
  });
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[static_cast<size_t>(y)] = &image.rgb[static_cast<size_t>(y) * image.width * 3];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image.ok = true;
  return image;
}

}  // namespace micropinch
