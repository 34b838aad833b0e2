#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace micropinch {

// A figure as the renderer draws it: every decision made (the panels' places, the axes'
// ends, ticks and labels, the colours, the legend's lines), so that the renderer
// (figures/plplot/, the only code that calls the plotting library) only translates. The
// builders (fit_figure, scan_figure, columns_figure) make one and are tested on it
// without drawing.
//
// Coordinates: a panel's place is a fraction of the page (0 left/bottom, 1 right/top);
// data are in the axes' shown values (kA when the axis shows kA). A logarithmic axis
// takes the values themselves (positive), the renderer places them by their logarithm.
//
// The renderer reads a Figure across the boundary of a plug-in built from the same
// sources (host/figure_plugin.h); kFigureLayout names this layout there and changes
// with any change of these structs.
inline constexpr int kFigureLayout = 2;

struct FigureColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const FigureColour&) const = default;
};

struct FigureAxis {
  std::string title;                // "time (µs)"; empty: none
  bool logarithmic = false;         // ticks and data then positive
  double low = 0, high = 1;         // the ends, low < high
  std::vector<double> ticks;        // inside [low, high]
  std::vector<std::string> labels;  // one a tick; an empty vector draws ticks without labels
  std::vector<double> minorTicks;   // shorter ticks without labels
};

// A curve or a set of points; a NaN in x or y breaks the line there.
struct FigureLine {
  std::vector<double> x, y;
  FigureColour colour;
  double width = 1;     // in the renderer's line widths (1 thin, 2 a curve to be seen)
  bool line = true;     // the points joined
  bool points = false;  // a small dot at every point
  bool dashed = false;
};

// A band across the panel's whole height, from x `from` to `to` (the fit's window).
struct FigureBand {
  double from = 0, to = 0;
  FigureColour colour;
};

// A filled area between two curves at the same x (a model's band of uncertainty): the
// quadrilateral between x[i] and x[i + 1] is filled where all four of its values are
// finite.
struct FigureArea {
  std::vector<double> x, low, high;
  FigureColour colour;
};

// A vertical line across the panel at x (the measured dip, the model's stop).
struct FigureMark {
  double x = 0;
  FigureColour colour;
  bool dashed = true;
};

// Cells of a grid coloured by their values (a scan over two parameters). Cell (i, j) spans
// xEdges[i]..xEdges[i + 1] and yEdges[j]..yEdges[j + 1] and has values[j * nx + i], nx =
// xEdges.size() - 1; a NaN value is a cell without a value (drawn in kNoValueColour).
struct FigureCells {
  std::vector<double> xEdges, yEdges, values;
  double low = 0, high = 1;  // the colour scale's ends, in the values' shown unit
  bool logarithmic = false;  // colours by the logarithm of the value
};

struct FigurePanel {
  double left = 0.1, right = 0.9, bottom = 0.1, top = 0.9;  // the plot area, page fractions
  std::string title;                                        // above the panel; empty: none
  FigureAxis x, y;
  std::vector<FigureBand> bands;  // drawn first
  std::vector<FigureArea> areas;  // after the bands, in order
  FigureCells cells;              // drawn when it has values
  std::vector<FigureLine> lines;  // in order, the last on top
  std::vector<FigureMark> marks;
  bool zeroLine = false;  // a thin line at y = 0 (residuals)
  bool grid = false;      // light lines at the major ticks
};

// A colour bar beside cells: the colour scale from its axis' low to high, labelled as
// the axis says (the same values and logarithm as the cells).
struct FigureColourBar {
  bool shown = false;
  double left = 0, right = 0, bottom = 0, top = 0;
  FigureAxis axis;
  bool logarithmic = false;
};

// One line of the legend: a sample (a line, dots, a band or a dashed mark) and its text,
// or text alone (the fitted values).
struct FigureLegendEntry {
  enum class Sample { kNone, kLine, kPoints, kBand, kMark };
  Sample sample = Sample::kNone;
  FigureColour colour;
  std::string text;
  bool besideSample = false;  // text alone, but where the text beside a sample begins
};

struct FigureLegend {
  double left = 0, top = 0;  // the legend's top left corner, page fractions
  double right = 0;          // its right edge: the text must fit between left and right
  std::vector<FigureLegendEntry> entries;
};

struct Figure {
  // The page: pixels of a PNG; for SVG and PDF the same size in points (1/72 inch).
  int width = 1200, height = 900;
  std::string title;  // at the top of the page
  std::vector<FigurePanel> panels;
  FigureColourBar colourBar;
  FigureLegend legend;
};

// The colours of the figures (matplotlib's "tab10" and a light band), named for their use.
inline constexpr FigureColour kFigureBackground{255, 255, 255};
inline constexpr FigureColour kFigureInk{0, 0, 0};  // frames, ticks, text
inline constexpr FigureColour kMeasuredColour{31, 119, 180};
inline constexpr FigureColour kModelColour{214, 39, 40};
inline constexpr FigureColour kWindowColour{255, 243, 205};
inline constexpr FigureColour kDipColour{44, 160, 44};
inline constexpr FigureColour kStopColour{148, 103, 189};
inline constexpr FigureColour kOutsideColour{170, 170, 170};
// A record of dI/dt: its measured dI/dt and the fitted model current's.
inline constexpr FigureColour kMeasuredRateColour{255, 127, 14};
inline constexpr FigureColour kModelRateColour{140, 86, 75};
inline constexpr FigureColour kGridColour{225, 225, 225};
// The model's bands of uncertainty: its colour lightened, the 95 % one the lighter.
inline constexpr FigureColour kModelBand95Colour{247, 205, 205};
inline constexpr FigureColour kModelBand68Colour{236, 150, 150};
inline constexpr FigureColour kNoValueColour{200, 200, 200};
// The colours of the columns of a run, one a panel, in order (then again).
inline constexpr FigureColour kSeriesColours[] = {{31, 119, 180}, {214, 39, 40},   {44, 160, 44},
                                                  {255, 127, 14}, {148, 103, 189}, {140, 86, 75}};

// The colour of a share (0 to 1) of a colour scale: viridis, from dark violet to yellow,
// between eleven of its colours; shares beyond the ends take the ends' colours.
inline FigureColour ScaleColour(double share) {
  static constexpr FigureColour kViridis[] = {{68, 1, 84},    {72, 36, 117},  {65, 68, 135},
                                              {53, 95, 141},  {42, 120, 142}, {33, 145, 140},
                                              {34, 168, 132}, {68, 191, 112}, {122, 209, 81},
                                              {189, 223, 38}, {253, 231, 37}};
  if (!(share > 0)) return kViridis[0];
  if (share >= 1) return kViridis[10];
  const double at = share * 10;
  const int k = static_cast<int>(at);
  const double f = at - k;
  auto mix = [f](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * f + 0.5); };
  return {mix(kViridis[k].r, kViridis[k + 1].r), mix(kViridis[k].g, kViridis[k + 1].g),
          mix(kViridis[k].b, kViridis[k + 1].b)};
}

}  // namespace micropinch
