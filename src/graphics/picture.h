#pragma once

#include <array>
#include <cstdint>

namespace micropinch {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A look at one page of the graphics screen: width * height colour numbers, row by
// row from the top, and the colours the palette shows them in. Colour numbers above
// 15 (the IBM 8514's) show as their low four bits.
struct PictureView {
  int width = 0;
  int height = 0;
  const uint8_t* pixels = nullptr;
  std::array<Rgb, 16> colours{};
  uint8_t At(int x, int y) const { return pixels[y * width + x]; }
};

// The colour an adapter shows for a 6-bit palette value: bits 0-2 blue, green, red at
// two thirds, bits 3-5 the same at one third.
Rgb PaletteValueToRgb(int value);

}  // namespace micropinch
