/*
 * Turns world coordinates into pixels of the current window and keeps a graphics device, the mouse
 * and one PlotContext in step. OpenGraphics starts the device and fills the context; DefineWindow
 * and DefineScale only store table entries, which SelectWindow and SelectScale make current. Both
 * selections run ComputeMapping, which joins the plot area's size and the current scale into the
 * factors that the world-to-pixel methods read. A window or scale redefined while current must
 * therefore be selected again. SaveGraphState and RestoreGraphState work only between OpenGraphics
 * and CloseGraphics.
 */
#include "plotlib/plot_library.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plotlib/plot_math.h"

namespace micropinch {

namespace {

// Layout constants in pixels: the margins of an inner and an outer axis slot below or
// above the plot area and beside it, and the height of the title band.
constexpr int kInnerMarginBelow = 20, kCaptionMarginBelow = 35;
constexpr int kInnerMarginBeside = 20, kCaptionMarginBeside = 35;
constexpr int kTitleBand = 25;

// Kept as doubles so that a pixel can be compared with the 16-bit limits before the conversion,
// which is undefined for a value outside them.
constexpr double kPixelLow = std::numeric_limits<int16_t>::min();
constexpr double kPixelHigh = std::numeric_limits<int16_t>::max();

// The margin a side's nibble reserves: bit 0 gives 20, bit 1 35, bit 2 40, bit 3 70,
// tested in that order so that the highest set bit wins.
int SideMargin(unsigned nibble, int inner, int outerCaption) {
  int margin = 0;
  if (nibble & 1u) margin = inner;
  if (nibble & 2u) margin = outerCaption;
  if (nibble & 4u) margin = 2 * inner;
  if (nibble & 8u) margin = 2 * outerCaption;
  return margin;
}

// Turns a side's code into the bits that SideMargin reads. Code 8 gives 11, which is bits 0, 1 and
// 3; bit 3 wins there and reserves 70 pixels. A code other than 1, 2, 4 or 8 reserves nothing.
uint16_t SideNibble(int16_t code) {
  switch (code) {
    case 1:
      return 1;
    case 2:
      return 3;
    case 4:
      return 5;
    case 8:
      return 11;
    default:
      return 0;
  }
}

// A 16-bit colour compared as unsigned with the highest colour, the smaller kept.
int16_t ReduceColour(int16_t colour, int16_t highest) {
  // A negative colour becomes a large unsigned number: -1 is 65535, so with a highest colour of 15
  // the result is 15.
  const uint16_t c = static_cast<uint16_t>(colour), h = static_cast<uint16_t>(highest);
  return static_cast<int16_t>(c < h ? c : h);
}

// Entry 0 is refused, so a definition cannot alter the built-in entry. The selecting methods do
// accept 0 and test the range themselves.
bool InTable(int16_t n) {
  return n >= 1 && n <= kPlotTableSize;
}

}  // namespace

// Saturates instead of wrapping: 40000 gives 32767, and a value that is not a number gives 0. In
// the default rounding mode ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int16_t RoundPixel(double pixel) {
  if (std::isnan(pixel)) return 0;
  const double r = std::nearbyint(pixel);
  if (r <= kPixelLow) return std::numeric_limits<int16_t>::min();
  if (r >= kPixelHigh) return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(r);
}

// Tells whether RoundPixel would return the pixel itself and not a substitute. The test is made
// after rounding: 32767.4 fits, while 32767.5 rounds to 32768 and does not.
bool PixelFits(double pixel) {
  if (!std::isfinite(pixel)) return false;
  const double r = std::nearbyint(pixel);
  return r >= kPixelLow && r <= kPixelHigh;
}

PlotLibrary::PlotLibrary(GraphicsDevice& device, MouseSupport& mouse)
    : device_(device), mouse_(mouse) {}

bool PlotLibrary::OpenGraphics(const int16_t& requestedDriver, int16_t& mode,
                               std::string_view driverPath) {
  int driver = requestedDriver;
  int deviceMode = mode;
  device_.InitGraph(driver, deviceMode, driverPath);
  context_.driver = static_cast<int16_t>(driver);
  // On failure the caller's mode is left alone, but the context keeps the negative driver number.
  if (driver < 0) return false;
  mode = static_cast<int16_t>(deviceMode);
  context_.highestMode = static_cast<int16_t>(device_.GetMaxMode());
  // Needs driver and highestMode in the context already, and may lower mode, which the caller then
  // sees.
  StartGraphicsMode(mode);
  context_.saveAreasAllocated = true;
  return true;
}

void PlotLibrary::StartGraphicsMode(int16_t& mode) {
  if (mode > context_.highestMode) mode = context_.highestMode;
  device_.SetGraphMode(mode);
  context_.maxX = static_cast<int16_t>(device_.GetMaxX());
  context_.maxY = static_cast<int16_t>(device_.GetMaxY());
  context_.highestColour = static_cast<int16_t>(device_.GetMaxColor());
  context_.currentWindow = 0;
  // The full screen serves as a provisional plot area, because SelectScale below computes a
  // mapping before SelectWindow has set the real size.
  context_.W = static_cast<int16_t>(context_.maxX + 1);
  context_.H = static_cast<int16_t>(context_.maxY + 1);
  switch (context_.driver) {
    case 1:
    case 2:
    case 8:
    case 10:
      context_.videoSegment = 0xB800;
      break;
    case 7:
      context_.videoSegment = 0xB000;
      break;
    case 3:
    case 4:
    case 5:
    case 9:
      context_.videoSegment = 0xA000;
      break;
    default:  // the 8514 has no segment: the last one stays
      break;
  }
  SetPlotWriteMode(0);
  SetPlotActivePage(0);
  SetPlotVisualPage(0);
  SelectScale(0);
  SelectWindow(0);
  MouseGraphicsNotify(mouse_, context_.driver, context_.visualPage);
}

void PlotLibrary::CloseGraphics() {
  // From here on saving and restoring the graphics state do nothing, as there is no open device to
  // ask.
  context_.saveAreasAllocated = false;
  if (context_.driver == 7) MouseRestoreVideoMode(mouse_);
  device_.CloseGraph();
}

void PlotLibrary::DefineWindow(int16_t n, double left, double top, double right, double bottom,
                               uint8_t clip, int16_t lineStyle, uint16_t linePattern,
                               int16_t lineThickness, int16_t frameColour, uint16_t axisCodes,
                               int16_t captionColour, std::string_view caption) {
  // A definition that fails one of these tests is dropped without notice and the entry keeps its
  // former contents.
  if (right > 1.0 || bottom > 1.0 || left < 0.0 || top < 0.0) return;
  // An edge that is not a number passes every comparison; it has no pixel.
  if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom)) return;
  if (lineStyle > 4 || (lineThickness != 1 && lineThickness != 3)) return;
  if (!InTable(n)) return;
  PlotWindow& w = windows_[static_cast<size_t>(n)];
  w.left = left;
  w.top = top;
  w.right = right;
  w.bottom = bottom;
  w.clip = clip;
  w.lineStyle = lineStyle;
  w.linePattern = linePattern;
  w.lineThickness = lineThickness;
  w.frameColour = frameColour;
  w.axisCodes = axisCodes;
  w.captionColour = captionColour;
  w.caption.assign(caption.substr(0, 255));
}

uint16_t PlotLibrary::PackAxisCodes(int16_t bottom, int16_t top, int16_t left, int16_t right) {
  return static_cast<uint16_t>(SideNibble(bottom) | (SideNibble(top) << 4) |
                               (SideNibble(left) << 8) | (SideNibble(right) << 12));
}

// Insets and margins shrink the window from its edges. Pixel rows count downward, so they are
// added at the top and subtracted at the bottom. With maxX 639, a full-width window, inset 1 and
// side margins of 20, left is 21, right is 618 and W is 598, both edges included.
void PlotLibrary::ApplyPlotArea(const PlotWindow& w, int inset, int leftMargin, int rightMargin,
                                int topMargin, int bottomMargin, int titleBand) {
  PlotContext& c = context_;
  c.left = static_cast<int16_t>(FractionToPixelX(w.left) + inset + leftMargin);
  c.right = static_cast<int16_t>(FractionToPixelX(w.right) - inset - rightMargin);
  c.top = static_cast<int16_t>(FractionToPixelY(w.top) + inset + topMargin + titleBand);
  c.bottom = static_cast<int16_t>(FractionToPixelY(w.bottom) - inset - bottomMargin);
  c.W = static_cast<int16_t>(c.right - c.left + 1);
  c.H = static_cast<int16_t>(c.bottom - c.top + 1);
  c.axisCodes = w.axisCodes;
  device_.SetViewPort(c.left, c.top, c.right, c.bottom, w.clip);
}

// Works in three steps: the viewport is set to the whole window, frame and caption are drawn in
// coordinates relative to its corner, and the viewport then shrinks to the plot area. Text, line
// and colour settings changed on the way are put back. An index outside 0 to 16 changes nothing.
void PlotLibrary::SelectWindow(int16_t n) {
  if (n < 0 || n > kPlotTableSize) return;
  const PlotWindow& w = windows_[static_cast<size_t>(n)];
  context_.currentWindow = n;
  const TextSettings text = device_.GetTextSettings();
  device_.SetTextJustify(text_justify::kCentre, text_justify::kBottom);
  device_.SetTextStyle(text_font::kTriplex, text_font::kHorizontal, 1);

  const int16_t frameColour = ReduceColour(w.frameColour, context_.highestColour);
  int inset = 0, titleBand = 0;
  if (frameColour == 0) {
    ApplyPlotArea(w, 0, 0, 0, 0, 0, 0);
  } else {
    const LineSettings line = device_.GetLineSettings();
    const int colour = device_.GetColor();
    device_.SetLineStyle(w.lineStyle, w.linePattern, w.lineThickness);
    device_.SetColor(frameColour);
    ApplyPlotArea(w, 0, 0, 0, 0, 0, 0);  // the viewport is the window's whole area
    const int width = context_.W, height = context_.H;
    int separator;
    if (w.lineThickness == line_style::kNormalWidth) {
      device_.Rectangle(0, 0, width - 1, height - 1);
      inset = 1;
      separator = 24;
    } else {
      device_.Rectangle(1, 1, width - 2, height - 2);
      inset = 3;
      separator = 23;
    }
    if (w.captionColour != 0) device_.Line(0, separator, width, separator);
    device_.SetColor(colour);
    device_.SetLineStyle(line.style, line.pattern, line.thickness);
  }
  if (w.captionColour != 0) {
    const int colour = device_.GetColor();
    device_.SetColor(ReduceColour(w.captionColour, context_.highestColour));
    const int x = (FractionToPixelX(w.right) - FractionToPixelX(w.left)) / 2;
    device_.OutTextXY(x, device_.TextHeight("A"), w.caption);
    titleBand = kTitleBand;
    device_.SetColor(colour);
  }

  // A bottom or top axis also reserves 20 on both sides, which a left or right axis then overrides
  // on its own side. A left or right axis in turn ensures at least 20 above and below. Axis codes
  // 0x0300 (left nibble 3) thus give left 35, right 0, top 20 and bottom 20.
  int bottomMargin = 0, topMargin = 0, leftMargin = 0, rightMargin = 0;
  const unsigned bottomNibble = w.axisCodes & 0xFu, topNibble = (w.axisCodes >> 4) & 0xFu;
  const unsigned leftNibble = (w.axisCodes >> 8) & 0xFu, rightNibble = (w.axisCodes >> 12) & 0xFu;
  if (bottomNibble != 0) {
    bottomMargin = SideMargin(bottomNibble, kInnerMarginBelow, kCaptionMarginBelow);
    leftMargin = rightMargin = kInnerMarginBeside;
  }
  if (topNibble != 0) {
    topMargin = SideMargin(topNibble, kInnerMarginBelow, kCaptionMarginBelow);
    leftMargin = rightMargin = kInnerMarginBeside;
  }
  if (leftNibble != 0)
    leftMargin = SideMargin(leftNibble, kInnerMarginBeside, kCaptionMarginBeside);
  if (rightNibble != 0)
    rightMargin = SideMargin(rightNibble, kInnerMarginBeside, kCaptionMarginBeside);
  if (leftNibble != 0 || rightNibble != 0) {
    if (bottomMargin == 0) bottomMargin = kInnerMarginBelow;
    if (topMargin == 0) topMargin = kInnerMarginBelow;
  }

  ApplyPlotArea(w, inset, leftMargin, rightMargin, topMargin, bottomMargin, titleBand);
  // Must follow ApplyPlotArea, which sets the W and H that the mapping divides up.
  ComputeMapping();
  device_.SetTextJustify(text.horizontal, text.vertical);
  device_.SetTextStyle(text.font, text.direction, text.charSize);
  // On the Hercules adapter this resets the driver, and a reset drops the mouse ranges, so they
  // are set afterwards.
  MouseGraphicsNotify(mouse_, context_.driver, context_.visualPage);
  MouseSetXRange(mouse_, context_.left, context_.right);
  MouseSetYRange(mouse_, context_.top, context_.bottom);
}

void PlotLibrary::ClearWindow() {
  const PlotWindow& w = windows_[static_cast<size_t>(context_.currentWindow)];
  // The current viewport may cover only the plot area; the window's full edges are needed to erase
  // its frame, caption and axis margins too.
  device_.SetViewPort(FractionToPixelX(w.left), FractionToPixelY(w.top), FractionToPixelX(w.right),
                      FractionToPixelY(w.bottom), w.clip);
  device_.ClearViewPort();
  // Window 0 is current afterwards, so a caller that wants to draw in the cleared window must
  // select it again.
  SelectWindow(0);
}

void PlotLibrary::DefineScale(int16_t n, double xLeft, double yBottom, double xRight, double yTop,
                              uint16_t kinds) {
  // Equal limits would make ComputeMapping divide by zero. Limits unfit for a logarithmic axis are
  // accepted here and show up later as an unmapped axis.
  if (xLeft == xRight || yBottom == yTop || !InTable(n)) return;
  scales_[static_cast<size_t>(n)] = PlotScale{xLeft, yBottom, xRight, yTop, kinds};
}

uint16_t PlotLibrary::PackScaleKinds(int16_t xKind, int16_t yKind) {
  // Moves the y kind three bits up: linear x with logarithmic y is 1 | (2 << 3) = 17.
  return static_cast<uint16_t>(static_cast<uint16_t>(xKind) | (static_cast<uint16_t>(yKind) << 3));
}

void PlotLibrary::SetScaleKinds(int16_t n, int16_t xKind, int16_t yKind) {
  if (!InTable(n)) return;
  scales_[static_cast<size_t>(n)].kinds = PackScaleKinds(xKind, yKind);
}

void PlotLibrary::SelectScale(int16_t n) {
  if (n < 0 || n > kPlotTableSize) return;
  // The context holds a copy, so later changes to the table entry do not reach the mapping until
  // the next selection.
  context_.scale = scales_[static_cast<size_t>(n)];
  ComputeMapping();
  context_.currentScale = n;
}

// Finds factors that put xLeft and yTop at pixel 0 of the plot area, not of the screen. With W 640
// and x from 2 to 12, sx is 64 and ox 128, so x = 7 gives pixel 320. The linear bit wins if both
// are set.
void PlotLibrary::ComputeMapping() {
  PlotContext& c = context_;
  const PlotScale& s = c.scale;
  const double W = c.W, H = c.H;
  if (s.kinds & scale_kind::kXLinear) {
    c.sx = W / (s.xRight - s.xLeft);
    c.ox = c.sx * s.xLeft;
  } else if (s.kinds & scale_kind::kXLog) {
    c.sx = W / (Log10(s.xRight) - Log10(s.xLeft));
    c.ox = Log10(s.xLeft) * c.sx;
  }
  c.xMapped = std::isfinite(c.sx) && std::isfinite(c.ox) && c.sx != 0;
  if (s.kinds & scale_kind::kYLinear) {
    // Bottom minus top turns the axis over, as pixel rows grow downward. With H 480 and y from 0
    // to 10, sy is -48 and oy -480, so y = 10 gives row 0 and y = 5 gives row 240.
    c.sy = H / (s.yBottom - s.yTop);
    c.oy = c.sy * s.yTop;
  } else if (s.kinds & scale_kind::kYLog) {
    c.sy = H / (Log10(s.yBottom) - Log10(s.yTop));
    c.oy = Log10(s.yTop) * c.sy;
  }
  c.yMapped = std::isfinite(c.sy) && std::isfinite(c.oy) && c.sy != 0;
}

void PlotLibrary::SetPlotActivePage(int16_t page) {
  // Pages and write mode are mirrored in the context because SaveGraphState reads them there;
  // setting them on the device directly would escape the snapshot.
  context_.activePage = page;
  device_.SetActivePage(page);
}

void PlotLibrary::SetPlotVisualPage(int16_t page) {
  context_.visualPage = page;
  device_.SetVisualPage(page);
  MouseGraphicsNotify(mouse_, context_.driver, page);
}

void PlotLibrary::SetPlotWriteMode(int16_t mode) {
  context_.writeMode = mode;
  device_.SetWriteMode(mode);
}

void PlotLibrary::SetPlotLineStyle(int16_t style, uint16_t pattern, int16_t thickness) {
  device_.SetLineStyle(style, pattern, thickness);
}

void PlotLibrary::SaveGraphState() {
  if (!context_.saveAreasAllocated) return;
  // There is one snapshot, so a second save replaces the first.
  GraphStateSnapshot& s = context_.saved;
  s.visualPage = context_.visualPage;
  s.activePage = context_.activePage;
  s.window = context_.currentWindow;
  s.scale = context_.currentScale;
  s.writeMode = context_.writeMode;
  s.line = device_.GetLineSettings();
  s.text = device_.GetTextSettings();
  s.fill = device_.GetFillSettings();
  s.fillPattern = device_.GetFillPattern();
  s.palette = device_.GetPalette();
  s.colour = device_.GetColor();
  s.backgroundColour = device_.GetBkColor();
}

void PlotLibrary::RestoreGraphState() {
  if (!context_.saveAreasAllocated) return;
  const GraphStateSnapshot s = context_.saved;
  // The pages come first because SelectWindow draws the frame and caption again, and they belong
  // on the saved active page.
  SetPlotActivePage(s.activePage);
  SetPlotVisualPage(s.visualPage);
  SelectScale(s.scale);
  SelectWindow(s.window);
  SetPlotWriteMode(s.writeMode);
  // The device settings follow SelectWindow, which puts back the line, colour and text settings it
  // found, not the saved ones.
  device_.SetLineStyle(s.line.style, s.line.pattern, s.line.thickness);
  device_.SetTextStyle(s.text.font, s.text.direction, s.text.charSize);
  device_.SetTextJustify(s.text.horizontal, s.text.vertical);
  device_.SetFillStyle(s.fill.pattern, s.fill.colour);
  device_.SetFillPattern(s.fillPattern, s.fill.colour);
  // Setting a fill pattern makes it the fill style too: the saved style once more, so
  // that the device is left with the fill it had.
  device_.SetFillStyle(s.fill.pattern, s.fill.colour);
  if (context_.driver != 1) device_.SetAllPalette(s.palette);  // CGA's palette is fixed
  device_.SetColor(s.colour);
  device_.SetBkColor(s.backgroundColour);
}

// Gives the unrounded pixel relative to the plot area's left edge, possibly outside the area. The
// result is empty when the axis is unmapped or the value has no finite image, such as zero on a
// logarithmic axis.
std::optional<double> PlotLibrary::MapX(double x) const {
  const PlotContext& c = context_;
  const bool log = !(c.scale.kinds & scale_kind::kXLinear) && (c.scale.kinds & scale_kind::kXLog);
  const double pixel = log ? Log10(x) * c.sx - c.ox : x * c.sx - c.ox;
  if (!c.xMapped || !std::isfinite(pixel)) return std::nullopt;
  return pixel;
}

std::optional<double> PlotLibrary::MapY(double y) const {
  const PlotContext& c = context_;
  const bool log = !(c.scale.kinds & scale_kind::kYLinear) && (c.scale.kinds & scale_kind::kYLog);
  const double pixel = log ? Log10(y) * c.sy - c.oy : y * c.sy - c.oy;
  if (!c.yMapped || !std::isfinite(pixel)) return std::nullopt;
  return pixel;
}

int16_t PlotLibrary::WorldToPixelX(double x) const {
  // A value that cannot be mapped yields 0, the same as a real pixel 0; MapX tells the two apart.
  return RoundPixel(MapX(x).value_or(0.0));
}

int16_t PlotLibrary::WorldToPixelY(double y) const {
  return RoundPixel(MapY(y).value_or(0.0));
}

// Leaves out the offset, since a length has no origin. On a logarithmic axis dx is a ratio: with W
// 600 and limits 10 to 1000, sx is 300 and a dx of 10, one decade, spans 300 pixels.
int16_t PlotLibrary::WorldSpanToPixelsX(double dx) const {
  const PlotContext& c = context_;
  const bool log = !(c.scale.kinds & scale_kind::kXLinear) && (c.scale.kinds & scale_kind::kXLog);
  const double pixels = log ? Log10(dx) * c.sx : dx * c.sx;
  return c.xMapped && std::isfinite(pixels) ? RoundPixel(pixels) : 0;
}

// The sign follows sy, so on an upward axis a positive dy gives a negative count: with sy -48, dy
// = 5 gives -240.
int16_t PlotLibrary::WorldSpanToPixelsY(double dy) const {
  const PlotContext& c = context_;
  const bool log = !(c.scale.kinds & scale_kind::kYLinear) && (c.scale.kinds & scale_kind::kYLog);
  const double pixels = log ? Log10(dy) * c.sy : dy * c.sy;
  return c.yMapped && std::isfinite(pixels) ? RoundPixel(pixels) : 0;
}

// Truncates, unlike the world mapping, which rounds: with maxX 639 a fraction of 0.5 is 319.5 and
// gives 319.
int16_t PlotLibrary::FractionToPixelX(double f) const {
  if (std::isnan(f)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(context_.maxX * f), kPixelLow, kPixelHigh));
}

int16_t PlotLibrary::FractionToPixelY(double f) const {
  if (std::isnan(f)) return 0;
  const double maxY = context_.maxY;
  // Fractions run upward from the bottom edge, so with maxY 479 a fraction of 1 gives row 0, 0
  // gives 479 and 0.25 gives 359.
  return static_cast<int16_t>(std::clamp(std::trunc(maxY - maxY * f), kPixelLow, kPixelHigh));
}

}  // namespace micropinch
