/*
 * Turns a scan's CSV table into a figure of one column over the varied parameters, either a line
 * with points or a set of coloured cell maps. WriteScanFigure reads and parses the file,
 * ScanFigure builds the figure and WriteFigure puts it out, each step running only when the one
 * before succeeded. ScanFigure first spreads the rows over an array in grid order, with NaN for
 * what is absent, and both kinds of figure then read from that array through sorted places.
 * Parameters stay in their own units throughout, while the shown values are divided by their
 * scale's factor.
 */
#include "figures/scan_figure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>

#include "figures/axis_scale.h"
#include "figures/column_quantity.h"
#include "figures/draw_figure.h"
#include "studies/scan_csv.h"

namespace micropinch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An axis marked logarithmic that holds a zero or negative value is treated as linear, since its
// logarithm would not be finite.
bool Logarithmic(const ScanAxis& axis) {
  return axis.logarithmic &&
         std::all_of(axis.values.begin(), axis.values.end(), [](double v) { return v > 0; });
}

std::string ParameterTitle(const ScanAxis& axis) {
  return AxisTitle(axis.item->name, axis.item->unit);
}

// The places of an axis' values in ascending order.
std::vector<size_t> Ascending(const std::vector<double>& values) {
  // Sorts places rather than values, so the caller can still find each value's results in grid
  // order: {5, 1, 3} gives {1, 2, 0}.
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return values[a] < values[b]; });
  return order;
}

// The cells' edges around ascending values: halfway between neighbours (in the
// logarithm on a logarithmic axis), the ends as far out as the next edge in.
std::vector<double> Edges(const std::vector<double>& sorted, bool logarithmic) {
  auto to = [&](double v) { return logarithmic ? std::log10(v) : v; };
  auto from = [&](double w) { return logarithmic ? std::pow(10.0, w) : w; };
  const size_t n = sorted.size();
  std::vector<double> edges(n + 1);
  // A single value has no neighbour to set its width: on a linear axis 20 gets 18 to 22 and 0 gets
  // -0.5 to 0.5; on a logarithmic one the cell reaches 0.15 of a decade to each side. The list
  // must not be empty.
  if (n == 1) {
    const double w = to(sorted[0]);
    const double half = logarithmic ? 0.15 : (sorted[0] == 0 ? 0.5 : std::fabs(sorted[0]) * 0.1);
    edges[0] = from(w - half);
    edges[1] = from(w + half);
    return edges;
  }
  // The inner edges come first because the two ends mirror them: 1, 2, 4 gives 1.5 and 3 inside,
  // then 0.5 and 5 at the ends.
  for (size_t i = 1; i < n; ++i) edges[i] = from((to(sorted[i - 1]) + to(sorted[i])) / 2);
  edges[0] = from(2 * to(sorted[0]) - to(edges[1]));
  edges[n] = from(2 * to(sorted[n - 1]) - to(edges[n - 1]));
  return edges;
}

// The axis of a parameter over its cells' edges (or, for a line, its values' span).
FigureAxis ParameterAxis(const ScanAxis& axis, double low, double high, bool labelled,
                         bool titled) {
  const std::string title = titled ? ParameterTitle(axis) : "";
  if (Logarithmic(axis)) {
    std::vector<double> minor;
    AxisScale s = ScaleLogAxis(low, high, &minor);
    FigureAxis a = FigureAxisOf(s, title, labelled, minor);
    a.logarithmic = true;
    return a;
  }
  const AxisScale s =
      ScaleToData([&](int ticks) { return ScaleAxisInDecades(low, high, axis.item->unit, ticks); },
                  low, high, 0, 6);
  FigureAxis a = FigureAxisOf(s, titled ? AxisTitle(axis.item->name, s.unit) : "", labelled);
  // The labels stay in the scaled unit, but the ticks go back to the parameter's own unit, in
  // which the cells and lines are placed: with a factor of 0.001, a tick at 5 moves to 0.005.
  for (double& t : a.ticks) t *= s.factor;
  // The axis ends exactly at the given limits, so the cells fill the panel with no margin.
  a.low = low;
  a.high = high;
  return a;
}

}  // namespace

std::vector<std::string> ScanFigureValues(const ScanGrid& grid) {
  std::string header = ScanHeader(grid);
  while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) header.pop_back();
  std::vector<std::string> names;
  size_t at = 0;
  // The last name has no comma after it, so the end of the header stands in for one; `at` then
  // passes the size and ends the loop.
  while (at <= header.size()) {
    const size_t comma = std::min(header.find(',', at), header.size());
    names.push_back(header.substr(at, comma - at));
    at = comma + 1;
  }
  // index, the parameters, then the outcome's columns.
  names.erase(names.begin(), names.begin() + 1 + static_cast<std::ptrdiff_t>(grid.axes().size()));
  // The stop's column is text, which has no place on a value scale.
  names.erase(std::remove(names.begin(), names.end(), "stop"), names.end());
  return names;
}

bool ScanFigure(const ScanGrid& grid, const CsvTable& table, const std::string& valueName,
                const std::string& fileName, Figure* figure, std::string* error) {
  const std::vector<std::string> allowed = ScanFigureValues(grid);
  const int column = table.Find(valueName);
  const int indexColumn = table.Find("index");
  if (std::find(allowed.begin(), allowed.end(), valueName) == allowed.end() || column < 0 ||
      indexColumn < 0) {
    *error = "--plot-value " + valueName + ": a scan's figure shows one of " + JoinNames(allowed);
    return false;
  }
  const std::vector<ScanAxis>& axes = grid.axes();
  const size_t dims = axes.size();
  // The value at each grid index; NaN where the file has none.
  std::vector<double> values(grid.size(), kNaN);
  const std::vector<double>& indices = table.columns[static_cast<size_t>(indexColumn)];
  const std::vector<double>& found = table.columns[static_cast<size_t>(column)];
  double low = INFINITY, high = -INFINITY;
  for (size_t r = 0; r < indices.size(); ++r) {
    const double index = indices[r];
    // Written as a negated range test so that a NaN index is skipped too. Rows may come in any
    // order or be incomplete, as each one names its own place.
    if (!(index >= 0 && index < static_cast<double>(grid.size()))) continue;
    values[static_cast<size_t>(index)] = found[r];
    if (std::isfinite(found[r])) {
      low = std::min(low, found[r]);
      high = std::max(high, found[r]);
    }
  }
  // With no finite value, low is still +infinity and high -infinity; a single value gives low ==
  // high and passes.
  if (!(low <= high)) {
    *error = "--plot-value " + valueName + ": no setup of the scan has a value of it";
    return false;
  }
  if (dims == 3 && axes[2].values.size() > kMaxScanPanels) {
    *error = "a scan's figure shows at most " + std::to_string(kMaxScanPanels) +
             " values of the third parameter, not " + std::to_string(axes[2].values.size());
    return false;
  }

  // Built apart and moved to *figure only at the end, so a failure leaves the caller's figure
  // untouched.
  Figure f;
  const ColumnQuantity quantity = QuantityOfColumn(valueName);
  // For maps this scale's factor divides the cells and its unit is in the title, while the colour
  // bar's axis is scaled anew further down; both must agree in unit and factor.
  AxisScale valueScale = ScaleColumnAxis(quantity, low, high, 6);
  const std::string valueTitle = AxisTitle(quantity.title, valueScale.unit);
  std::string over;
  // Joins the names as "a", "a and b" or "a, b and c".
  for (size_t k = 0; k < dims; ++k)
    over += (k == 0 ? "" : k + 1 == dims ? " and " : ", ") + std::string(axes[k].item->name);
  const std::string name = TitleName(fileName);
  f.title = name + ": " + quantity.title + " over " + over;

  if (dims == 1) {
    const ScanAxis& a = axes[0];
    FigurePanel p;
    p.left = 0.1;
    p.right = 0.95;
    p.bottom = 0.1;
    p.top = 0.9;
    p.grid = true;
    valueScale = ScaleColumnAxisToData(quantity, low, high, 0.05, 6);
    p.y = FigureAxisOf(valueScale, valueTitle, true);
    FigureLine line;
    // With one parameter, a value's place on the axis is also its grid index. A NaN stays in the
    // line, where the renderer breaks it.
    for (size_t i : Ascending(a.values)) {
      line.x.push_back(a.values[i]);
      line.y.push_back(values[i] / valueScale.factor);
    }
    double xl = line.x.front(), xh = line.x.back();
    if (Logarithmic(a)) {
      // A margin of 3 % of the span in the logarithm: 1 to 1000 gives a pad of about 1.23, so the
      // axis runs from about 0.81 to 1230. A single value gives a pad of 1 and takes the factor
      // 1.2 instead.
      const double pad = std::pow(xh / xl, 0.03);
      xl /= pad == 1 ? 1.2 : pad;
      xh *= pad == 1 ? 1.2 : pad;
    } else {
      // The same 3 % on a linear axis: 0 to 10 becomes -0.3 to 10.3. A single value is widened by
      // a tenth of itself, or by 0.5 at zero.
      const double pad = xh > xl ? (xh - xl) * 0.03 : (xl == 0 ? 0.5 : std::fabs(xl) * 0.1);
      xl -= pad;
      xh += pad;
    }
    p.x = ParameterAxis(a, xl, xh, true, true);
    line.colour = kMeasuredColour;
    line.width = 2;
    line.points = true;
    p.lines.push_back(line);
    f.panels.push_back(std::move(p));
    *figure = std::move(f);
    return true;
  }

  // Maps: the first parameter across, the second up, a panel for each value of the third.
  const ScanAxis &ax = axes[0], &ay = axes[1];
  const std::vector<size_t> ox = Ascending(ax.values), oy = Ascending(ay.values);
  std::vector<double> sx, sy;
  for (size_t i : ox) sx.push_back(ax.values[i]);
  for (size_t j : oy) sy.push_back(ay.values[j]);
  const std::vector<double> ex = Edges(sx, Logarithmic(ax)), ey = Edges(sy, Logarithmic(ay));
  const size_t panels = dims == 3 ? axes[2].values.size() : 1;
  // A near-square layout, with the rows rounded up: 5 panels take 3 columns and 2 rows, the last
  // row partly empty.
  const size_t columns = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(panels))));
  const size_t rows = (panels + columns - 1) / columns;
  const double left = 0.09, right = 0.80, bottom = 0.09, top = 0.90;
  const double gapX = panels > 1 ? 0.07 : 0, gapY = panels > 1 ? 0.09 : 0;
  const double width =
      (right - left - gapX * static_cast<double>(columns - 1)) / static_cast<double>(columns);
  const double height =
      (top - bottom - gapY * static_cast<double>(rows - 1)) / static_cast<double>(rows);
  const size_t n0 = ax.values.size(), n1 = ay.values.size(), n2 = dims == 3 ? panels : 1;
  for (size_t k = 0; k < panels; ++k) {
    const size_t row = k / columns, col = k % columns;
    FigurePanel p;
    p.left = left + static_cast<double>(col) * (width + gapX);
    p.right = p.left + width;
    p.top = top - static_cast<double>(row) * (height + gapY);
    p.bottom = p.top - height;
    // True when no panel lies below this one, which may be so above the last row: of 5 panels in 3
    // columns, k = 2 in the first row also carries the axis title.
    const bool bottomRow = k + columns >= panels;
    p.x = ParameterAxis(ax, ex.front(), ex.back(), true, bottomRow);
    p.y = ParameterAxis(ay, ey.front(), ey.back(), true, col == 0);
    if (dims == 3) {
      const ScanAxis& az = axes[2];
      const std::string unit = FigureUnitText(az.item->unit);
      p.title = std::string(az.item->name) + " = " + SignificantText(az.values[k], 6) +
                (unit.empty() ? "" : " " + unit);
    }
    p.cells.xEdges = ex;
    p.cells.yEdges = ey;
    // Stored row by row from the lowest second parameter, the order in which DrawCells reads them.
    p.cells.values.assign(n0 * n1, kNaN);
    for (size_t j = 0; j < n1; ++j) {
      for (size_t i = 0; i < n0; ++i) {
        // The grid's index runs fastest over the last parameter. With n1 = 4 and n2 = 3, places 1,
        // 2 and 1 give (1 * 4 + 2) * 3 + 1 = 19. ox and oy lead from sorted cells back to grid
        // places; the third parameter keeps its given order.
        const size_t index = (ox[i] * n1 + oy[j]) * n2 + (dims == 3 ? k : 0);
        p.cells.values[j * n0 + i] = values[index] / valueScale.factor;
      }
    }
    f.panels.push_back(std::move(p));
  }
  // One colour scale for every panel, over the values' span.
  FigureColourBar& bar = f.colourBar;
  bar.shown = true;
  bar.left = 0.835;
  bar.right = 0.86;
  bar.bottom = bottom;
  bar.top = top;
  valueScale = ScaleColumnAxisToData(quantity, low, high, 0, 6);
  bar.axis = FigureAxisOf(valueScale, valueTitle, true);
  // The cells take the bar's own limits, not the data's, or a colour would stand for different
  // values in the map and on the bar.
  for (FigurePanel& p : f.panels) {
    p.cells.low = bar.axis.low;
    p.cells.high = bar.axis.high;
  }
  // The legend explains the grey cells, so it appears only when some grid point has no finite
  // value.
  bool gaps = false;
  for (double v : values) gaps = gaps || !std::isfinite(v);
  if (gaps) {
    f.legend.left = 0.70;
    f.legend.top = 0.045;
    f.legend.right = 0.99;
    f.legend.entries.push_back(
        {FigureLegendEntry::Sample::kBand, kNoValueColour, "no value", false});
  }
  *figure = std::move(f);
  return true;
}

bool WriteScanFigure(const ScanGrid& grid, const std::string& csvPath, const std::string& valueName,
                     const std::string& figurePath, std::string* error) {
  std::ifstream in(csvPath, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  // A file that cannot be opened sets the fail bit without end of file and stops here; an empty
  // one goes on to the parser.
  if (!in && !in.eof()) {
    *error = "cannot read the scan " + csvPath;
    return false;
  }
  CsvTable table;
  Figure figure;
  return ParseCsvTable(text, csvPath, &table, error) &&
         ScanFigure(grid, table, valueName, csvPath, &figure, error) &&
         WriteFigure(figure, figurePath, error);
}

}  // namespace micropinch
