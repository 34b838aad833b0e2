#include "plotlib/axes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/number_format.h"
#include "plotlib/plot_math.h"

namespace micropinch {

namespace {

// Texts of the multiplier of a linear axis and of a decade label.
constexpr std::string_view kMultiplier = "*10", kDecade = "10";
constexpr int kAxisTextSize = 4;
constexpr size_t kCaptionLimit = 255;

// A linear walk of more steps than this is not drawn: the tick step keeps a label's
// room between ticks, so a real axis has at most about one tick per 10 pixels of
// length; only limits far beyond what the pixels can tell apart would come near it.
constexpr double kMostMajorTicks = 10000;

// Sides in the order of the axis-code groups: bottom, top, left, right.
int SideIndex(int16_t orientation, int16_t side) {
  return orientation * 2 + side;
}

// Where a side draws, as coordinates across the axis within its strip (pixels from the
// strip's top on x axes, from its left on y axes), h being the strip's depth and th the
// text height; and the justifications of its texts.
struct SideLayout {
  int axisLine, majorEnd, minorEnd;
  int label, power, exponent, caption;
  int startH, startV;  // the caption and the number labels
  int powerV;          // "*10", "10" and the digits of a decade, justified (right, powerV)
  int exponentH, exponentV;
};

SideLayout LayoutOf(int sideIndex, int h, int th) {
  using namespace text_justify;
  constexpr int kMiddle = 1;  // vertical centre
  switch (sideIndex) {
    case 0:  // bottom x axis
      return {0, 6, 3, 11, 11, 7, th + 13, kCentre, kTop, kTop, kLeft, kTop};
    case 1:  // top x axis
      return {h,           h - 6,   h - 3,   h - 9,   h - 9, h - 13,
              h - 17 - th, kCentre, kBottom, kBottom, kLeft, kBottom};
    case 2:  // left y axis
      return {h,           h - 6,  h - 3,   h - 9, h - 9,  h - 13,
              h - 14 - th, kRight, kMiddle, kTop,  kRight, kBottom};
    default:  // right y axis
      return {0,           6,      3,       th + 12, th + 12, th + 8,
              2 * th + 13, kRight, kMiddle, kTop,    kRight,  kBottom};
  }
}

// Text of a number label, a probe label or an exponent. The labels round as every
// other number of the program does, through its fixed-point field (18 significant
// digits, ties away from zero): printf's binary rounding, ties to even, would write
// -850 / 100 with no decimals as "-8" where every other field of the program writes "-9".
class NumberText {
 public:
  NumberText(double value, int width, int decimals) {
    Keep(FormatFixed(text_, sizeof text_, value, width, decimals));
  }
  explicit NumberText(long value) { Keep(FormatInteger(text_, sizeof text_, value, 0)); }
  std::string_view view() const { return {text_, length_}; }

 private:
  void Keep(int length) {
    length_ = std::min(static_cast<size_t>(std::max(length, 0)), sizeof text_ - 1);
  }
  char text_[128];
  size_t length_ = 0;
};

// Draws the items of one axis in its strip: along-axis pixels from the mapping of the
// current scale, across-axis ones from the side's layout.
class AxisPainter {
 public:
  AxisPainter(PlotLibrary& plot, int16_t orientation, const SideLayout& layout)
      : plot_(plot), device_(plot.device()), x_(orientation == axis::kX), layout_(layout) {}

  void Justify(int h, int v) {
    if (h == justifyH_ && v == justifyV_) return;
    device_.SetTextJustify(h, v);
    justifyH_ = h;
    justifyV_ = v;
  }
  void AxisLine(int length) { Segment(0, layout_.axisLine, length, layout_.axisLine); }
  void Caption(int length, std::string_view caption) {
    Justify(layout_.startH, layout_.startV);
    Text(length / 2, layout_.caption, caption);
  }
  void MajorTick(double v) { Tick(v, layout_.majorEnd); }
  void MinorTick(double v) { Tick(v, layout_.minorEnd); }
  void NumberLabel(double v, std::string_view text) {
    Justify(layout_.startH, layout_.startV);
    Text(Along(v), layout_.label, text);
  }
  // "*10", "10" or a decade's digit at v.
  void Power(double v, std::string_view text) {
    Justify(text_justify::kRight, layout_.powerV);
    Text(Along(v), layout_.power, text);
  }
  void Exponent(double v, long exponent) {
    Justify(layout_.exponentH, layout_.exponentV);
    Text(Along(v), layout_.exponent, NumberText(exponent).view());
  }

 private:
  int Along(double v) const { return x_ ? plot_.WorldToPixelX(v) : plot_.WorldToPixelY(v); }
  void Tick(double v, int end) {
    const int p = Along(v);
    Segment(p, layout_.axisLine, p, end);
  }
  void Segment(int along1, int across1, int along2, int across2) {
    if (x_) {
      device_.Line(along1, across1, along2, across2);
    } else {
      device_.Line(across1, along1, across2, along2);
    }
  }
  void Text(int along, int across, std::string_view text) {
    if (x_) {
      device_.OutTextXY(along, across, text);
    } else {
      device_.OutTextXY(across, along, text);
    }
  }

  PlotLibrary& plot_;
  GraphicsDevice& device_;
  bool x_;
  SideLayout layout_;
  int justifyH_ = -1, justifyV_ = -1;
};

bool InRange(const AxisValues& a, double v) {
  return v >= a.min && v <= a.max;
}

void DrawLinearTicks(PlotLibrary& plot, AxisPainter& painter, const AxisValues& a,
                     int16_t orientation, int length, double highEnd) {
  const double step = ChooseTickStep(plot, a, orientation, length);
  // A step that underflowed to zero or is not a number would never reach the end.
  if (!(step > 0) || !std::isfinite(step)) return;
  const double steps = (a.max - a.start) / step;
  if (!(steps < kMostMajorTicks)) return;
  const int decimals = std::abs(a.eMax - DecimalExponent(step));
  const double labelScale = PowerOfTen(a.labelExp);
  const double half = step / 2;
  // Each value is formed from the start and its count of half steps rather than by
  // adding half steps up, so that a long walk does not drift past the last tick.
  const long most = static_cast<long>(steps) + 2;
  for (long j = 0; j <= most; ++j) {
    double v = a.start + static_cast<double>(2 * j) * half;
    if (!(v <= a.max)) break;
    // The walk across 0 from a start such as -0.3 may miss it by a rounding error; a
    // label "-0.0" there would be wrong.
    if (std::fabs(v) < step * 1e-9) v = 0;
    // No label within one step of the high end, where the multiplier stands.
    const bool labelled =
        a.ascending ? v >= a.min && v <= a.max - step : v >= a.min + step && v <= a.max;
    if (labelled) painter.NumberLabel(v, NumberText(v / labelScale, 1, decimals).view());
    if (InRange(a, v)) painter.MajorTick(v);
    const double minor = a.start + static_cast<double>(2 * j + 1) * half;
    if (InRange(a, minor)) painter.MinorTick(minor);
  }
  painter.Power(highEnd, kMultiplier);
  painter.Exponent(highEnd, a.labelExp);
}

void DrawLogarithmicTicks(PlotLibrary& plot, AxisPainter& painter, const AxisValues& a, int length,
                          double highEnd) {
  const int skip = DecadeLabelInterval(plot, length, a.eMin, a.eMax);
  // Inside one or two decades the minor ticks 2 to 9 carry their digits.
  const bool digits = std::abs(a.eMax - a.eMin) <= 1;
  for (int d = a.eMin; d <= a.eMax; d += skip) {
    const double v = PowerOfTen(d);
    if (InRange(a, v)) {
      painter.MajorTick(v);
      painter.Power(v, kDecade);
      painter.Exponent(v, d);
    }
    if (skip == 1) {
      for (int k = 2; k <= 9; ++k) {
        const double minor = DecimalMultiple(k, d);
        if (!InRange(a, minor)) continue;
        painter.MinorTick(minor);
        if (digits) painter.Power(minor, NumberText(k).view());
      }
    } else {
      const double middle = PowerOfTen(d + skip / 2);
      if (InRange(a, middle)) painter.MajorTick(middle);
    }
  }
  if (a.eMin == a.eMax) {
    painter.Power(highEnd, kMultiplier);
    painter.Exponent(highEnd, a.eMin);
  }
}

bool EndsHavePixels(const PlotLibrary& plot, int16_t orientation, double lowEnd, double highEnd) {
  if (orientation == axis::kX) return plot.MapX(lowEnd) && plot.MapX(highEnd);
  return plot.MapY(lowEnd) && plot.MapY(highEnd);
}

// Steps 6 to 8 of an axis that its window accepts: the strip, the line, the caption,
// the ticks and the labels.
void DrawAcceptedAxis(PlotLibrary& plot, int16_t orientation, int16_t side, int16_t code,
                      AxisSlotPlace slot, int16_t kind, const AxisValues& a, double lowEnd,
                      double highEnd, std::string_view caption) {
  GraphicsDevice& device = plot.device();
  const PlotContext& c = plot.context();
  const int sideIndex = SideIndex(orientation, side);
  const int h = slot.extent - slot.offset;
  const int length = orientation == axis::kX ? c.right - c.left : c.bottom - c.top;
  device.SetTextStyle(text_font::kSmall,
                      orientation == axis::kX ? text_font::kHorizontal : text_font::kVertical,
                      kAxisTextSize);
  const int th = device.TextHeight("H");
  const SideLayout layout = LayoutOf(sideIndex, h, th);
  AxisPainter painter(plot, orientation, layout);
  painter.Justify(layout.startH, layout.startV);
  switch (sideIndex) {
    case 0:
      device.SetViewPort(c.left, c.bottom + slot.offset, c.right, c.bottom + slot.extent, 0);
      break;
    case 1:
      device.SetViewPort(c.left, c.top - slot.extent, c.right, c.top - slot.offset, 0);
      break;
    case 2:
      device.SetViewPort(c.left - slot.extent, c.top, c.left - slot.offset, c.bottom, 0);
      break;
    default:
      device.SetViewPort(c.right + slot.offset, c.top, c.right + slot.extent, c.bottom, 0);
      break;
  }
  painter.AxisLine(length);
  if (code == 2 || code == 8) painter.Caption(length, caption.substr(0, kCaptionLimit));
  if (!a.tickable || !EndsHavePixels(plot, orientation, lowEnd, highEnd)) return;
  if (kind == axis::kLinear) {
    DrawLinearTicks(plot, painter, a, orientation, length, highEnd);
  } else if (kind == axis::kLogarithmic) {
    DrawLogarithmicTicks(plot, painter, a, length, highEnd);
  }
}

}  // namespace

std::optional<AxisSlotPlace> AxisSlot(int16_t code) {
  switch (code) {
    case 1:
      return AxisSlotPlace{1, 20};
    case 2:
      return AxisSlotPlace{1, 35};
    case 4:
      return AxisSlotPlace{20, 40};
    case 8:
      return AxisSlotPlace{35, 70};
    default:
      return std::nullopt;
  }
}

AxisValues PrepareAxis(int16_t kind, double lowEnd, double highEnd) {
  AxisValues a;
  a.ascending = lowEnd <= highEnd;
  const double min = MinOf(lowEnd, highEnd), max = MaxOf(lowEnd, highEnd);
  const double range = std::fabs(max - min);
  if (!std::isfinite(lowEnd) || !std::isfinite(highEnd) || !std::isfinite(range) || range == 0)
    return a;
  if (kind == axis::kLogarithmic && !(min > 0)) return a;  // no decade below or at 0
  a.tickable = true;
  a.min = min;
  a.max = max;
  a.range = range;
  a.eMax = DecimalExponent(max);
  a.mMax = DecimalMantissa(max);
  a.eMin = DecimalExponent(min);
  a.mMin = DecimalMantissa(min);
  a.eRange = DecimalExponent(range);

  if (min > 0 && max > 0) {
    a.start = DecimalMultiple(TruncatedDecimal(min, a.eRange), a.eRange);
  } else if (min <= 0 && 0 <= max) {
    const int d = std::abs(a.eMax - a.eMin);
    a.start = DecimalMultiple(TruncatedDecimal(min, d), d);
  } else {
    a.start = DecimalMultiple(TruncatedDecimal(min, a.eRange) - 1, a.eRange);
  }

  a.labelExp = min == 0 ? a.eMax : std::max(a.eMax, a.eMin);
  // Limits in neighbouring decades whose mantissas are both small (20 .. 500) are
  // labelled in the lower decade's power (2.0 .. 50.0 times 10^1). The second mantissa
  // of this rule is that of min, the limit whose exponent eMin is compared.
  if (std::abs(a.eMax - a.eMin) == 1 && std::max(std::fabs(a.mMax), std::fabs(a.mMin)) < 6.0)
    a.labelExp = std::min(a.eMin, a.eMax);
  return a;
}

int LabelExtent(PlotLibrary& plot, std::string_view s) {
  GraphicsDevice& device = plot.device();
  return std::max(device.TextWidth(s), device.TextHeight(s));
}

double ChooseTickStep(PlotLibrary& plot, const AxisValues& a, int16_t orientation, int axisLength) {
  // The range rounded to one significant digit, halves to even.
  const double base =
      DecimalMultiple(std::nearbyint(std::fabs(DecimalMantissa(a.range))), a.eRange);
  const double labelScale = PowerOfTen(a.labelExp);
  // k, the pixels allowed per label, grows until the step leaves room for one; n falls
  // with it, so the loop ends at the latest when n reaches 2.
  for (int k = 10;; k += 5) {
    const int n = axisLength / k;
    if (n <= 2) return a.range / 2;
    const double t = base / n;
    // t cut to its first significant digit.
    const double step = DecimalMultiple(std::trunc(DecimalMantissa(t)), DecimalExponent(t));
    const NumberText probe(a.start / labelScale, 4, std::abs(a.eMax - DecimalExponent(step)));
    const int pixels = std::abs(orientation == axis::kX ? plot.WorldSpanToPixelsX(step)
                                                        : plot.WorldSpanToPixelsY(step));
    if (LabelExtent(plot, probe.view()) + 10 < pixels) return std::fabs(step);
  }
}

int DecadeLabelInterval(PlotLibrary& plot, int axisLength, int eLow, int eHigh) {
  GraphicsDevice& device = plot.device();
  const long span = std::labs(static_cast<long>(eHigh) - eLow);
  const int decades = static_cast<int>(std::min(span + 1, 1L << 30));
  const long widest = std::max(std::labs(eLow), std::labs(eHigh));
  // Room for a decade label: "10" and the exponent's digits, a minus sign, and spare.
  const int digits = DecimalExponent(static_cast<double>(widest)) + 2;
  const int length = eLow < 0 ? digits + 4 : digits + 3;
  const std::string_view letters = "HHHHHHHHHHHHHHHHHHHH";
  const std::string_view probe = letters.substr(0, static_cast<size_t>(length));
  const int size = std::max(device.TextHeight(probe) + 10, device.TextWidth(probe) + 10);
  const int fit = axisLength / size;
  // Not even one label fits: the walk's first decade alone is labelled.
  if (fit <= 0) return decades;
  const int q = decades / fit;
  if (q <= 1) return 1;
  return q % 2 != 0 ? q + 1 : q;
}

void DrawAxis(PlotLibrary& plot, int16_t orientation, int16_t side, int16_t code, int16_t kind,
              double lowEnd, double highEnd, std::string_view caption) {
  const AxisValues a = PrepareAxis(kind, lowEnd, highEnd);
  plot.SaveGraphState();
  plot.SetPlotLineStyle(line_style::kSolid, 0, line_style::kNormalWidth);
  const std::optional<AxisSlotPlace> slot = AxisSlot(code);
  const bool known = (orientation == axis::kX || orientation == axis::kY) &&
                     (side == axis::kBottomOrLeft || side == axis::kTopOrRight);
  if (slot && known) {
    const unsigned group = (plot.context().axisCodes >> (4 * SideIndex(orientation, side))) & 0xFu;
    if ((group & static_cast<unsigned>(code)) != 0)
      DrawAcceptedAxis(plot, orientation, side, code, *slot, kind, a, lowEnd, highEnd, caption);
  }
  plot.RestoreGraphState();
}

void DrawAxes(PlotLibrary& plot, int16_t xCode, int16_t xSide, int16_t yCode, int16_t ySide,
              std::string_view xCaption, std::string_view yCaption) {
  const PlotScale s = plot.context().scale;
  int16_t xKind = 0, yKind = 0;
  if (s.kinds & scale_kind::kXLinear) xKind = axis::kLinear;
  if (s.kinds & scale_kind::kXLog) xKind = axis::kLogarithmic;
  if (s.kinds & scale_kind::kYLinear) yKind = axis::kLinear;
  if (s.kinds & scale_kind::kYLog) yKind = axis::kLogarithmic;
  DrawAxis(plot, axis::kY, ySide, yCode, yKind, s.yBottom, s.yTop, yCaption);
  DrawAxis(plot, axis::kX, xSide, xCode, xKind, s.xLeft, s.xRight, xCaption);
}

}  // namespace micropinch
