#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "graphics/graphics_device.h"
#include "plotlib/mouse.h"
#include "plotlib/plot_context.h"

namespace micropinch {

// The plotting library: a table of 17 screen windows and 17 world scales (entry 0 of
// each built in, the whole screen and the unit square), one window and one scale
// current, and the mapping of the current scale's world coordinates onto the current
// window's plot area, linear or logarithmic on each axis. Draws through the device and
// keeps the mouse support informed (which does nothing without a mouse driver).
//
// Window and scale numbers outside their ranges make a call do nothing. Definitions
// survive closing and reopening graphics.
//
// Mapping that has no answer: a world value that is NaN, infinite, <= 0 on a
// logarithmic axis, or that a scale with unusable limits cannot place, has no pixel.
// MapX/MapY report that as nullopt; the 16-bit WorldToPixel functions give 0 for it and
// saturate a pixel beyond the 16-bit range at -32768 or 32767, so that no such value
// ever reaches an integer conversion. The curves and markers use the checked forms.
//
// REQUIRES: device and mouse outlive the library.
class PlotLibrary {
 public:
  PlotLibrary(GraphicsDevice& device, MouseSupport& mouse);

  GraphicsDevice& device() { return device_; }
  const PlotContext& context() const { return context_; }
  const PlotWindow& window(int n) const { return windows_[static_cast<size_t>(n)]; }
  const PlotScale& scale(int n) const { return scales_[static_cast<size_t>(n)]; }

  // Opens the device: requestedDriver (0 detects the adapter) is only read; mode is
  // passed to the device, which may set it (its best mode after detection), and is
  // clamped to the highest mode by StartGraphicsMode. driverPath is where the device
  // looks for its files first. False when the device reports that it could not start
  // (a negative driver number, kept in the context's driver): the library then calls
  // the device no further, where it would otherwise end the program at its next call.
  bool OpenGraphics(const int16_t& requestedDriver, int16_t& mode, std::string_view driverPath);
  // Enters the mode (clamped to the highest and written back), takes the screen's
  // facts, and makes window 0 and scale 0 current with write mode 0 and pages 0.
  void StartGraphicsMode(int16_t& mode);
  // Back to text mode; on the Hercules adapter the mouse's video-mode byte first.
  void CloseGraphics();

  // Stores window n (1 to 16). Ignored as a whole when right > 1, bottom > 1, left < 0,
  // top < 0, an edge is not a number, lineStyle > 4 or lineThickness is neither 1 nor 3.
  void DefineWindow(int16_t n, double left, double top, double right, double bottom, uint8_t clip,
                    int16_t lineStyle, uint16_t linePattern, int16_t lineThickness,
                    int16_t frameColour, uint16_t axisCodes, int16_t captionColour,
                    std::string_view caption);
  // Side codes 0, 1, 2, 4, 8 of the four sides packed into nibbles 0, 1, 3, 5, 11
  // (bits 0-3 bottom, 4-7 top, 8-11 left, 12-15 right). Any other code packs as 0.
  static uint16_t PackAxisCodes(int16_t bottom, int16_t top, int16_t left, int16_t right);
  // Makes window n (0 to 16) current: frame, title band and caption drawn, the plot area
  // inside the margins its axis codes reserve, the scale's mapping recomputed for it.
  void SelectWindow(int16_t n);
  // Clears the current window's whole area to the background colour; window 0 is
  // current afterwards.
  void ClearWindow();

  // Stores scale n (1 to 16); ignored when xLeft = xRight, yBottom = yTop or n is out of
  // range. kinds is not checked.
  void DefineScale(int16_t n, double xLeft, double yBottom, double xRight, double yTop,
                   uint16_t kinds);
  // xKind | yKind << 3, kinds 1 linear and 2 logarithmic.
  static uint16_t PackScaleKinds(int16_t xKind, int16_t yKind);
  // Replaces the kinds of scale n (1 to 16); the current mapping stays as it is.
  void SetScaleKinds(int16_t n, int16_t xKind, int16_t yKind);
  // Makes scale n (0 to 16) current and computes its mapping for the plot area.
  void SelectScale(int16_t n);

  void SetPlotActivePage(int16_t page);
  void SetPlotVisualPage(int16_t page);
  void SetPlotWriteMode(int16_t mode);
  // The line style, pattern and thickness of the curves, straight to the device.
  void SetPlotLineStyle(int16_t style, uint16_t pattern, int16_t thickness);

  // Keeps the pages, window, scale, write mode and the device's line, text and fill
  // settings, fill pattern, palette and colours; Restore puts them back, reselecting the
  // scale and the window (which redraws its frame and caption). Between OpenGraphics and
  // CloseGraphics only: without the save areas both do nothing.
  void SaveGraphState();
  void RestoreGraphState();

  // Pixels relative to the plot area of the current window for world values of the
  // current scale: xLeft maps to 0 and xRight to W, yTop to 0 and yBottom to H. Rounded
  // to the nearest pixel, halves to even. See the class comment for values with no
  // pixel.
  int16_t WorldToPixelX(double x) const;
  int16_t WorldToPixelY(double y) const;
  // A world span in pixels (negative in y for an upward span); for a logarithmic axis
  // the span is a ratio.
  int16_t WorldSpanToPixelsX(double dx) const;
  int16_t WorldSpanToPixelsY(double dy) const;
  // Screen fractions to absolute pixels, truncated; fraction 1 of the height is row 0.
  // Saturates at the 16-bit range.
  int16_t FractionToPixelX(double f) const;
  int16_t FractionToPixelY(double f) const;

  // The unrounded pixel of a world value, or nullopt when it has none.
  std::optional<double> MapX(double x) const;
  std::optional<double> MapY(double y) const;

 private:
  void ComputeMapping();
  // Plot area from the window's edges moved in by inset, margins and title band.
  void ApplyPlotArea(const PlotWindow& w, int inset, int leftMargin, int rightMargin, int topMargin,
                     int bottomMargin, int titleBand);

  GraphicsDevice& device_;
  MouseSupport& mouse_;
  PlotContext context_;
  std::array<PlotWindow, kPlotTableSize + 1> windows_{};
  std::array<PlotScale, kPlotTableSize + 1> scales_{};
};

// A double pixel rounded to the nearest, halves to even, saturated at the 16-bit range;
// NaN gives 0.
int16_t RoundPixel(double pixel);
// True when the rounded pixel fits 16 bits.
bool PixelFits(double pixel);

}  // namespace micropinch
