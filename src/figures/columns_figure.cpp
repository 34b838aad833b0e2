/*
 * Builds a figure of stacked panels, one per requested column, over a common time axis. All
 * requests are checked before anything is built, and *figure is assigned only on success. Each
 * column's name gives its quantity, that and the finite values give the axis, and the curve is
 * divided by the same factor as the axis so that the two agree.
 */
#include "figures/columns_figure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "figures/axis_scale.h"
#include "figures/column_quantity.h"
#include "figures/series_thinning.h"

namespace micropinch {

namespace {

constexpr size_t kThinBins = 1500;

// The finite values' ends; false when there is none.
bool Span(const std::vector<double>& values, double* low, double* high) {
  *low = INFINITY;
  *high = -INFINITY;
  // NaN marks fields that hold no number; skipping them keeps the ends finite, as the axis scales
  // require.
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    *low = std::min(*low, v);
    *high = std::max(*high, v);
  }
  // With no finite value the ends are still +infinity and -infinity, so this is false.
  return *low <= *high;
}

}  // namespace

bool ColumnsFigure(const CsvTable& table, const std::vector<std::string>& columns,
                   const std::string& fileName, Figure* figure, std::string* error) {
  const int timeColumn = table.Find(kRunTimeColumn);
  if (timeColumn < 0) {
    *error = fileName + " has no column " + kRunTimeColumn +
             " (a run's --csv file has): " + JoinNames(table.names);
    return false;
  }
  if (columns.empty() || columns.size() > kMaxColumnPanels) {
    *error = "give one to " + std::to_string(kMaxColumnPanels) + " columns, not " +
             std::to_string(columns.size());
    return false;
  }
  // Checking all names first lets the panel loop use the index from Find without testing for -1.
  for (const std::string& c : columns) {
    if (table.Find(c) < 0) {
      *error = "no column " + c + " in " + fileName + "; its columns: " + JoinNames(table.names);
      return false;
    }
  }
  const std::vector<double>& t = table.columns[static_cast<size_t>(timeColumn)];
  double tLow, tHigh;
  if (!Span(t, &tLow, &tHigh)) {
    *error = fileName + " has no rows";
    return false;
  }
  Figure f;
  const size_t n = columns.size();
  // Three columns stay at the minimum of 900; four need 1090.
  f.height = std::max(900, static_cast<int>(230 * n + 170));
  const std::string name = TitleName(fileName);
  std::string words;
  for (size_t k = 0; k < n; ++k) words += (k == 0 ? "" : ", ") + QuantityOfColumn(columns[k]).title;
  f.title = name + ": " + words;

  const ColumnQuantity timeQuantity = QuantityOfColumn(kRunTimeColumn);
  const AxisScale time = ScaleColumnAxisToData(timeQuantity, tLow, tHigh, 0, 8);
  // Margins and gaps are fixed lengths divided by the height, because panels are placed in
  // fractions of the figure, measured from the bottom. With four columns, 1090 less 85, 80 and
  // three gaps of 22 leaves 859, or 214.75 a panel.
  const double top = 1 - 85.0 / f.height, bottom = 80.0 / f.height, gap = 22.0 / f.height;
  const double height = (top - bottom - gap * static_cast<double>(n - 1)) / static_cast<double>(n);
  for (size_t k = 0; k < n; ++k) {
    const std::vector<double>& v = table.columns[static_cast<size_t>(table.Find(columns[k]))];
    const ColumnQuantity q = QuantityOfColumn(columns[k]);
    double low, high;
    // A column without finite values still gets its panel, with an axis from -1 to 1.
    if (!Span(v, &low, &high)) low = high = 0;
    const AxisScale y = ScaleColumnAxisToData(q, low, high, 0.06, 4);
    FigurePanel p;
    p.left = 0.11;
    p.right = 0.97;
    p.top = top - static_cast<double>(k) * (height + gap);
    p.bottom = p.top - height;
    p.grid = true;
    // The lowest panel alone carries the time labels and title for the whole stack.
    const bool last = k + 1 == n;
    p.x = FigureAxisOf(time, last ? AxisTitle(timeQuantity.title, time.unit) : "", last);
    p.y = FigureAxisOf(y, AxisTitle(q.title, y.unit), true);
    FigureLine line;
    ThinSeries(t, v, kThinBins, &line.x, &line.y);
    // Thinning ran in the table's units; now the points move to the axes' units, 160000 A becoming
    // 160 for kA.
    for (double& x : line.x) x /= time.factor;
    for (double& value : line.y) value /= y.factor;
    // The colours start again when there are more columns than colours.
    line.colour = kSeriesColours[k % std::size(kSeriesColours)];
    line.width = 2;
    p.lines.push_back(std::move(line));
    f.panels.push_back(std::move(p));
  }
  *figure = std::move(f);
  return true;
}

}  // namespace micropinch
