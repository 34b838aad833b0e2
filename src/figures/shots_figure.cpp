/*
 * Lays out one page for shots that were fitted together. ShotsFigure has FitFigure build the
 * figure of each shot, takes its first panel with the second one's x axis, and moves it to the
 * shot's slot on the page. Positions are fractions of the page, counted up from the bottom and
 * worked out from pixel sizes. The legend beside the panels explains the marks and lists the
 * shared values, which the panel titles leave out.
 */
#include "figures/shots_figure.h"

#include <algorithm>
#include <cmath>

#include "console/word_wrap.h"
#include "figures/axis_scale.h"
#include "figures/fit_figure.h"

namespace micropinch {

namespace {

constexpr int kPanelWidth = 870, kPanelHeight = 300;  // pixels a shot
constexpr int kLegendWidth = 330, kTitleHeight = 60, kBottomMargin = 25;
constexpr int kLegendCharacters = 26;

void Add(FigureLegend& legend, FigureLegendEntry::Sample sample, FigureColour colour,
         const std::string& text) {
  const bool withSample = sample != FigureLegendEntry::Sample::kNone;
  // A text beside a sample gets 5 characters fewer, 21 and not 26, to leave room for the sample.
  const std::vector<std::string> lines =
      WrapAtWords(text, withSample ? kLegendCharacters - 5 : kLegendCharacters, withSample ? 0 : 4);
  for (size_t k = 0; k < lines.size(); ++k)
    legend.entries.push_back({k == 0 ? sample : FigureLegendEntry::Sample::kNone, colour, lines[k],
                              k > 0 && withSample});
}

bool IsShared(const ShotSetResult& r, const std::string& name) {
  return std::any_of(r.shared.begin(), r.shared.end(),
                     [&](const FittedParameter& p) { return p.free.name == name; });
}

}  // namespace

Figure ShotsFigure(const std::vector<const CurrentTrace*>& traces,
                   const std::vector<std::string>& names, const ShotSetResult& r) {
  Figure f;
  const size_t shots = std::min({traces.size(), names.size(), r.shots.size()});
  // Even with no shots the page keeps the height of one row, which the legend needs.
  const size_t rows = std::max<size_t>(1, shots);
  f.width = kPanelWidth + kLegendWidth;
  f.height = static_cast<int>(rows) * kPanelHeight + kTitleHeight + kBottomMargin;
  f.title = std::to_string(shots) + " shots fitted together: measured current and fitted model";
  const double width = static_cast<double>(f.width), height = static_cast<double>(f.height);
  for (size_t s = 0; s < shots; ++s) {
    const Figure one = FitFigure(*traces[s], r.shots[s].joint, names[s]);
    // A shot without both panels is skipped, but its slot stays empty because the position follows
    // from s.
    if (one.panels.size() < 2) continue;
    FigurePanel panel = one.panels[0];
    panel.x = one.panels[1].x;  // the time axis with its labels and title
    // With three shots the page is 985 pixels high, and the second slot starts at 1 - 360 / 985,
    // about 0.635.
    const double top = 1 - (kTitleHeight + static_cast<double>(s) * kPanelHeight) / height;
    panel.left = 70 / width;
    panel.right = (kPanelWidth - 15) / width;
    // Of the slot's 300 pixels, 35 above go to the title and 70 below to the time axis, which
    // leaves 195 for the panel.
    panel.top = top - 35 / height;
    panel.bottom = top - (kPanelHeight - 70) / height;
    std::string title = std::to_string(s + 1) + ": " + TitleName(names[s]);
    for (const FittedParameter& p : r.shots[s].joint.parameters)
      if (!IsShared(r, p.free.name)) title += ", " + FittedValueText(p);
    panel.title = title;
    f.panels.push_back(std::move(panel));
  }
  FigureLegend& legend = f.legend;
  legend.left = (kPanelWidth + 10) / width;
  legend.right = 1 - 5 / width;
  legend.top = 1 - (kTitleHeight + 40) / height;
  Add(legend, FigureLegendEntry::Sample::kPoints, kMeasuredColour, "measured");
  Add(legend, FigureLegendEntry::Sample::kLine, kModelColour, "model, fitted together");
  Add(legend, FigureLegendEntry::Sample::kBand, kWindowColour, "fit window");
  Add(legend, FigureLegendEntry::Sample::kMark, kDipColour, "measured dip");
  Add(legend, FigureLegendEntry::Sample::kMark, kStopColour, "model stops");
  // An empty entry sets the shared values apart from the samples.
  legend.entries.push_back({});
  Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk, "shared, 1 sigma:");
  for (const FittedParameter& p : r.shared)
    Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk, "  " + FittedValueText(p));
  // Subtracted as doubles, so that more parameters than points gives a negative number and no
  // unsigned wrap.
  const double dof = static_cast<double>(r.points) - static_cast<double>(r.parameters.size());
  Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk,
      "  joint chi-square " + SignificantText(r.chiSquare, 5) + " for " + SignificantText(dof, 6) +
          " degrees of freedom");
  return f;
}

}  // namespace micropinch
