/*
 * Converts a 6-bit palette value to RGB.
 */
#include "graphics/picture.h"

namespace micropinch {

Rgb PaletteValueToRgb(int value) {
  // Value 20 has bits 2 and 4 set: red 0xAA, green 0x55, blue 0.
  auto level = [value](int primaryBit, int secondaryBit) {
    return static_cast<uint8_t>(((value >> primaryBit) & 1) * 0xAA +
                                ((value >> secondaryBit) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace micropinch
