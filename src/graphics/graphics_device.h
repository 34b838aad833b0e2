#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace micropinch {

// Driver numbers as the device reports them; 0 asks InitGraph to detect the adapter.
namespace graphics_driver {
inline constexpr int kDetect = 0;
inline constexpr int kCga = 1, kMcga = 2, kEga = 3, kEga64 = 4, kEgaMono = 5;
inline constexpr int kIbm8514 = 6, kHercMono = 7, kAtt400 = 8, kVga = 9, kPc3270 = 10;
}  // namespace graphics_driver

// Line styles of SetLineStyle; kUserLine takes the pattern argument.
namespace line_style {
inline constexpr int kSolid = 0, kDotted = 1, kCentre = 2, kDashed = 3, kUser = 4;
inline constexpr int kNormalWidth = 1, kThickWidth = 3;
}  // namespace line_style

// Text justification codes of SetTextJustify, relative to the point given to OutTextXY.
namespace text_justify {
inline constexpr int kLeft = 0, kCentre = 1, kRight = 2;  // horizontal
inline constexpr int kBottom = 0, kTop = 2;               // vertical (1 = centre)
}  // namespace text_justify

// Fonts of SetTextStyle: 0 the device's fixed-cell default font, 1 a triplex roman,
// 2 a small simplex roman. Direction 0 horizontal, 1 vertical reading upwards.
namespace text_font {
inline constexpr int kDefault = 0, kTriplex = 1, kSmall = 2;
inline constexpr int kHorizontal = 0, kVertical = 1;
}  // namespace text_font

inline constexpr int kWriteCopy = 0;  // SetWriteMode: pixels replaced
inline constexpr int kWriteXor = 1;   // SetWriteMode: pixels XORed with the colour

// One vertex of DrawPoly, viewport-relative pixels.
struct PolyPoint {
  int16_t x = 0;
  int16_t y = 0;
};

struct LineSettings {
  int style = line_style::kSolid;
  uint16_t pattern = 0xFFFF;  // the user pattern as last given; drawn only by style 4
  int thickness = line_style::kNormalWidth;
  bool operator==(const LineSettings&) const = default;
};

struct TextSettings {
  int font = text_font::kDefault;
  int direction = text_font::kHorizontal;
  int charSize = 1;
  int horizontal = text_justify::kLeft;
  int vertical = text_justify::kTop;
  bool operator==(const TextSettings&) const = default;
};

struct FillSettings {
  int pattern = 1;  // 0 empty, 1 solid, ... 12 user pattern
  int colour = 15;
  bool operator==(const FillSettings&) const = default;
};

using FillPattern = std::array<uint8_t, 8>;

// The palette: how many entries the adapter has and, per colour number, the adapter's
// 6-bit colour value (bits 0-2 blue, green, red at full level, bits 3-5 the same at
// one third).
struct Palette {
  uint8_t size = 16;
  std::array<int8_t, 16> colours{};
  bool operator==(const Palette&) const = default;
};

// The vector graphics device that the plotting library draws through. Coordinates are
// integer pixels, origin at the top left of the screen, y downward; the drawing and text
// operations take them relative to the current viewport.
//
// Every operation but InitGraph needs an initialised device. Before a successful
// InitGraph a call ends the program (exit code 1) with "BGI Error: Graphics not
// initialized (use InitGraph)"; after CloseGraph with "BGI Error:  Not in graphics mode".
// Arguments out of range make the call do nothing, unless stated otherwise.
class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;

  // driver 0 detects the adapter; on return driver and mode hold the driver in use and,
  // after detection, its best mode. path is where driver and font files are looked for
  // first. Enters graphics mode with a cleared screen and the default state.
  virtual void InitGraph(int& driver, int& mode, std::string_view path) = 0;
  virtual int GetMaxMode() = 0;
  // Enters the mode: clears every page and resets the whole drawing state.
  virtual void SetGraphMode(int mode) = 0;
  // Back to the text console, as it was before InitGraph.
  virtual void CloseGraph() = 0;

  virtual int GetMaxX() = 0;
  virtual int GetMaxY() = 0;
  virtual int GetMaxColor() = 0;

  // Absolute corners, inclusive. clip != 0 clips all drawing to the viewport; otherwise
  // only the screen's edges clip.
  virtual void SetViewPort(int x1, int y1, int x2, int y2, int clip) = 0;
  // Fills the viewport with the background colour.
  virtual void ClearViewPort() = 0;

  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
  // Connects count points in order with lines (count - 1 of them).
  virtual void DrawPoly(int count, const PolyPoint* points) = 0;

  virtual void SetLineStyle(int style, uint16_t pattern, int thickness) = 0;
  virtual LineSettings GetLineSettings() = 0;
  virtual void SetFillStyle(int pattern, int colour) = 0;
  virtual FillSettings GetFillSettings() = 0;
  virtual void SetFillPattern(const FillPattern& pattern, int colour) = 0;
  virtual FillPattern GetFillPattern() = 0;
  virtual void SetAllPalette(const Palette& palette) = 0;
  virtual Palette GetPalette() = 0;
  virtual void SetColor(int colour) = 0;
  virtual int GetColor() = 0;
  virtual void SetBkColor(int colour) = 0;
  virtual int GetBkColor() = 0;
  virtual void SetWriteMode(int mode) = 0;
  virtual void SetActivePage(int page) = 0;
  virtual void SetVisualPage(int page) = 0;

  virtual void SetTextStyle(int font, int direction, int charSize) = 0;
  virtual TextSettings GetTextSettings() = 0;
  virtual void SetTextJustify(int horizontal, int vertical) = 0;
  // Extents in pixels in the current text style, along the text and across it;
  // TextHeight is the same for every string.
  virtual int TextWidth(std::string_view text) = 0;
  virtual int TextHeight(std::string_view text) = 0;
  virtual void OutTextXY(int x, int y, std::string_view text) = 0;
};

}  // namespace micropinch
