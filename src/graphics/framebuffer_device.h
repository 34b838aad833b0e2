#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "graphics/adapter_modes.h"
#include "graphics/graphics_device.h"
#include "graphics/hershey_font.h"
#include "graphics/picture.h"
#include "graphics/video_memory.h"

namespace micropinch {

class PicturePresenter;

// The graphics device of the host: a software framebuffer of 8-bit colour numbers, one
// buffer per page, with the geometry, colours, pages and video-memory layout of an
// adapter mode. Detection finds the adapter given at construction (the VGA on the
// host; tests make the others). Fonts are Hershey .jhf files, looked for in the
// directory given to InitGraph first and then in the system's font directory.
//
// Lines follow the device's line style LSB first from their first end point (solid
// FFFFh, dotted CCCCh, centre F1F8h, dashed F8F8h, or the user pattern), starting at the
// pattern's first lit bit, so that a line of a pixel or two is never lost. A polyline
// carries the pattern's phase from segment to segment, and on into the next polyline
// when that starts where it ended, nothing else having been drawn in between, in the
// same style, colour and write mode (a curve sent in chunks); thickness 3 adds a copy
// one pixel to either side across the line's major axis. Write mode 1 XORs lines, rectangles and
// polylines into the screen; text and clearing always replace pixels. Text strokes are solid and
// thin. The background colour is the colour number that clearing writes.
//
// Failures end the program by throwing ProgramExit(1, "BGI Error: ..."): a call before
// a successful InitGraph, a call after CloseGraph, and a font that no directory holds
// in readable form.
class FramebufferDevice : public GraphicsDevice, public VideoMemory {
 public:
  explicit FramebufferDevice(int detectedDriver = graphics_driver::kVga,
                             std::string systemFontDir = SystemFontDirectory());
  // The directory of the Debian Hershey fonts.
  static std::string SystemFontDirectory();

  // The presenter hears of graphics mode starting and ending; null for none.
  void SetPresenter(PicturePresenter* presenter) { presenter_ = presenter; }

  void InitGraph(int& driver, int& mode, std::string_view path) override;
  int GetMaxMode() override;
  void SetGraphMode(int mode) override;
  void CloseGraph() override;
  int GetMaxX() override;
  int GetMaxY() override;
  int GetMaxColor() override;
  void SetViewPort(int x1, int y1, int x2, int y2, int clip) override;
  void ClearViewPort() override;
  void Line(int x1, int y1, int x2, int y2) override;
  void Rectangle(int x1, int y1, int x2, int y2) override;
  void DrawPoly(int count, const PolyPoint* points) override;
  void SetLineStyle(int style, uint16_t pattern, int thickness) override;
  LineSettings GetLineSettings() override;
  void SetFillStyle(int pattern, int colour) override;
  FillSettings GetFillSettings() override;
  void SetFillPattern(const FillPattern& pattern, int colour) override;
  FillPattern GetFillPattern() override;
  void SetAllPalette(const Palette& palette) override;
  Palette GetPalette() override;
  void SetColor(int colour) override;
  int GetColor() override;
  void SetBkColor(int colour) override;
  int GetBkColor() override;
  void SetWriteMode(int mode) override;
  void SetActivePage(int page) override;
  void SetVisualPage(int page) override;
  void SetTextStyle(int font, int direction, int charSize) override;
  TextSettings GetTextSettings() override;
  void SetTextJustify(int horizontal, int vertical) override;
  int TextWidth(std::string_view text) override;
  int TextHeight(std::string_view text) override;
  void OutTextXY(int x, int y, std::string_view text) override;

  uint8_t ReadVideoByte(uint16_t segment, uint16_t offset) override;
  void ReadVideoBytes(uint16_t segment, uint16_t offset, std::span<uint8_t> out) override;

  // What the presenters and tests see.
  bool InGraphicsMode() const { return phase_ == Phase::kOpen; }
  // The visual page; only valid in graphics mode, until the next drawing call.
  PictureView VisualPicture() const;
  // Changes whenever a drawing call may have changed what the visual page shows.
  uint64_t DrawingGeneration() const { return generation_; }
  // Colour number of an absolute pixel of the active page (0 outside the screen).
  uint8_t PixelAt(int x, int y) const;
  const AdapterMode& Mode() const { return *mode_; }

 private:
  enum class Phase { kNeverOpened, kOpen, kClosed };
  struct Viewport {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool clip = true;
  };

  void RequireGraphics() const;
  void EnterMode(const AdapterMode& mode);
  void ResetState();
  int ReduceColour(int colour) const;
  uint16_t EffectivePattern() const;
  void Plot(int x, int y, int colour, int writeMode);
  // Absolute pixels; the pattern from `phase` on (0 to 15), left at the last pixel's.
  void DrawLine(int x1, int y1, int x2, int y2, uint16_t pattern, unsigned& phase, int thickness,
                int colour, int writeMode);
  // Where the last polyline ended, and what a polyline must share to continue it.
  struct PolylineEnd {
    uint64_t generation = ~uint64_t{0};  // the drawing generation after it
    int x = 0, y = 0;                    // absolute pixel
    LineSettings line;
    int colour = 0, writeMode = 0;
    unsigned phase = 0;
    bool Continues(const PolylineEnd& last) const {
      return generation == last.generation && x == last.x && y == last.y && line == last.line &&
             colour == last.colour && writeMode == last.writeMode;
    }
  };
  const HersheyFont& Font(int font);
  // Video memory from the linear address onward, without wrapping.
  void ReadLinear(uint32_t address, std::span<uint8_t> out) const;

  int detectedDriver_;
  std::string systemFontDir_;
  std::string driverPath_;
  PicturePresenter* presenter_ = nullptr;
  Phase phase_ = Phase::kNeverOpened;
  int driver_ = 0;
  const AdapterMode* mode_ = nullptr;
  std::vector<std::vector<uint8_t>> pages_;
  uint64_t generation_ = 0;
  PolylineEnd lastPolyline_;

  Viewport viewport_;
  LineSettings line_;
  FillSettings fill_;
  FillPattern fillPattern_{};
  Palette palette_;
  TextSettings text_;
  int colour_ = 0;
  int bkColour_ = 0;
  int writeMode_ = kWriteCopy;
  int activePage_ = 0;
  int visualPage_ = 0;

  std::map<int, HersheyFont> fonts_;  // loaded on first use, by font number
};

}  // namespace micropinch
