#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "graphics/graphics_device.h"

namespace micropinch {

// Number of window and scale entries besides the built-in entry 0.
inline constexpr int kPlotTableSize = 16;

// A screen window. Edges are fractions of the screen: left and right of its width from
// the left edge, top and bottom of its height upward from the bottom edge.
struct PlotWindow {
  double left = 0.0;
  double top = 1.0;
  double right = 1.0;
  double bottom = 0.0;
  uint8_t clip = 1;           // 1: drawing is clipped to the plot area
  int16_t lineStyle = 0;      // frame line style, device codes 0 to 4
  uint16_t linePattern = 0;   // user pattern for style 4
  int16_t lineThickness = 1;  // 1 thin frame, 3 thick frame
  int16_t frameColour = 0;    // 0: no frame
  uint16_t axisCodes = 0;     // side nibbles of PackAxisCodes
  int16_t captionColour = 0;  // 0: no caption and no title band
  std::string caption;        // up to 255 characters
};

// Scale kinds bits: x linear, x logarithmic, y linear, y logarithmic.
namespace scale_kind {
inline constexpr uint16_t kXLinear = 1, kXLog = 2, kYLinear = 8, kYLog = 16;
inline constexpr int16_t kLinear = 1, kLogarithmic = 2;  // arguments of PackScaleKinds
}  // namespace scale_kind

// A world scale: the world values at the edges of the plot area. xRight may be smaller
// than xLeft (the axis runs right to left), yTop smaller than yBottom.
struct PlotScale {
  double xLeft = 0.0;
  double yBottom = 0.0;
  double xRight = 1.0;
  double yTop = 1.0;
  uint16_t kinds = 9;  // linear/linear
};

// What SaveGraphState keeps of the device and the library.
struct GraphStateSnapshot {
  int16_t visualPage = 0;
  int16_t activePage = 0;
  int16_t window = 0;
  int16_t scale = 0;
  int16_t writeMode = 0;
  LineSettings line;
  TextSettings text;
  FillSettings fill;
  FillPattern fillPattern{};
  Palette palette;
  int colour = 0;
  int backgroundColour = 0;
};

// The library's state. Pixel values are absolute screen pixels unless said otherwise.
struct PlotContext {
  // Device facts.
  int16_t driver = 0;
  int16_t highestMode = 0;
  int16_t maxX = 0;
  int16_t maxY = 0;
  int16_t highestColour = 0;
  uint16_t videoSegment = 0;  // of the screen's video memory, for the hard copy

  int16_t currentWindow = 0;
  int16_t currentScale = 0;
  int16_t writeMode = 1;  // 1 until graphics is first opened
  int16_t activePage = 0;
  int16_t visualPage = 0;

  // Plot area of the current window, inclusive, and its size.
  int16_t left = 0, right = 0, top = 0, bottom = 0;
  int16_t W = 0, H = 0;

  // The current scale and its mapping: pixel = world * s - o (or log10(world) * s - o).
  PlotScale scale;
  double sx = 0, ox = 0, sy = 0, oy = 0;
  // False while the factors of an axis are not finite or zero (limits <= 0 on a
  // logarithmic axis, limits that are not numbers): then nothing maps on it.
  bool xMapped = false, yMapped = false;

  uint16_t axisCodes = 0;  // of the current window

  bool saveAreasAllocated = false;  // from OpenGraphics to CloseGraphics
  GraphStateSnapshot saved;
};

}  // namespace micropinch
