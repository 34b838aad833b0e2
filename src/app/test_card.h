#pragma once

#include <string>

#include "graphics/graphics_device.h"

namespace micropinch {

// A picture that shows what the device draws: every line style in both thicknesses,
// both stroked fonts at sizes 1, 2 and 4 in both directions, the nine text
// justifications around marked points with the text's box, a clipped and an unclipped
// viewport, and the 16 colours. Drawn on the device's whole screen in graphics mode;
// laid out for 640 x 480.
void DrawTestCard(GraphicsDevice& device);

// Draws the test card on the host's graphics device (fonts looked for in fontDir first)
// and writes it to pngPath, and the axes card (app/axes_card.h) beside it, to
// AxesCardPath(pngPath). False with *error when a font or a file fails.
bool WriteTestCard(const std::string& pngPath, const std::string& fontDir, std::string* error);

}  // namespace micropinch
