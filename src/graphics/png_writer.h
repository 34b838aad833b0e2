#pragma once

#include <string>

#include "graphics/picture.h"

namespace micropinch {

// The picture as the bytes of a PNG file of 4-bit palette colour: a 16-entry palette
// from the picture's colours, two pixels per byte, the left one in the high nibble.
// Colour numbers above 15 are written as their low four bits. False with *error when
// the encoder fails.
bool EncodePalettePng(const PictureView& picture, std::string* png, std::string* error);

// Writes the picture as such a PNG file: the file is replaced as every store of the
// program replaces its file (ReplaceFileContents: the whole old picture or the whole
// new one, never a torn one; a named pipe or a device written through without
// waiting). False with "PATH: the reason" in *error.
bool WritePalettePng(const std::string& path, const PictureView& picture, std::string* error);

}  // namespace micropinch
