#include "plotlib/curves.h"

#include <array>
#include <optional>
#include <string_view>

#include "plotlib/plot_math.h"

namespace micropinch {

namespace {

struct Pixel {
  double x, y;
};

PolyPoint Rounded(const Pixel& p) {
  return PolyPoint{RoundPixel(p.x), RoundPixel(p.y)};
}

bool Fits(const Pixel& p) {
  return PixelFits(p.x) && PixelFits(p.y);
}

std::optional<Pixel> Map(const PlotLibrary& plot, double x, double y) {
  const std::optional<double> px = plot.MapX(x);
  if (!px) return std::nullopt;
  const std::optional<double> py = plot.MapY(y);
  if (!py) return std::nullopt;
  return Pixel{*px, *py};
}

std::optional<Pixel> SeriesPoint(const PlotLibrary& plot, Series xs, int xi, Series ys, int yi) {
  if (xi < 1 || yi < 1 || static_cast<size_t>(xi) >= xs.size() ||
      static_cast<size_t>(yi) >= ys.size())
    return std::nullopt;
  return Map(plot, xs[static_cast<size_t>(xi)], ys[static_cast<size_t>(yi)]);
}

// The screen in pixels relative to the plot area, widened by a border that thick lines
// and the device's own clipping never reach past.
struct ClipBox {
  double x0, y0, x1, y1;
};

ClipBox ScreenBox(const PlotContext& c) {
  constexpr double kBorder = 8;
  return ClipBox{-c.left - kBorder, -c.top - kBorder, c.maxX - c.left + kBorder,
                 c.maxY - c.top + kBorder};
}

// Liang-Barsky: the part of the segment a-b inside the box, or nothing.
bool ClipSegment(const ClipBox& box, Pixel& a, Pixel& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  const Pixel start{a.x + t0 * dx, a.y + t0 * dy}, end{a.x + t1 * dx, a.y + t1 * dy};
  a = start;
  b = end;
  return true;
}

// Gathers the points of a curve into polylines of at most kPolylinePoints and sends
// them: a full buffer goes out and its last point starts the next one, so the chunks
// overlap by one point and the curve stays connected.
class PolylineSender {
 public:
  explicit PolylineSender(GraphicsDevice& device) : device_(device) {}

  void Add(const PolyPoint& p) {
    points_[static_cast<size_t>(next_ - 1)] = p;
    if (next_ == kPolylinePoints) {
      device_.DrawPoly(kPolylinePoints, points_.data());
      points_[0] = p;
      next_ = 1;
    }
    ++next_;
  }
  // The curve breaks here: what was gathered goes out when it makes a line.
  void Break() {
    if (next_ > 2) device_.DrawPoly(next_ - 1, points_.data());
    next_ = 1;
  }
  // The end of the curve: the rest goes out, also when it is empty or a single point.
  void Finish() {
    device_.DrawPoly(next_ - 1, points_.data());
    next_ = 1;
  }

 private:
  GraphicsDevice& device_;
  std::array<PolyPoint, kPolylinePoints> points_{};
  int next_ = 1;  // next free place, counted from 1
};

// Adds point p of a curve whose previous point was prev (nullopt at the start or after
// a break).
void AddCurvePoint(PolylineSender& sender, const ClipBox& box, const std::optional<Pixel>& prev,
                   const Pixel& p) {
  const bool fits = Fits(p);
  if (!prev) {
    if (fits) sender.Add(Rounded(p));
    return;
  }
  const bool prevFits = Fits(*prev);
  if (fits && prevFits) {
    sender.Add(Rounded(p));
    return;
  }
  Pixel a = *prev, b = p;
  const bool visible = ClipSegment(box, a, b);
  if (prevFits) {
    // The polyline ends at prev; it runs on along the same line to the clipped end.
    if (visible) sender.Add(Rounded(b));
    sender.Break();
  } else if (fits) {
    // A new polyline comes in from the clipped start and goes on from p.
    if (visible) sender.Add(Rounded(a));
    sender.Add(Rounded(p));
  } else if (visible) {
    sender.Add(Rounded(a));
    sender.Add(Rounded(b));
    sender.Break();
  }
}

std::string_view MarkerText(int16_t marker, int part) {
  static constexpr std::array<std::array<std::string_view, 2>, 16> kMarkers{{
      {"", ""},
      {"*", ""},
      {"#", ""},
      {"O", ""},
      {"+", ""},
      {"-", ""},
      {"X", ""},
      {"O", "*"},
      {"O", "#"},
      {"O", "+"},
      {"O", "-"},
      {"O", "X"},
      {"X", "*"},
      {"X", "#"},
      {"X", "+"},
      {"X", "-"},
  }};
  if (marker < 0 || marker > 15) return "";
  return kMarkers[static_cast<size_t>(marker)][static_cast<size_t>(part)];
}

}  // namespace

void WorldLine(PlotLibrary& plot, double x1, double y1, double x2, double y2) {
  const std::optional<Pixel> a = Map(plot, x1, y1), b = Map(plot, x2, y2);
  if (!a || !b) return;
  if (Fits(*a) && Fits(*b)) {
    const PolyPoint p = Rounded(*a), q = Rounded(*b);
    plot.device().Line(p.x, p.y, q.x, q.y);
    return;
  }
  Pixel from = *a, to = *b;
  if (!ClipSegment(ScreenBox(plot.context()), from, to)) return;
  const PolyPoint p = Rounded(from), q = Rounded(to);
  plot.device().Line(p.x, p.y, q.x, q.y);
}

void DrawCurve(PlotLibrary& plot, int16_t first, int16_t last, int16_t yFirst, Series xs,
               Series ys) {
  PolylineSender sender(plot.device());
  const ClipBox box = ScreenBox(plot.context());
  std::optional<Pixel> prev;
  for (int j = 0; j <= last - first; ++j) {
    const std::optional<Pixel> p = SeriesPoint(plot, xs, first + j, ys, yFirst + j);
    if (!p) {
      sender.Break();
    } else {
      AddCurvePoint(sender, box, prev, *p);
    }
    prev = p;
  }
  sender.Finish();
}

void DrawMarkedCurve(PlotLibrary& plot, int16_t first, int16_t last, int16_t yFirst, Series xs,
                     Series ys, int16_t step, int16_t marker) {
  DrawCurve(plot, first, last, yFirst, xs, ys);
  DrawSeriesMarkers(plot, first, last, yFirst, xs, ys, step, marker);
}

void DrawSeriesMarkers(PlotLibrary& plot, int16_t first, int16_t last, int16_t yFirst, Series xs,
                       Series ys, int16_t step, int16_t marker) {
  if (step < 1) return;
  const int count = (last - first + 1) / step;
  for (int j = 0; j < count; ++j) {
    const int xi = first + j * step, yi = yFirst + j * step;
    if (xi < 1 || yi < 1 || static_cast<size_t>(xi) >= xs.size() ||
        static_cast<size_t>(yi) >= ys.size())
      continue;
    DrawMarker(plot, xs[static_cast<size_t>(xi)], ys[static_cast<size_t>(yi)], marker);
  }
}

void DrawMarker(PlotLibrary& plot, double x, double y, int16_t marker) {
  const std::optional<Pixel> p = Map(plot, x, y);
  if (!p || !Fits(*p)) return;
  GraphicsDevice& device = plot.device();
  const TextSettings text = device.GetTextSettings();
  device.SetTextStyle(text_font::kSmall, text.direction, 4);
  device.SetTextJustify(text_justify::kCentre, 1);
  const PolyPoint at = Rounded(*p);
  for (int part = 0; part < 2; ++part) {
    const std::string_view s = MarkerText(marker, part);
    if (!s.empty()) device.OutTextXY(at.x, at.y, s);
  }
  device.SetTextStyle(text.font, text.direction, text.charSize);
  device.SetTextJustify(text.horizontal, text.vertical);
}

std::pair<double, double> SeriesMinMax(int16_t first, int16_t last, Series series) {
  if (first < 1 || static_cast<size_t>(first) >= series.size()) return {0.0, 0.0};
  double min = series[static_cast<size_t>(first)], max = min;
  const int end = std::min<int>(last, static_cast<int>(series.size()) - 1);
  for (int i = first; i <= end; ++i) {
    min = MinOf(min, series[static_cast<size_t>(i)]);
    max = MaxOf(max, series[static_cast<size_t>(i)]);
  }
  return {min, max};
}

double SeriesMin(int16_t first, int16_t last, Series series) {
  return SeriesMinMax(first, last, series).first;
}

double SeriesMax(int16_t first, int16_t last, Series series) {
  return SeriesMinMax(first, last, series).second;
}

}  // namespace micropinch
