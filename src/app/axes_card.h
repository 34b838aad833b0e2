#pragma once

#include <string>

#include "plotlib/plot_library.h"

namespace micropinch {

// A picture of the plotting library's axes, for checking them by eye: four framed
// windows (linear and logarithmic, each ascending and descending) with an axis on each
// of their four sides, and in the first window a second bottom axis in the outer slot.
// The limits are the awkward ones: 0..500, 13..87, -5..500 and -87..-13; 1..10^6, 2..8
// and a tenth to a half. Drawn through an open library on a screen laid out for
// 640 x 480; leaves window 0 and scale 0 current.
void DrawAxesCard(PlotLibrary& plot);

// The axes card's file beside the test card's: FILE.png gives FILE-axes.png.
std::string AxesCardPath(const std::string& testCardPath);

// Draws the axes card on the host's graphics device (fonts looked for in fontDir
// first) and writes it to pngPath. False with *error when a font or the file fails.
bool WriteAxesCard(const std::string& pngPath, const std::string& fontDir, std::string* error);

}  // namespace micropinch
