#include "graphics/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/file_replace.h"

namespace micropinch {

namespace {

struct PngFailure {
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng's output: appended to the string.
void AppendBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

}  // namespace

bool EncodePalettePng(const PictureView& picture, std::string* pngBytes, std::string* error) {
  pngBytes->clear();
  if (picture.width <= 0 || picture.height <= 0 || !picture.pixels) {
    *error = "no picture to write";
    return false;
  }
  // Everything with a destructor is made before setjmp: libpng's errors jump back here.
  const size_t rowBytes = (static_cast<size_t>(picture.width) + 1) / 2;
  // Two pixels a byte, the left one in the high half: a loop of whole pairs that the
  // compiler turns into vector code (bit by bit it was 40 % of a picture's time).
  const auto width = static_cast<size_t>(picture.width);
  std::vector<png_byte> packed(rowBytes * static_cast<size_t>(picture.height), 0);
  for (size_t y = 0; y < static_cast<size_t>(picture.height); ++y) {
    png_byte* row = &packed[y * rowBytes];
    const uint8_t* from = picture.pixels + y * width;
    for (size_t i = 0; i < width / 2; ++i) {
      row[i] = static_cast<png_byte>(((from[2 * i] & 15u) << 4) | (from[2 * i + 1] & 15u));
    }
    if (width % 2 != 0) row[width / 2] = static_cast<png_byte>((from[width - 1] & 15u) << 4);
  }
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = &packed[y * rowBytes];
  png_color colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i] = png_color{picture.colours[static_cast<size_t>(i)].r,
                           picture.colours[static_cast<size_t>(i)].g,
                           picture.colours[static_cast<size_t>(i)].b};
  }

  PngFailure failure;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory for the PNG encoder";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    pngBytes->clear();
    *error = failure.message;
    return false;
  }
  png_set_write_fn(png, pngBytes, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 16);
  // Run lengths alone: the pictures are mostly long runs of one colour, and the default
  // search for repeated strings took 1.3 ms a picture for files 15 % smaller
  // (level 1: as fast, 50 % larger).
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePalettePng(const std::string& path, const PictureView& picture, std::string* error) {
  std::string png, reason;
  if (!EncodePalettePng(picture, &png, &reason) || !ReplaceFileContents(path, png, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace micropinch
