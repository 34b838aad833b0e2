/*
 * Emulates a BGI-style graphics device in memory, where a page is an array with one byte of colour
 * number a pixel. InitGraph picks a mode from the adapter table, EnterMode makes blank pages and
 * resets the drawing state, and lines and text then go through DrawLine and Plot into the active
 * page. The picture comes out either as the visual page with its palette or as bytes packed the
 * way the adapter's video memory holds them. generation_ counts up as the picture changes, which
 * also lets DrawPoly see whether something was drawn since its last call.
 */
#include "graphics/framebuffer_device.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "graphics/presenter.h"
#include "graphics/stroked_text.h"
#include "host/program_exit.h"

namespace micropinch {

#ifndef MICROPINCH_FONT_DIR
// Taken when the build sets no font directory of its own.
#define MICROPINCH_FONT_DIR "/usr/share/hershey-fonts"
#endif

namespace {

// Bit 0 is the first pixel. CCCCh therefore reads as two pixels off and two on, and F1F8h has its
// first lit pixel at place 3.
constexpr uint16_t kStylePatterns[4] = {0xFFFF, 0xCCCC, 0xF1F8, 0xF8F8};
// The highest fill pattern number, which stands for the pattern kept in fillPattern_.
constexpr int kUserFill = 12;
// The adapters' power-on palette, the standard 16 colours.
constexpr std::array<int8_t, 16> kStandardPalette{0,  1,  2,  3,  4,  5,  20, 7,
                                                  56, 57, 58, 59, 60, 61, 62, 63};

// The place in a pattern of its first lit pixel, where every line starts; 0 for a
// pattern with none.
unsigned FirstLitPhase(uint16_t pattern) {
  // countr_zero of 0 would be 16, which is no place in a 16-bit pattern.
  return pattern == 0 ? 0u : static_cast<unsigned>(std::countr_zero(pattern));
}

const char* FontFileName(int font) {
  return font == text_font::kTriplex ? "rowmant.jhf" : "rowmans.jhf";
}

// Entry 0 keeps the value a new Palette has. Modes with more than 4 colours get the 16 standard
// entries, and so does a mode with 256 colours.
Palette DefaultPalette(int maxColour) {
  Palette p;
  if (maxColour == 1) {
    p.size = 2;
    p.colours[1] = 63;
  } else if (maxColour == 3) {
    p.size = 4;
    p.colours[1] = 59;
    p.colours[2] = 61;
    p.colours[3] = 63;
  } else {
    p.size = 16;
    p.colours = kStandardPalette;
  }
  return p;
}

// The video byte of perByte pixels of `bits` bits each, the first in the top bits.
uint8_t PackPixels(const uint8_t* pixels, int perByte, int bits) {
  // The mask drops the higher bits of the colour. Two-bit pixels 1, 2, 3, 0 become 01 10 11 00,
  // which is 6Ch.
  const unsigned mask = (1u << bits) - 1u;
  unsigned byte = 0;
  for (int k = 0; k < perByte; ++k) byte = (byte << bits) | (pixels[k] & mask);
  return static_cast<uint8_t>(byte);
}

// PackPixels of 8 one-bit pixels: bit 0 of pixel k to bit 7 - k. The multiplication
// moves bit 0 of byte k (bit 8k of a little-endian load) to bit 63 - k without carries.
uint8_t PackBitZero(const uint8_t* pixels) {
  // The multiplication relies on pixel 0 being the lowest byte of the load, so other byte orders
  // take the plain loop.
  if constexpr (std::endian::native != std::endian::little) return PackPixels(pixels, 8, 1);
  uint64_t v;
  // memcpy because the pixels need not be aligned for a 64-bit read. All 8 of them must exist.
  std::memcpy(&v, pixels, sizeof v);
  // With pixel 1 alone lit the masked value is bit 8; the multiplier's bit 54 moves it to bit 62,
  // and the shift by 56 leaves 40h.
  return static_cast<uint8_t>(((v & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

// Throws and does not return, so callers such as Font need no value to give back after it.
[[noreturn]] void BgiError(const std::string& what) {
  throw ProgramExit(1, "BGI Error: " + what);
}

}  // namespace

FramebufferDevice::FramebufferDevice(int detectedDriver, std::string systemFontDir)
    : detectedDriver_(detectedDriver), systemFontDir_(std::move(systemFontDir)) {}

std::string FramebufferDevice::SystemFontDirectory() {
  return MICROPINCH_FONT_DIR;
}

// Called first by the methods that use mode_ or the pages, as both are set up by EnterMode and the
// pages are gone after CloseGraph.
void FramebufferDevice::RequireGraphics() const {
  if (phase_ == Phase::kNeverOpened) BgiError("Graphics not initialized (use InitGraph)");
  if (phase_ == Phase::kClosed) BgiError(" Not in graphics mode");
}

// driver and mode are read and written: with kDetect both are replaced by the detected driver and
// its highest mode, and on failure driver becomes a negative code while mode stays as passed.
void FramebufferDevice::InitGraph(int& driver, int& mode, std::string_view path) {
  int wanted = driver;
  int wantedMode = mode;
  if (wanted == graphics_driver::kDetect) {
    wanted = detectedDriver_;
    wantedMode = HighestAdapterMode(wanted);
  }
  const AdapterMode* m = FindAdapterMode(wanted, wantedMode);
  if (!m) {
    // The driver's error code, as the device family reports it: -4 no such driver,
    // -10 no such mode. The device stays without graphics.
    driver = HighestAdapterMode(wanted) < 0 ? -4 : -10;
    // Closing comes first, since it frees the pages, tells the presenter and sets kClosed; the
    // next line then replaces that phase, so that later calls report graphics as not initialized.
    if (phase_ == Phase::kOpen) CloseGraph();
    phase_ = Phase::kNeverOpened;
    return;
  }
  driver = wanted;
  mode = wantedMode;
  driver_ = wanted;
  driverPath_ = std::string(path);
  phase_ = Phase::kOpen;
  EnterMode(*m);
}

int FramebufferDevice::GetMaxMode() {
  RequireGraphics();
  return HighestAdapterMode(driver_);
}

// A mode the driver lacks is ignored and the old one stays. Setting the current mode again still
// blanks all pages and resets the state.
void FramebufferDevice::SetGraphMode(int mode) {
  RequireGraphics();
  if (const AdapterMode* m = FindAdapterMode(driver_, mode)) EnterMode(*m);
}

void FramebufferDevice::EnterMode(const AdapterMode& mode) {
  // Has to be set before ResetState, which takes its sizes and colours from it. Keeping the
  // address relies on the mode living in the constant table.
  mode_ = &mode;
  const size_t pixels = static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height);
  pages_.assign(static_cast<size_t>(mode.pages), std::vector<uint8_t>(pixels, 0));
  ResetState();
  ++generation_;
  if (presenter_) presenter_->GraphicsOpened(mode.width, mode.height);
}

// Drawing starts in the highest colour with the whole screen as the viewport, in copy mode and on
// page 0. The fill pattern is solid until SetFillPattern gives another.
void FramebufferDevice::ResetState() {
  viewport_ = Viewport{0, 0, mode_->width - 1, mode_->height - 1, true};
  line_ = LineSettings{};
  fill_ = FillSettings{1, mode_->maxColour};
  fillPattern_.fill(0xFF);
  palette_ = DefaultPalette(mode_->maxColour);
  text_ = TextSettings{};
  colour_ = mode_->maxColour;
  bkColour_ = 0;
  writeMode_ = kWriteCopy;
  activePage_ = 0;
  visualPage_ = 0;
}

void FramebufferDevice::CloseGraph() {
  RequireGraphics();
  phase_ = Phase::kClosed;
  // mode_ still points to the last mode after this, so phase_ is what tells whether pages exist.
  pages_.clear();
  if (presenter_) presenter_->GraphicsClosed();
}

int FramebufferDevice::GetMaxX() {
  RequireGraphics();
  return mode_->width - 1;
}

int FramebufferDevice::GetMaxY() {
  RequireGraphics();
  return mode_->height - 1;
}

int FramebufferDevice::GetMaxColor() {
  RequireGraphics();
  return mode_->maxColour;
}

int FramebufferDevice::ReduceColour(int colour) const {
  // Too high a colour is clamped and not masked: 7 in a four-colour mode becomes 3. Callers turn
  // negative colours away beforehand.
  return std::min(colour, mode_->maxColour);
}

void FramebufferDevice::SetViewPort(int x1, int y1, int x2, int y2, int clip) {
  RequireGraphics();
  // A bad rectangle leaves the old viewport. Plot depends on this check, because with clipping on
  // it compares with the viewport alone and not with the screen.
  if (x1 < 0 || y1 < 0 || x2 >= mode_->width || y2 >= mode_->height || x1 > x2 || y1 > y2) return;
  viewport_ = Viewport{x1, y1, x2, y2, clip != 0};
}

void FramebufferDevice::ClearViewPort() {
  RequireGraphics();
  auto& page = pages_[static_cast<size_t>(activePage_)];
  for (int y = viewport_.y1; y <= viewport_.y2; ++y) {
    auto row = page.begin() + static_cast<ptrdiff_t>(y) * mode_->width;
    // Both corners belong to the viewport, hence the + 1 for the end of the row.
    std::fill(row + viewport_.x1, row + viewport_.x2 + 1, static_cast<uint8_t>(bkColour_));
  }
  ++generation_;
}

// Takes screen coordinates; the callers have already added the viewport's corner. A pixel outside
// the viewport, or outside the screen when clipping is off, is dropped, so lines may run past the
// edges.
void FramebufferDevice::Plot(int x, int y, int colour, int writeMode) {
  if (viewport_.clip) {
    if (x < viewport_.x1 || x > viewport_.x2 || y < viewport_.y1 || y > viewport_.y2) return;
  } else if (x < 0 || y < 0 || x >= mode_->width || y >= mode_->height) {
    return;
  }
  uint8_t& pixel =
      pages_[static_cast<size_t>(activePage_)]
            [static_cast<size_t>(y) * static_cast<size_t>(mode_->width) + static_cast<size_t>(x)];
  pixel =
      writeMode == kWriteXor ? static_cast<uint8_t>(pixel ^ colour) : static_cast<uint8_t>(colour);
}

// Bresenham's line with both ends drawn. phase is the pattern place of the first pixel on entry
// and of the last pixel on return, which lets DrawPoly carry a dash pattern over a corner.
void FramebufferDevice::DrawLine(int x1, int y1, int x2, int y2, uint16_t pattern, unsigned& phase,
                                 int thickness, int colour, int writeMode) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const bool xMajor = dx >= dy;
  // From (0, 0) to (3, 1) err starts at 2 and goes through 1, 3 and 2, which gives the pixels (0,
  // 0), (1, 0), (2, 1) and (3, 1).
  int err = dx - dy;
  int x = x1, y = y1;
  for (unsigned i = phase;; ++i) {
    phase = i & 15u;
    if ((pattern >> phase) & 1u) {
      Plot(x, y, colour, writeMode);
      if (thickness == line_style::kThickWidth) {
        // The two extra pixels lie across the line's main direction, so that a thick line is 3
        // pixels wide there and no longer than a thin one.
        if (xMajor) {
          Plot(x, y - 1, colour, writeMode);
          Plot(x, y + 1, colour, writeMode);
        } else {
          Plot(x - 1, y, colour, writeMode);
          Plot(x + 1, y, colour, writeMode);
        }
      }
    }
    // Tested after plotting, so a line whose ends coincide still draws its one pixel.
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

// Styles below kUser index the table, so line_.style has to stay within the range that
// SetLineStyle admits.
uint16_t FramebufferDevice::EffectivePattern() const {
  return line_.style == line_style::kUser ? line_.pattern : kStylePatterns[line_.style];
}

void FramebufferDevice::Line(int x1, int y1, int x2, int y2) {
  RequireGraphics();
  const int ox = viewport_.x1, oy = viewport_.y1;
  const uint16_t pattern = EffectivePattern();
  unsigned phase = FirstLitPhase(pattern);
  DrawLine(x1 + ox, y1 + oy, x2 + ox, y2 + oy, pattern, phase, line_.thickness, colour_,
           writeMode_);
  ++generation_;
}

// Each side is a line of its own, so a dash pattern starts afresh at every corner.
void FramebufferDevice::Rectangle(int x1, int y1, int x2, int y2) {
  RequireGraphics();
  Line(x1, y1, x2, y1);
  Line(x2, y1, x2, y2);
  Line(x2, y2, x1, y2);
  Line(x1, y2, x1, y1);
}

void FramebufferDevice::DrawPoly(int count, const PolyPoint* points) {
  RequireGraphics();
  // Also keeps points[0] and points[count - 1] from being read for an empty list.
  if (count < 1) return;
  const int ox = viewport_.x1, oy = viewport_.y1;
  const uint16_t pattern = EffectivePattern();
  // Gathers what has to match the end of the previous polyline for the dashes to run on:
  // generation, starting pixel, line settings, colour and write mode. The phase comes from the
  // stored end, so 0 serves here.
  const PolylineEnd start{
      generation_, points[0].x + ox, points[0].y + oy, line_, colour_, writeMode_, 0};
  // Each segment begins at the pixel where the one before ended, in the same phase, so
  // that it is drawn again alike.
  unsigned phase = start.Continues(lastPolyline_) ? lastPolyline_.phase : FirstLitPhase(pattern);
  for (int i = 1; i < count; ++i) {
    DrawLine(points[i - 1].x + ox, points[i - 1].y + oy, points[i].x + ox, points[i].y + oy,
             pattern, phase, line_.thickness, colour_, writeMode_);
    ++generation_;
  }
  // Stored after the loop has raised generation_, so that the next call finds the same number if
  // the picture has not changed since. A single point draws nothing but is recorded too.
  lastPolyline_ = PolylineEnd{
      generation_, points[count - 1].x + ox, points[count - 1].y + oy, line_, colour_, writeMode_,
      phase};
}

void FramebufferDevice::SetLineStyle(int style, uint16_t pattern, int thickness) {
  RequireGraphics();
  if (style < line_style::kSolid || style > line_style::kUser) return;
  // One bad argument refuses the whole call, and the old settings stay. The pattern is stored with
  // any style but used with kUser.
  if (thickness != line_style::kNormalWidth && thickness != line_style::kThickWidth) return;
  line_ = LineSettings{style, pattern, thickness};
}

LineSettings FramebufferDevice::GetLineSettings() {
  RequireGraphics();
  return line_;
}

void FramebufferDevice::SetFillStyle(int pattern, int colour) {
  RequireGraphics();
  // kUserFill is accepted here as well and selects whatever pattern is in fillPattern_.
  if (pattern < 0 || pattern > kUserFill || colour < 0) return;
  fill_ = FillSettings{pattern, ReduceColour(colour)};
}

FillSettings FramebufferDevice::GetFillSettings() {
  RequireGraphics();
  return fill_;
}

void FramebufferDevice::SetFillPattern(const FillPattern& pattern, int colour) {
  RequireGraphics();
  if (colour < 0) return;
  fillPattern_ = pattern;
  fill_ = FillSettings{kUserFill, ReduceColour(colour)};
}

FillPattern FramebufferDevice::GetFillPattern() {
  RequireGraphics();
  return fillPattern_;
}

void FramebufferDevice::SetAllPalette(const Palette& palette) {
  RequireGraphics();
  // An entry of -1 keeps that colour as it is.
  for (size_t i = 0; i < palette_.size; ++i) {
    // The mask keeps the stored value within 0 to 63. Entries past palette_.size are not looked
    // at.
    if (palette.colours[i] != -1)
      palette_.colours[i] = static_cast<int8_t>(palette.colours[i] & 63);
  }
  // Pixels hold colour numbers, so a new palette changes the picture without a pixel being
  // written.
  ++generation_;
}

Palette FramebufferDevice::GetPalette() {
  RequireGraphics();
  return palette_;
}

void FramebufferDevice::SetColor(int colour) {
  RequireGraphics();
  if (colour >= 0) colour_ = ReduceColour(colour);
}

int FramebufferDevice::GetColor() {
  RequireGraphics();
  return colour_;
}

void FramebufferDevice::SetBkColor(int colour) {
  RequireGraphics();
  // Nothing is repainted; the colour takes effect at the next ClearViewPort.
  if (colour >= 0) bkColour_ = ReduceColour(colour);
}

int FramebufferDevice::GetBkColor() {
  RequireGraphics();
  return bkColour_;
}

void FramebufferDevice::SetWriteMode(int mode) {
  RequireGraphics();
  if (mode == kWriteCopy || mode == kWriteXor) writeMode_ = mode;
}

void FramebufferDevice::SetActivePage(int page) {
  RequireGraphics();
  // Choosing where to draw does not alter the picture, so generation_ stays, unlike in
  // SetVisualPage.
  if (page >= 0 && page < mode_->pages) activePage_ = page;
}

void FramebufferDevice::SetVisualPage(int page) {
  RequireGraphics();
  if (page >= 0 && page < mode_->pages) {
    visualPage_ = page;
    ++generation_;
  }
}

// Loads a font at its first use and keeps it under its file's number, so later calls, even after
// an InitGraph with another path, read no file. Fails through BgiError when no directory yields a
// readable font.
const HersheyFont& FramebufferDevice::Font(int font) {
  const int file = font == text_font::kTriplex ? 1 : 2;  // the default font uses the small one
  auto found = fonts_.find(file);
  if (found != fonts_.end()) return found->second;
  const std::string name = FontFileName(font);
  // The path given to InitGraph is searched before the system directory, so a font there takes
  // precedence.
  std::vector<std::string> dirs;
  if (!driverPath_.empty()) dirs.push_back(driverPath_);
  dirs.push_back(systemFontDir_);
  std::string reasons;
  for (const std::string& dir : dirs) {
    const std::string path = (std::filesystem::path(dir) / name).string();
    std::error_code ec;
    // With the error code an unreadable directory counts as no file rather than throwing. A file
    // that exists but does not load adds its reason, and the search goes on.
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    HersheyFont loaded;
    std::string error;
    if (LoadHersheyFont(path, &loaded, &error))
      return fonts_.emplace(file, std::move(loaded)).first->second;
    reasons += "; " + error;
  }
  std::string where;
  for (const std::string& dir : dirs) where += (where.empty() ? "" : " nor in ") + dir;
  BgiError("Font file not found (" + name + " not readable in " + where + reasons + ")");
}

void FramebufferDevice::SetTextStyle(int font, int direction, int charSize) {
  RequireGraphics();
  if (font < text_font::kDefault || font > text_font::kSmall) return;
  if (direction != text_font::kHorizontal && direction != text_font::kVertical) return;
  // Size 0 asks for the font's own size; sizes above 10 are taken as 10.
  if (charSize < 0) return;
  // Thus 0 becomes 4 and 15 becomes 10.
  charSize = charSize == 0 ? 4 : std::min(charSize, 10);
  // Loads the font before the settings change, so that a missing file ends here and not at the
  // first text drawn.
  Font(font);
  text_.font = font;
  text_.direction = direction;
  text_.charSize = charSize;
}

TextSettings FramebufferDevice::GetTextSettings() {
  RequireGraphics();
  return text_;
}

void FramebufferDevice::SetTextJustify(int horizontal, int vertical) {
  RequireGraphics();
  if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2) return;
  text_.horizontal = horizontal;
  text_.vertical = vertical;
}

int FramebufferDevice::TextWidth(std::string_view text) {
  RequireGraphics();
  return StrokedTextWidth(Font(text_.font), StrokedTextScale(text_.font, text_.charSize), text);
}

// The height follows from font and size alone; the text plays no part.
int FramebufferDevice::TextHeight(std::string_view) {
  RequireGraphics();
  return StrokedTextHeight(StrokedTextScale(text_.font, text_.charSize));
}

void FramebufferDevice::OutTextXY(int x, int y, std::string_view text) {
  RequireGraphics();
  const HersheyFont& font = Font(text_.font);
  const TextScale scale = StrokedTextScale(text_.font, text_.charSize);
  const int width = StrokedTextWidth(font, scale, text);
  const int height = StrokedTextHeight(scale);
  // The width and height are needed first because the justification shifts the start by them.
  // Adding the viewport's corner here makes the strokes arrive in screen coordinates.
  const TextOrigin origin = JustifiedTextOrigin(x + viewport_.x1, y + viewport_.y1, width, height,
                                                text_.direction, text_.horizontal, text_.vertical);
  StrokeText(font, scale, text_.direction, origin, text, [&](int x1, int y1, int x2, int y2) {
    // Text is solid, thin and in copy mode, whatever line style and write mode are set.
    unsigned phase = 0;
    DrawLine(x1, y1, x2, y2, 0xFFFF, phase, line_style::kNormalWidth, colour_, kWriteCopy);
  });
  ++generation_;
}

uint8_t FramebufferDevice::ReadVideoByte(uint16_t segment, uint16_t offset) {
  uint8_t byte = 0;
  ReadVideoBytes(segment, offset, std::span<uint8_t>(&byte, 1));
  return byte;
}

void FramebufferDevice::ReadVideoBytes(uint16_t segment, uint16_t offset, std::span<uint8_t> out) {
  RequireGraphics();
  size_t done = 0;
  while (done < out.size()) {
    // The part of the run up to the point where the 16-bit offset wraps.
    const auto at = static_cast<uint16_t>(offset + done);
    // An offset does not carry into the segment: 40h bytes from offset FFF0h are 10h bytes up to
    // the end, then 30h from offset 0 of the same segment.
    const size_t run = std::min(out.size() - done, size_t{0x10000} - at);
    ReadLinear(static_cast<uint32_t>(segment) * 16u + at, out.subspan(done, run));
    done += run;
  }
}

// Each pass of the loop fills the bytes up to the end of a pixel row, bank or page, so that the
// place is worked out once a row and not once a byte.
void FramebufferDevice::ReadLinear(uint32_t address, std::span<uint8_t> out) const {
  const VideoMemoryLayout& layout = mode_->memory;
  const uint32_t base = static_cast<uint32_t>(layout.segment) * 16u;
  const auto bytesPerRow = static_cast<uint32_t>(layout.bytesPerRow);
  const auto interleave = static_cast<uint32_t>(layout.interleave);
  const int perByte = 8 / layout.bitsPerPixel;
  size_t done = 0;
  while (done < out.size()) {
    const std::span<uint8_t> rest = out.subspan(done);
    if (layout.segment == 0 || address < base) {
      // No memory, or an address below where the adapter's memory starts: zeros.
      const size_t n =
          layout.segment == 0 ? rest.size() : std::min<size_t>(rest.size(), base - address);
      std::fill_n(rest.begin(), n, uint8_t{0});
      done += n;
      address += static_cast<uint32_t>(n);
      continue;
    }
    // Locate the address, and the bytes after it that lie in the same pixel row.
    const uint32_t page = (address - base) / layout.pageBytes;
    // For CGA, offset 2051h is bank 1 and 51h = 81 bytes into it, so row 81 / 80 * 2 + 1 = 3 and
    // column 1.
    const uint32_t within = (address - base) % layout.pageBytes;
    uint32_t row, column;
    size_t sameRow;
    bool screenRow = page < pages_.size();
    if (interleave <= 1) {
      row = within / bytesPerRow;
      column = within % bytesPerRow;
      // The page may end within a row: 4000h bytes are 204 rows of 80 and 64 bytes more.
      sameRow = std::min(bytesPerRow - column, layout.pageBytes - within);
    } else {
      const uint32_t bank = within / kVideoBankBytes;
      const uint32_t inBank = within % kVideoBankBytes;
      row = inBank / bytesPerRow * interleave + bank;
      column = inBank % bytesPerRow;
      sameRow =
          std::min({bytesPerRow - column, kVideoBankBytes - inBank, layout.pageBytes - within});
      screenRow = screenRow && bank < interleave;
    }
    // Banks are longer than their rows: 100 CGA rows take 8000 of 8192 bytes, and the 192 left
    // over would be row 200 and up, so they read as zeros.
    screenRow = screenRow && row < static_cast<uint32_t>(mode_->height);
    const size_t n = std::min(rest.size(), sameRow);
    for (size_t i = 0; i < n; ++i) {
      const int x0 = static_cast<int>(column + i) * perByte;
      if (!screenRow || x0 >= mode_->width) {
        rest[i] = 0;
        continue;
      }
      // The 8-pixel load stays within the row, as the widths in the mode table are multiples of 8.
      const uint8_t* pixels =
          pages_[page].data() + row * static_cast<size_t>(mode_->width) + static_cast<size_t>(x0);
      rest[i] = layout.bitsPerPixel == 1 ? PackBitZero(pixels)
                                         : PackPixels(pixels, perByte, layout.bitsPerPixel);
    }
    done += n;
    address += static_cast<uint32_t>(n);
  }
}

// The view points into the visual page and does not own it, so it must not be used after a mode
// change or CloseGraph. Without open graphics it comes back empty instead of ending the program.
PictureView FramebufferDevice::VisualPicture() const {
  PictureView view;
  if (phase_ != Phase::kOpen) return view;
  view.width = mode_->width;
  view.height = mode_->height;
  view.pixels = pages_[static_cast<size_t>(visualPage_)].data();
  for (size_t i = 0; i < view.colours.size(); ++i) {
    // Colours beyond the palette take the value 0, so a colour number of any size finds an entry
    // within the view's table.
    view.colours[i] = PaletteValueToRgb(i < palette_.size ? palette_.colours[i] : 0);
  }
  return view;
}

// Reads the page being drawn on, which need not be the one VisualPicture shows. Outside the
// screen, or without open graphics, the answer is 0.
uint8_t FramebufferDevice::PixelAt(int x, int y) const {
  if (phase_ != Phase::kOpen || x < 0 || y < 0 || x >= mode_->width || y >= mode_->height) return 0;
  return pages_[static_cast<size_t>(activePage_)]
               [static_cast<size_t>(y) * static_cast<size_t>(mode_->width) +
                static_cast<size_t>(x)];
}

}  // namespace micropinch
