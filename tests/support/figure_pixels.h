#pragma once

#include <cmath>

#include "figures/figure.h"
#include "support/png_rgb.h"

namespace micropinch {

// For tests of drawn figures: where a panel's data point lies in the PNG's pixels
// (the panel's page fractions and axes, as the renderer maps them), and what is near it.
struct FigurePixel {
  int x = 0, y = 0;
};

inline double AxisShare(const FigureAxis& a, double v) {
  if (a.logarithmic)
    return (std::log10(v) - std::log10(a.low)) / (std::log10(a.high) - std::log10(a.low));
  return (v - a.low) / (a.high - a.low);
}

inline FigurePixel PixelOf(const Figure& f, const FigurePanel& p, double x, double y) {
  const double px = (p.left + AxisShare(p.x, x) * (p.right - p.left)) * f.width;
  const double py = (1 - (p.bottom + AxisShare(p.y, y) * (p.top - p.bottom))) * f.height;
  return {static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
}

// A pixel of the colour (each channel within `tolerance`) within `radius` pixels of `at`.
inline bool ColourNear(const RgbPng& image, FigurePixel at, FigureColour c, int radius,
                       int tolerance = 40) {
  for (int y = at.y - radius; y <= at.y + radius; ++y) {
    for (int x = at.x - radius; x <= at.x + radius; ++x) {
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      if (image.Is(x, y, c.r, c.g, c.b, tolerance)) return true;
    }
  }
  return false;
}

// The pixels of the colour inside the rectangle (inclusive).
inline int CountColour(const RgbPng& image, FigureColour c, int x0, int y0, int x1, int y1,
                       int tolerance = 40) {
  int n = 0;
  for (int y = std::max(y0, 0); y <= std::min(y1, image.height - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, image.width - 1); ++x)
      n += image.Is(x, y, c.r, c.g, c.b, tolerance);
  return n;
}

// Pixels on the image's outermost rows and columns that are not the background: text or
// lines cut by the page's edge.
inline int PixelsOnTheBorder(const RgbPng& image) {
  int n = 0;
  const FigureColour w = kFigureBackground;
  for (int x = 0; x < image.width; ++x) {
    n += !image.Is(x, 0, w.r, w.g, w.b, 8);
    n += !image.Is(x, image.height - 1, w.r, w.g, w.b, 8);
  }
  for (int y = 1; y + 1 < image.height; ++y) {
    n += !image.Is(0, y, w.r, w.g, w.b, 8);
    n += !image.Is(image.width - 1, y, w.r, w.g, w.b, 8);
  }
  return n;
}

}  // namespace micropinch
