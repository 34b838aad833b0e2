// The figures' plug-in (libmicropinch-figures.so): draws a Figure (figures/figure.h) with
// PLplot's cairo devices. It is loaded only in the child process that draws one figure
// (host/figure_plugin.h), so the program itself never maps PLplot and the libraries it
// needs, and whatever PLplot does on an error (it may end the process) ends only the
// child. Every label is the figure's own text: PLplot draws no number of its own, so
// it never adds an "x10^n" beside an axis.
#include <plplot/plstream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "figures/figure.h"

namespace micropinch {
namespace {

// Text heights as PLplot's scale of its default height: the labels', the page title's.
constexpr double kTextScale = 0.8;
constexpr double kTitleScale = 1.0;
constexpr int kDrawIndex = 15;  // the colour-map-0 entry that every colour goes through

class Renderer {
 public:
  explicit Renderer(plstream& pls) : pls_(pls) {}

  void Draw(const Figure& f) {
    pls_.adv(0);
    for (const FigurePanel& panel : f.panels) DrawPanel(panel);
    if (f.colourBar.shown) DrawColourBar(f.colourBar);
    DrawLegend(f.legend);
    if (!f.title.empty()) {
      Page();
      Colour(kFigureInk);
      pls_.schr(0, kTitleScale);
      pls_.ptex(0.5, 1 - 0.035, 1, 0, 0.5, f.title.c_str());
      pls_.schr(0, kTextScale);
    }
  }

 private:
  void Colour(FigureColour c) {
    pls_.scol0(kDrawIndex, c.r, c.g, c.b);
    pls_.col0(kDrawIndex);
  }

  // The whole page as the viewport, its world coordinates the page fractions.
  void Page() {
    pls_.vpor(0, 1, 0, 1);
    pls_.wind(0, 1, 0, 1);
  }

  static double World(const FigureAxis& a, double v) {
    return a.logarithmic ? (v > 0 ? std::log10(v) : NAN) : v;
  }

  void Axes(const FigurePanel& p) {
    pls_.vpor(p.left, p.right, p.bottom, p.top);
    pls_.wind(World(p.x, p.x.low), World(p.x, p.x.high), World(p.y, p.y.low), World(p.y, p.y.high));
  }

  void Join(double x0, double y0, double x1, double y1) { pls_.join(x0, y0, x1, y1); }

  void Polyline(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<PLFLT> px, py;
    auto flush = [&] {
      if (px.size() >= 2) pls_.line(static_cast<PLINT>(px.size()), px.data(), py.data());
      px.clear();
      py.clear();
    };
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
      if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
        flush();
        continue;
      }
      px.push_back(x[i]);
      py.push_back(y[i]);
    }
    flush();
  }

  void Dashed(bool on) {
    if (on) {
      PLINT mark = 3000, space = 2000;  // micrometres
      pls_.styl(1, &mark, &space);
    } else {
      pls_.styl(0, nullptr, nullptr);
    }
  }

  void Fill(double x0, double x1, double y0, double y1) {
    PLFLT x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1};
    pls_.fill(4, x, y);
  }

  void DrawPanel(const FigurePanel& p) {
    Axes(p);
    const double xl = World(p.x, p.x.low), xh = World(p.x, p.x.high);
    const double yl = World(p.y, p.y.low), yh = World(p.y, p.y.high);
    for (const FigureBand& b : p.bands) {
      Colour(b.colour);
      Fill(std::max(World(p.x, b.from), xl), std::min(World(p.x, b.to), xh), yl, yh);
    }
    for (const FigureArea& a : p.areas) {
      Colour(a.colour);
      for (size_t i = 0; i + 1 < a.x.size() && i + 1 < a.low.size() && i + 1 < a.high.size(); ++i) {
        const double v[6] = {a.x[i], a.x[i + 1], a.low[i], a.low[i + 1], a.high[i], a.high[i + 1]};
        bool finite = true;
        for (double d : v) finite = finite && std::isfinite(d);
        if (!finite) continue;
        PLFLT x[4] = {World(p.x, v[0]), World(p.x, v[1]), World(p.x, v[1]), World(p.x, v[0])};
        PLFLT y[4] = {World(p.y, v[2]), World(p.y, v[3]), World(p.y, v[5]), World(p.y, v[4])};
        pls_.fill(4, x, y);
      }
    }
    if (!p.cells.values.empty()) DrawCells(p);
    if (p.grid) {
      Colour(kGridColour);
      pls_.width(1);
      for (double t : p.x.ticks) Join(World(p.x, t), yl, World(p.x, t), yh);
      for (double t : p.y.ticks) Join(xl, World(p.y, t), xh, World(p.y, t));
    }
    if (p.zeroLine && yl < 0 && yh > 0) {
      Colour(kFigureInk);
      pls_.width(1);
      Join(xl, 0, xh, 0);
    }
    for (const FigureMark& m : p.marks) {
      Colour(m.colour);
      pls_.width(2);
      Dashed(m.dashed);
      Join(World(p.x, m.x), yl, World(p.x, m.x), yh);
      Dashed(false);
    }
    for (const FigureLine& line : p.lines) {
      std::vector<double> x(line.x.size()), y(line.y.size());
      for (size_t i = 0; i < x.size(); ++i) x[i] = World(p.x, line.x[i]);
      for (size_t i = 0; i < y.size(); ++i) y[i] = World(p.y, line.y[i]);
      Colour(line.colour);
      pls_.width(line.width);
      Dashed(line.dashed);
      if (line.line) Polyline(x, y);
      Dashed(false);
      if (line.points) Dots(x, y, xl, xh, yl, yh);
    }
    pls_.width(1);
    Frame(p.x, p.y);
    if (!p.title.empty()) {
      pls_.mtex("t", 0.8, 0.5, 0.5, p.title.c_str());
    }
  }

  // Points as small filled squares of about 3 pixels, inside the panel only.
  void Dots(const std::vector<double>& x, const std::vector<double>& y, double xl, double xh,
            double yl, double yh) {
    std::vector<PLFLT> px, py;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
      if (!(x[i] >= xl && x[i] <= xh && y[i] >= yl && y[i] <= yh)) continue;
      px.push_back(x[i]);
      py.push_back(y[i]);
    }
    if (px.empty()) return;
    pls_.ssym(0, 0.45);
    pls_.poin(static_cast<PLINT>(px.size()), px.data(), py.data(), 17);
    pls_.ssym(0, 1);
  }

  void DrawCells(const FigurePanel& p) {
    const FigureCells& c = p.cells;
    const size_t nx = c.xEdges.size() - 1, ny = c.yEdges.size() - 1;
    for (size_t j = 0; j < ny; ++j) {
      for (size_t i = 0; i < nx; ++i) {
        const double v = c.values[j * nx + i];
        Colour(std::isfinite(v) ? ScaleColour(Share(v, c.low, c.high, c.logarithmic))
                                : kNoValueColour);
        Fill(World(p.x, c.xEdges[i]), World(p.x, c.xEdges[i + 1]), World(p.y, c.yEdges[j]),
             World(p.y, c.yEdges[j + 1]));
      }
    }
  }

  static double Share(double v, double low, double high, bool logarithmic) {
    if (logarithmic) {
      if (!(v > 0 && low > 0 && high > low)) return 0;
      return (std::log10(v) - std::log10(low)) / (std::log10(high) - std::log10(low));
    }
    return high > low ? (v - low) / (high - low) : 0.5;
  }

  // The frame, ticks inward on all four sides, the tick labels and the axes' titles.
  void Frame(const FigureAxis& x, const FigureAxis& y) {
    Colour(kFigureInk);
    pls_.box("bc", 0, 0, "bc", 0, 0);
    const double xl = World(x, x.low), xh = World(x, x.high);
    const double yl = World(y, y.low), yh = World(y, y.high);
    PLFLT vx0, vx1, vy0, vy1;
    pls_.gvpd(vx0, vx1, vy0, vy1);
    // Ticks of about 1 % of the page, in the panel's world units.
    const double major = 0.012, minor = 0.006;
    const double xTick = (yh - yl) / (vy1 - vy0), yTick = (xh - xl) / (vx1 - vx0);
    auto ticksX = [&](const std::vector<double>& ts, double length) {
      for (double t : ts) {
        const double w = World(x, t);
        if (!(w >= xl && w <= xh)) continue;
        Join(w, yl, w, yl + length * xTick);
        Join(w, yh, w, yh - length * xTick);
      }
    };
    auto ticksY = [&](const std::vector<double>& ts, double length) {
      for (double t : ts) {
        const double w = World(y, t);
        if (!(w >= yl && w <= yh)) continue;
        Join(xl, w, xl + length * yTick, w);
        Join(xh, w, xh - length * yTick, w);
      }
    };
    ticksX(x.ticks, major);
    ticksX(x.minorTicks, minor);
    ticksY(y.ticks, major);
    ticksY(y.minorTicks, minor);
    size_t widest = 0;
    for (size_t i = 0; i < y.labels.size() && i < y.ticks.size(); ++i) {
      const double pos = (World(y, y.ticks[i]) - yl) / (yh - yl);
      if (!Inside(pos)) continue;
      pls_.mtex("lv", 0.6, pos, 1.0, Minus(y.labels[i]).c_str());
      widest = std::max(widest, Glyphs(y.labels[i]));
    }
    for (size_t i = 0; i < x.labels.size() && i < x.ticks.size(); ++i) {
      const double pos = (World(x, x.ticks[i]) - xl) / (xh - xl);
      if (!Inside(pos)) continue;
      pls_.mtex("b", 1.5, pos, 0.5, Minus(x.labels[i]).c_str());
    }
    if (!x.title.empty()) pls_.mtex("b", 3.0, 0.5, 0.5, x.title.c_str());
    // Beside the widest label: a digit is about 0.9 of the text's height wide.
    if (!y.title.empty())
      pls_.mtex("l", 1.7 + 0.95 * static_cast<double>(widest), 0.5, 0.5, y.title.c_str());
  }

  static bool Inside(double share) { return share >= -1e-9 && share <= 1 + 1e-9; }

  // A label as drawn: a leading minus as the minus sign (U+2212), as wide as a digit and
  // never read as a dash or a letter.
  static std::string Minus(const std::string& label) {
    return !label.empty() && label[0] == '-' ? "\u2212" + label.substr(1) : label;
  }

  // The characters of a UTF-8 text.
  static size_t Glyphs(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  }

  void DrawColourBar(const FigureColourBar& bar) {
    pls_.vpor(bar.left, bar.right, bar.bottom, bar.top);
    pls_.wind(0, 1, 0, 1);
    constexpr int kStrips = 128;
    for (int k = 0; k < kStrips; ++k) {
      Colour(ScaleColour((k + 0.5) / kStrips));
      Fill(0, 1, static_cast<double>(k) / kStrips, static_cast<double>(k + 1) / kStrips);
    }
    const FigureAxis& a = bar.axis;
    const double lo = World(a, a.low), hi = World(a, a.high);
    Colour(kFigureInk);
    pls_.box("bc", 0, 0, "bc", 0, 0);
    size_t widest = 0;
    for (size_t i = 0; i < a.ticks.size(); ++i) {
      const double pos = (World(a, a.ticks[i]) - lo) / (hi - lo);
      if (!Inside(pos)) continue;
      Join(0, pos, 0.25, pos);
      Join(1, pos, 0.75, pos);
      if (i < a.labels.size()) {
        pls_.mtex("rv", 0.6, pos, 0.0, Minus(a.labels[i]).c_str());
        widest = std::max(widest, Glyphs(a.labels[i]));
      }
    }
    if (!a.title.empty())
      pls_.mtex("r", 1.7 + 0.95 * static_cast<double>(widest), 0.5, 0.5, a.title.c_str());
  }

  void DrawLegend(const FigureLegend& legend) {
    if (legend.entries.empty()) return;
    Page();
    PLFLT mmLeft, mmRight, mmBottom, mmTop;
    pls_.gspa(mmLeft, mmRight, mmBottom, mmTop);
    PLFLT defaultHeight, height;
    pls_.gchr(defaultHeight, height);
    const double line = 1.9 * height / (mmTop - mmBottom);  // a line's height, page fraction
    const double sample = 0.045 * (mmTop - mmBottom) / (mmRight - mmLeft) * 0.75;
    double y = legend.top - line * 0.6;
    for (const FigureLegendEntry& e : legend.entries) {
      const double x0 = legend.left, x1 = legend.left + sample;
      const double textX =
          e.sample == FigureLegendEntry::Sample::kNone && !e.besideSample ? x0 : x1 + 0.01;
      Colour(e.colour);
      switch (e.sample) {
        case FigureLegendEntry::Sample::kNone:
          break;
        case FigureLegendEntry::Sample::kLine:
          pls_.width(2);
          Join(x0, y, x1, y);
          pls_.width(1);
          break;
        case FigureLegendEntry::Sample::kPoints: {
          PLFLT px[3] = {x0 + sample * 0.2, x0 + sample * 0.5, x0 + sample * 0.8};
          PLFLT py[3] = {y, y, y};
          pls_.ssym(0, 0.45);
          pls_.poin(3, px, py, 17);
          pls_.ssym(0, 1);
          break;
        }
        case FigureLegendEntry::Sample::kBand:
          Fill(x0, x1, y - line * 0.3, y + line * 0.3);
          break;
        case FigureLegendEntry::Sample::kMark:
          pls_.width(2);
          Dashed(true);
          Join(x0, y, x1, y);
          Dashed(false);
          pls_.width(1);
          break;
      }
      Colour(kFigureInk);
      // The text's middle on the sample's line: PLplot puts the reference point at the
      // text's half height.
      pls_.ptex(textX, y, 1, 0, 0, e.text.c_str());
      y -= line;
    }
  }

  plstream& pls_;
};

}  // namespace
}  // namespace micropinch

// The plug-in's one entry, looked up by name (host/figure_plugin.cpp). Draws `figure`
// (a micropinch::Figure of layout kFigureLayout) with the PLplot device `device`
// ("pngcairo", "svgcairo", "pdfcairo") into the file `path`. 0 when drawn; otherwise
// the reason is on the standard error.
extern "C" __attribute__((visibility("default"))) int micropinch_figures_draw(int layout,
                                                                              const void* figure,
                                                                              const char* device,
                                                                              const char* path) {
  if (layout != micropinch::kFigureLayout) {
    std::fprintf(stderr, "the figures' library draws layout %d, not %d\n",
                 micropinch::kFigureLayout, layout);
    return 1;
  }
  const auto& f = *static_cast<const micropinch::Figure*>(figure);
  try {
    auto pls = std::make_unique<plstream>();
    pls->sdev(device);
    pls->sfnam(path);
    pls->scolbg(micropinch::kFigureBackground.r, micropinch::kFigureBackground.g,
                micropinch::kFigureBackground.b);
    pls->spage(0, 0, f.width, f.height, 0, 0);
    pls->init();
    pls->schr(0, micropinch::kTextScale);
    micropinch::Renderer(*pls).Draw(f);
    pls.reset();  // plend1: the file is written and closed
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
