#pragma once

#include <string>

#include "graphics/picture.h"

namespace micropinch {

// Writes the picture as a PNG file of 4-bit palette colour: a 16-entry palette from
// the picture's colours, two pixels per byte, the left one in the high nibble. Colour
// numbers above 15 are written as their low four bits. Replaces an existing file.
bool WritePalettePng(const std::string& path, const PictureView& picture, std::string* error);

}  // namespace micropinch
