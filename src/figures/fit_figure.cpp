/*
 * Builds the figures of a fit: the record against the fitted model with the residuals beneath, and
 * a scatter of two derived quantities over the draws. Both FitFigure overloads end in
 * BuildFitFigure, which runs the fitted setup again for a curve over the whole record, settles the
 * axes' scales from the data and then fills the panels and the legend. Series are kept in seconds
 * and amperes until they go into a panel, where Scale divides them by the axis' factor. Legend
 * text goes through Add, which wraps it.
 */
#include "figures/fit_figure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "console/word_wrap.h"
#include "figures/axis_scale.h"
#include "figures/column_quantity.h"
#include "figures/series_thinning.h"
#include "studies/model_current.h"
#include "studies/scope_record.h"

namespace micropinch {

namespace {

constexpr size_t kThinBins = 1500;
constexpr int kLegendWidth = 30;  // characters of a legend line before it wraps

// With a minor tick halfway between the ticks.
FigureAxis AxisOf(const AxisScale& s, const std::string& title, bool labelled = true) {
  std::vector<double> minor;
  // Written as k + 1 < size because size() - 1 would wrap around to a huge number when there are
  // no ticks.
  for (size_t k = 0; k + 1 < s.ticks.size(); ++k)
    minor.push_back((s.ticks[k] + s.ticks[k + 1]) / 2);
  return FigureAxisOf(s, title, labelled, std::move(minor));
}

// The factor is the size of the axis' unit, so the values are divided by it: 2000 A with a factor
// of 1000 become 2.
void Scale(std::vector<double>& values, double factor) {
  for (double& v : values) v /= factor;
}

// The model's current over the record, on the trace's time axis (s): at the trace's
// times, the model's own steps inside the record and an even grid, merged in order.
void ModelOverRecord(const CurrentTrace& trace, const FitResult& result, const ModelCurrent& model,
                     std::vector<double>* t, std::vector<double>* current) {
  // The shift is in µs and the times are in seconds. A model time s lies at s + shift on the
  // trace's axis, so the loop below adds the shift, and the call of At takes it off again.
  const double shift = result.shift * 1e-6;
  const double first = trace.times.front(), last = trace.times.back();
  std::vector<double> times(trace.times);
  for (double s : model.times()) {
    if (s + shift >= first && s + shift <= last) times.push_back(s + shift);
  }
  // The even grid gives 2001 times, both ends included, so the curve keeps its shape where the
  // record and the model's steps are sparse.
  constexpr int kGrid = 2000;
  for (int k = 0; k <= kGrid; ++k) times.push_back(first + (last - first) * k / kGrid);
  std::sort(times.begin(), times.end());
  // unique drops equal neighbours only, so it needs the sort before it; the grid's first time, for
  // one, repeats the record's first.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  std::vector<double> values(times.size());
  for (size_t i = 0; i < times.size(); ++i) values[i] = model.At(times[i] - shift);
  ThinSeries(times, values, kThinBins, t, current);
}

// A number's minus as the typesetter's minus sign (U+2212) rather than the hyphen: a
// '-' that begins a number (at the start, after a blank or an opening parenthesis).
std::string WithMinusSigns(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "-3" and "(-3" get the minus sign, while the hyphens in "1e-3" and "x-1" stay, since a
    // letter stands before them.
    const bool starts = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(';
    const bool digit = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
    if (text[i] == '-' && starts && digit) {
      out += "\u2212";
    } else {
      out += text[i];
    }
  }
  return out;
}

void Add(FigureLegend& legend, FigureLegendEntry::Sample sample, FigureColour colour,
         const std::string& text) {
  const bool withSample = sample != FigureLegendEntry::Sample::kNone;
  // Text beside a sample has 25 characters to a line, text alone 30. The minus signs go in before
  // the wrapping, so the lines that come back are final.
  const std::vector<std::string> lines = WrapAtWords(
      WithMinusSigns(text), withSample ? kLegendWidth - 5 : kLegendWidth, withSample ? 0 : 4);
  for (size_t k = 0; k < lines.size(); ++k) {
    // The first line alone carries the sample. The wrapped ones after it have none, but
    // besideSample sets them under its text, so a long entry still reads as one.
    legend.entries.push_back({k == 0 ? sample : FigureLegendEntry::Sample::kNone, colour, lines[k],
                              k > 0 && withSample});
  }
}

}  // namespace

std::string FittedValueText(const FittedParameter& p) {
  // Appended to, not a literal plus a string: GCC 12's optimiser draws a false
  // -Wrestrict from the insert at the front that the latter becomes.
  std::string unit;
  if (!p.free.Unit().empty()) (unit += ' ') += FigureUnitText(p.free.Unit());
  std::string text = p.free.name + " = ";
  // A zero, negative, infinite or NaN uncertainty gives no usable logarithm for the decimals; such
  // a value is written with six significant digits and without a sigma.
  if (std::isfinite(p.uncertainty) && p.uncertainty > 0) {
    // Enough decimals for two significant digits of sigma: for 0.034 the logarithm is about -1.47,
    // its floor -2, so 3 decimals; 25 gives 0, and larger sigmas stay at 0.
    const int decimals = std::max(0, 1 - static_cast<int>(std::floor(std::log10(p.uncertainty))));
    const double sigma =
        std::round(p.uncertainty * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    text += TickLabel(p.value, decimals) + " \u00b1 " + TickLabel(sigma, decimals) + unit;
  } else {
    text += SignificantText(p.value, 6) + unit + " (sigma not determined)";
  }
  if (p.atBound) text += " (on a bound)";
  return text;
}

std::string DerivedValueText(const DerivedQuantity& q) {
  const ColumnQuantity quantity = QuantityOfColumn(q.name);
  const bool interval = std::isfinite(q.low68) && std::isfinite(q.high68);
  // The value may lie outside its own 68 % interval, so the range that picks the unit is widened
  // to take it in. Without an interval both ends are the value.
  const double low = interval ? std::min(q.low68, q.value) : q.value;
  const double high = interval ? std::max(q.high68, q.value) : q.value;
  const AxisScale scale = ScaleColumnAxis(quantity, low, high);
  const std::string unit = scale.unit.empty() ? "" : " " + FigureUnitText(scale.unit);
  // The value and both ends are divided by the same factor, so the unit is written once, after the
  // parenthesis.
  std::string text = quantity.title + " " + SignificantText(q.value / scale.factor, 3);
  if (interval) {
    text += " (" + SignificantText(q.low68 / scale.factor, 3) + " .. " +
            SignificantText(q.high68 / scale.factor, 3) + ")" + unit;
  } else {
    text += unit;
  }
  return text;
}

namespace {

// The figure of either kind: `didtRecord` and `derivative` given for a record of dI/dt.
Figure BuildFitFigure(const CurrentTrace& trace, const FitResult& r, const std::string& traceName,
                      const RecordInfo* didtRecord, const DerivativeComparison* derivative,
                      const DerivedResult* derived) {
  Figure f;
  // The third panel needs both pointers and a record whose kind is dI/dt. With any other kind the
  // longer FitFigure overload draws the same two panels as the shorter one.
  const bool didt = didtRecord && derivative && didtRecord->kind == TraceKind::kDerivative;
  const std::string name = TitleName(traceName);
  f.title = (name.empty() ? std::string("trace") : name) +
            (didt ? ": measured dI/dt and fitted model" : ": measured current and fitted model");

  // The record as the fit compared it with the model: gain x measured - offset (the
  // measured itself unless the comparison's gain or offset was fitted or set).
  const bool compared = r.gain != 1 || r.offset != 0;
  std::vector<double> recordCurrents(trace.currents);
  if (compared) {
    for (double& c : recordCurrents) c = r.gain * c - r.offset;
  }

  // The record, the model over it, the residuals where the model has a current.
  ModelCurrent model;
  // The model is run again because the curve and the residuals are wanted over the whole record,
  // also outside the fit's window.
  model.Run(r.fitted);
  std::vector<double> modelT, modelI;
  ModelOverRecord(trace, r, model, &modelT, &modelI);
  // A result without times makes the whole record the window, so no point then counts as outside.
  const double windowFrom = r.times.empty() ? trace.times.front() : r.times.front();
  const double windowTo = r.times.empty() ? trace.times.back() : r.times.back();
  std::vector<double> inT, inR, outT, outR;
  double largestResidual = 0;
  std::vector<double> modelAtRecord;  // for the model's dI/dt at the record's times
  if (didt) modelAtRecord.reserve(trace.times.size());
  for (size_t i = 0; i < trace.times.size(); ++i) {
    const double t = trace.times[i];
    // The model runs on its own clock: with a shift of 0.2 µs, the record's 1.0 µs reads the model
    // at 0.8 µs.
    const double m = model.At(t - r.shift * 1e-6);
    // Pushed before the check for a finite current, so that modelAtRecord keeps one value for each
    // record time; CurveDerivative takes the two side by side.
    if (didt) modelAtRecord.push_back(m);
    if (!std::isfinite(m)) continue;
    const double residual = recordCurrents[i] - m;
    const bool inside = t >= windowFrom && t <= windowTo;
    (inside ? inT : outT).push_back(t);
    (inside ? inR : outR).push_back(residual);
    // Residuals outside the window do not count for the scale: a large miss there would flatten
    // the part that was fitted.
    if (inside) largestResidual = std::max(largestResidual, std::fabs(residual));
  }

  // The axes: time over the record, current over the record and the model, from zero.
  const AxisScale time = ScaleAxis(trace.times.front(), trace.times.back(), "s", 8);
  // Both start at zero, so zero is in the range: a record from 50 to 200 kA gives 0 to 200 kA.
  double low = 0, high = 0;
  for (double c : recordCurrents) {
    low = std::min(low, c);
    high = std::max(high, c);
  }
  for (double c : modelI) {
    if (std::isfinite(c)) {
      low = std::min(low, c);
      high = std::max(high, c);
    }
  }
  // The bands need a finished computation, at least one used draw and times to lie on. The same
  // flag decides about their lines in the legend.
  const bool band =
      derived && derived->computed && derived->counts.used > 0 && !derived->band.times.empty();
  if (band) {
    // The ends of the 95 % band widen the range, so that a band reaching above the curves is not
    // cut off.
    for (const std::vector<double>* v : {&derived->band.low95, &derived->band.high95}) {
      for (double c : *v) {
        if (std::isfinite(c)) {
          low = std::min(low, c);
          high = std::max(high, c);
        }
      }
    }
  }
  const AxisScale current =
      ScaleToData([&](int ticks) { return ScaleAxis(low, high, "A", ticks); }, low, high, 0.04, 6);
  // The residuals take the prefix that goes with the largest current, not one of their own: with a
  // current in kA, a residual of 500 A reads 0.5 kA.
  const int currentPower = PrefixPower(std::max(std::fabs(low), std::fabs(high)));
  const AxisScale residual = ScaleToData(
      [&](int ticks) {
        return ScaleAxisWithPrefix(-largestResidual, largestResidual, "A", currentPower, ticks);
      },
      -largestResidual, largestResidual, 0.08, 4);
  // The time axis ends at the record's ends, not at a round tick beyond them.
  const double timeLow = trace.times.front() / time.factor,
               timeHigh = trace.times.back() / time.factor;

  FigurePanel upper;
  upper.left = 0.1;
  upper.right = 0.695;
  upper.bottom = didt ? 0.575 : 0.36;
  upper.top = 0.92;
  // No title and no tick labels here: the lowest panel carries the time axis' text for those above
  // it.
  upper.x = AxisOf(time, "", false);
  upper.x.low = timeLow;
  upper.x.high = timeHigh;
  upper.y = AxisOf(current, AxisTitle("current", current.unit));
  upper.grid = true;
  // Copied once the sides and the grid are set but before any band or line is added, so the lower
  // panel shares the frame and none of the upper one's data. Whatever differs is set again below.
  FigurePanel lower = upper;
  lower.bottom = 0.085;
  lower.top = didt ? 0.305 : 0.33;
  lower.x = AxisOf(time, AxisTitle("time", time.unit));
  lower.x.low = timeLow;
  lower.x.high = timeHigh;
  // Beneath a third panel the residual's panel is too low for the longer title.
  lower.y = AxisOf(residual, AxisTitle(didt       ? "residual"
                                       : compared ? "compared \u2212 model"
                                                  : "measured \u2212 model",
                                       residual.unit));
  lower.zeroLine = true;

  // In the time axis' unit, and the same band goes into each panel, so the shading lines up from
  // top to bottom.
  const FigureBand window{windowFrom / time.factor, windowTo / time.factor, kWindowColour};
  upper.bands.push_back(window);
  lower.bands.push_back(window);

  // The model's bands: over the fitted curve above, and below as their distance from it,
  // where the residuals' scale shows them.
  if (band) {
    const CurrentBand& b = derived->band;
    std::vector<double> fittedAt(b.times.size());
    for (size_t i = 0; i < b.times.size(); ++i) fittedAt[i] = model.At(b.times[i] - r.shift * 1e-6);
    // The 95 % band goes first: areas are drawn in order, and the 68 % one must come out on top of
    // it.
    for (auto [lowValues, highValues, colour] :
         {std::tuple{&b.low95, &b.high95, kModelBand95Colour},
          std::tuple{&b.low68, &b.high68, kModelBand68Colour}}) {
      FigureArea area;
      area.x = b.times;
      area.low = *lowValues;
      area.high = *highValues;
      Scale(area.x, time.factor);
      // Copied while the values are still in amperes. The fitted current is taken off first and
      // each copy then divided by its own panel's factor; after the scaling the subtraction would
      // mix units.
      FigureArea distance = area;
      for (size_t i = 0; i < b.times.size(); ++i) {
        distance.low[i] -= fittedAt[i];
        distance.high[i] -= fittedAt[i];
      }
      Scale(area.low, current.factor);
      Scale(area.high, current.factor);
      Scale(distance.low, residual.factor);
      Scale(distance.high, residual.factor);
      area.colour = distance.colour = colour;
      upper.areas.push_back(std::move(area));
      lower.areas.push_back(std::move(distance));
    }
  }

  FigureLine measured;
  ThinSeries(trace.times, recordCurrents, kThinBins, &measured.x, &measured.y);
  Scale(measured.x, time.factor);
  Scale(measured.y, current.factor);
  measured.colour = kMeasuredColour;
  measured.width = 1;
  // Up to 2500 points left after the thinning get dots; a denser series is drawn as the line
  // alone.
  measured.points = measured.x.size() <= 2500;
  upper.lines.push_back(measured);
  FigureLine fitted;
  fitted.x = modelT;
  fitted.y = modelI;
  Scale(fitted.x, time.factor);
  Scale(fitted.y, current.factor);
  fitted.colour = kModelColour;
  fitted.width = 2;
  // Added after the measured line, so that the fitted curve lies over it.
  upper.lines.push_back(fitted);

  // The points outside the window go first and the window's own over them. They are not joined,
  // since a line through the outside ones would run across the window.
  for (auto [t, v, colour] :
       {std::tuple{&outT, &outR, kOutsideColour}, std::tuple{&inT, &inR, kMeasuredColour}}) {
    FigureLine points;
    ThinSeries(*t, *v, kThinBins, &points.x, &points.y);
    Scale(points.x, time.factor);
    Scale(points.y, residual.factor);
    points.colour = colour;
    points.line = false;
    points.points = true;
    lower.lines.push_back(points);
  }

  // A record of dI/dt: between them, the measured dI/dt as the fit's comparison has it
  // (times the gain) over the whole record and the fitted model current's, in the time
  // axis' unit (kA/µs beside µs, A/ns beside ns).
  FigurePanel middle;
  double rateFactor = 1;  // A/s per unit of the dI/dt axis
  std::string rateUnit;   // "kA/µs"
  if (didt) {
    std::vector<double> measuredRate(didtRecord->derivative);
    // The gain scales the rate as it scales the current. The offset is a constant, so it drops out
    // of a derivative and is not applied here.
    for (double& v : measuredRate) v *= r.gain;
    // The model's: the comparison's in the window, the same central differences of its
    // current at the record's times outside it.
    std::vector<double> modelRate = CurveDerivative(trace.times, modelAtRecord);
    // The place in the record of the comparison's first time. From there its fitted values replace
    // the differences one for one, which counts on them standing for consecutive record points;
    // the second condition of the loop keeps the copy inside modelRate.
    const size_t first = static_cast<size_t>(
        std::lower_bound(trace.times.begin(), trace.times.end(),
                         derivative->times.empty() ? 0.0 : derivative->times.front()) -
        trace.times.begin());
    for (size_t j = 0; j < derivative->fitted.size() && first + j < modelRate.size(); ++j)
      modelRate[first + j] = derivative->fitted[j];
    // From zero again, so that the zero line of this panel lies within its range.
    double rateLow = 0, rateHigh = 0;
    for (const std::vector<double>* series : {&measuredRate, &modelRate}) {
      for (double v : *series) {
        if (!std::isfinite(v)) continue;
        rateLow = std::min(rateLow, v);
        rateHigh = std::max(rateHigh, v);
      }
    }
    // The current's prefix by the values per unit of the time axis.
    const AxisScale perTime = ScaleToData(
        [&](int ticks) {
          // A/s times the seconds in one time unit gives amperes per that unit: 1e11 A/s on an
          // axis in µs is 1e5 A per µs, or 100 kA/µs.
          return ScaleAxis(rateLow * time.factor, rateHigh * time.factor, "A", ticks);
        },
        rateLow * time.factor, rateHigh * time.factor, 0.05, 4);
    // Back to A/s for one unit of the axis: with kA and µs, 1000 / 1e-6 = 1e9. The lines below and
    // the RMS in the legend are divided by it.
    rateFactor = perTime.factor / time.factor;
    rateUnit = FigureUnitText(perTime.unit) + "/" + FigureUnitText(time.unit);
    middle.left = upper.left;
    middle.right = upper.right;
    middle.bottom = 0.335;
    middle.top = 0.545;
    // The upper panel's time axis already ends at the record's ends and has no labels, so the
    // three panels share one time scale.
    middle.x = upper.x;
    middle.grid = true;
    middle.bands.push_back(window);
    middle.y = AxisOf(perTime, "dI/dt (" + rateUnit + ")");
    middle.zeroLine = true;
    FigureLine measuredLine;
    // The measured rate comes with times of its own, while the model's rate further down lies on
    // the trace's times.
    ThinSeries(didtRecord->derivativeTimes, measuredRate, kThinBins, &measuredLine.x,
               &measuredLine.y);
    Scale(measuredLine.x, time.factor);
    Scale(measuredLine.y, rateFactor);
    measuredLine.colour = kMeasuredRateColour;
    measuredLine.width = 1;
    measuredLine.points = measuredLine.x.size() <= 2500;
    middle.lines.push_back(std::move(measuredLine));
    FigureLine modelLine;
    ThinSeries(trace.times, modelRate, kThinBins, &modelLine.x, &modelLine.y);
    Scale(modelLine.x, time.factor);
    Scale(modelLine.y, rateFactor);
    modelLine.colour = kModelRateColour;
    modelLine.width = 2;
    middle.lines.push_back(std::move(modelLine));
  }

  // Times in the time axis' unit.
  const auto timeText = [&](double us) {
    // Takes µs, the unit of the dip's and the stop's times; the window's end is in seconds and is
    // therefore multiplied by 1e6 by its caller.
    return SignificantText(us * 1e-6 / time.factor, 4) + " " + FigureUnitText(time.unit);
  };
  FigureLegend& legend = f.legend;
  legend.left = 0.715;
  legend.right = 0.99;
  legend.top = 0.92;
  std::string measuredText = didt ? "measured dI/dt, integrated" : "measured";
  if (r.gain != 1) measuredText += " \u00d7 " + SignificantText(r.gain, 5);
  // The comparison subtracts the offset, so a positive one is written with a minus: 50 reads "− 50
  // A" and -50 reads "+ 50 A".
  if (r.offset != 0)
    measuredText +=
        (r.offset > 0 ? " \u2212 " : " + ") + SignificantText(std::fabs(r.offset), 4) + " A";
  Add(legend, FigureLegendEntry::Sample::kPoints, kMeasuredColour,
      measuredText + ", " + std::to_string(trace.times.size()) + " points");
  Add(legend, FigureLegendEntry::Sample::kLine, kModelColour, "model, fitted");
  if (didt) {
    std::string rateText = "measured dI/dt";
    if (r.gain != 1) rateText += " \u00d7 " + SignificantText(r.gain, 5);
    Add(legend, FigureLegendEntry::Sample::kPoints, kMeasuredRateColour, rateText);
    Add(legend, FigureLegendEntry::Sample::kLine, kModelRateColour, "model's dI/dt, fitted");
  }
  if (band) {
    Add(legend, FigureLegendEntry::Sample::kBand, kModelBand68Colour,
        "68 % of " + std::to_string(derived->counts.used) + " draws");
    Add(legend, FigureLegendEntry::Sample::kBand, kModelBand95Colour, "95 % of the draws");
  }
  Add(legend, FigureLegendEntry::Sample::kBand, kWindowColour,
      "fit window " + SignificantText(windowFrom / time.factor, 4) + " to " +
          timeText(windowTo * 1e6) + ", " + std::to_string(r.points) + " points");
  // The record's dip, found as the fit finds the window's (current_fit.h); the fit's own
  // when the window is the whole record (the running mean costs a pass over 2 % of the
  // points for every point).
  CurrentFeatures record = r.measured;
  if (r.times.size() != trace.times.size()) {
    // The times go in as µs, so that dipTime has the same unit whether it comes from here or from
    // r.measured.
    std::vector<double> recordUs(trace.times);
    for (double& t : recordUs) t *= 1e6;
    record =
        FindCurrentFeatures(recordUs, RunningMean(recordCurrents, recordCurrents.size() / 100));
  }
  if (record.hasDip) {
    const FigureMark dip{record.dipTime * 1e-6 / time.factor, kDipColour, true};
    upper.marks.push_back(dip);
    if (didt) middle.marks.push_back(dip);
    lower.marks.push_back(dip);
    Add(legend, FigureLegendEntry::Sample::kMark, kDipColour,
        "measured dip at " + timeText(record.dipTime));
  }
  if (r.runnable) {
    const double stop = r.stopTime * 1e-6;
    // A stop outside the record would lie off the time axis and gets no mark, but the legend still
    // tells its time and reason.
    if (stop >= trace.times.front() && stop <= trace.times.back()) {
      const FigureMark mark{stop / time.factor, kStopColour, true};
      upper.marks.push_back(mark);
      if (didt) middle.marks.push_back(mark);
      lower.marks.push_back(mark);
    }
    Add(legend, FigureLegendEntry::Sample::kMark, kStopColour,
        "model stops at " + timeText(r.stopTime) + ": " + r.stopReason);
  } else {
    Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk,
        "the fitted setup cannot run: " + r.refusal);
  }
  if (r.pointsAfterEnd > 0) {
    Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk,
        std::to_string(r.pointsAfterEnd) +
            " window points after the model's stop count as misses by their whole current");
  }
  // An entry with neither sample nor text leaves an empty line between two groups of the legend.
  legend.entries.push_back({});
  Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk, "fitted, 1 sigma:");
  for (const FittedParameter& p : r.parameters)
    Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk, "  " + FittedValueText(p));
  // The RMS gets a scale of its own, so that a small one is not forced into the prefix of the
  // current's axis.
  const AxisScale rmsUnit = ScaleAxis(0, r.rms, "A");
  Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk,
      "  RMS " + SignificantText(r.rms / rmsUnit.factor, 3) + " " + rmsUnit.unit + ", " +
          SignificantText(r.rmsShare * 100, 3) + " % of the peak");
  if (didt) {
    // The RMS is in A/s until it is divided by rateFactor. The share is left out when the measured
    // peak is not positive, as there is then nothing to divide by.
    Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk,
        "  dI/dt RMS " + SignificantText(derivative->rms / rateFactor, 3) + " " + rateUnit +
            (derivative->measuredPeak > 0
                 ? ", " + SignificantText(derivative->rms / derivative->measuredPeak * 100, 3) +
                       " % of its peak"
                 : std::string()));
  }

  // Not the same test as `band`: these values are shown even when the band has no times.
  if (derived && derived->computed && derived->counts.used > 0) {
    legend.entries.push_back({});
    Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk, "the plasma, 68 %:");
    // The outer loop runs over the names, so the lines come in this order whatever the order of
    // the quantities; a name that is not among them adds no line.
    for (const char* name : {"min_radius_cm", "max_Te_eV", "Qrad_T1_J"}) {
      for (const DerivedQuantity& q : derived->quantities)
        if (q.name == name)
          Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk, "  " + DerivedValueText(q));
    }
  }

  // The panels are moved in last, from top to bottom, as the marks were still being added to them
  // while the legend was filled.
  f.panels.push_back(std::move(upper));
  if (didt) f.panels.push_back(std::move(middle));
  f.panels.push_back(std::move(lower));
  return f;
}

}  // namespace

Figure FitFigure(const CurrentTrace& trace, const FitResult& result, const std::string& traceName,
                 const DerivedResult* derived) {
  // Without a record and a derivative the figure has two panels.
  return BuildFitFigure(trace, result, traceName, nullptr, nullptr, derived);
}

Figure FitFigure(const CurrentTrace& trace, const FitResult& result, const std::string& traceName,
                 const RecordInfo& record, const DerivativeComparison& derivative,
                 const DerivedResult* derived) {
  return BuildFitFigure(trace, result, traceName, &record, &derivative, derived);
}

Figure DerivedScatterFigure(const DerivedResult& d, const std::string& xName,
                            const std::string& yName, const std::string& traceName) {
  Figure f;
  const auto columns = DerivedColumns();
  size_t xq = 0, yq = 0;
  for (size_t q = 0; q < columns.size(); ++q) {
    if (xName == columns[q].name) xq = q;
    if (yName == columns[q].name) yq = q;
  }
  // The indices come from DerivedColumns, so d.quantities must keep the same order as those
  // columns.
  const DerivedQuantity& qx = d.quantities[xq];
  const DerivedQuantity& qy = d.quantities[yq];
  const ColumnQuantity cx = QuantityOfColumn(qx.name), cy = QuantityOfColumn(qy.name);
  const std::string name = TitleName(traceName);
  f.title = (name.empty() ? std::string("trace") : name) + ": " + cy.title + " against " +
            cx.title + ", drawn from the fit's uncertainty";
  std::vector<double> x, y;
  for (size_t i = 0; i < d.use.size(); ++i) {
    if (d.use[i] != DrawUse::kUsed) continue;
    // The values lie draw after draw, with a place for each draw whether used or not, so i counts
    // all of them: with 5 columns, column 1 of draw 2 is at 2 * 5 + 1 = 11.
    x.push_back(d.quantityValues[i * columns.size() + xq]);
    y.push_back(d.quantityValues[i * columns.size() + yq]);
  }
  auto range = [](const std::vector<double>& v, double value, double* low, double* high) {
    *low = *high = value;
    // Starting from the fitted value keeps the fitted run within the range even when no draw was
    // used; values that are not finite are passed over.
    for (double a : v) {
      if (!std::isfinite(a)) continue;
      *low = std::min(*low, a);
      *high = std::max(*high, a);
    }
  };
  double xl, xh, yl, yh;
  range(x, qx.value, &xl, &xh);
  range(y, qy.value, &yl, &yh);
  const AxisScale sx = ScaleColumnAxisToData(cx, xl, xh, 0.05, 6);
  const AxisScale sy = ScaleColumnAxisToData(cy, yl, yh, 0.05, 6);
  FigurePanel panel;
  panel.left = 0.1;
  panel.right = 0.695;
  panel.bottom = 0.1;
  panel.top = 0.92;
  panel.x = AxisOf(sx, AxisTitle(cx.title, sx.unit));
  panel.y = AxisOf(sy, AxisTitle(cy.title, sy.unit));
  panel.grid = true;
  FigureLine dots;
  dots.x = x;
  dots.y = y;
  Scale(dots.x, sx.factor);
  Scale(dots.y, sy.factor);
  dots.colour = kMeasuredColour;
  dots.line = false;
  dots.points = true;
  panel.lines.push_back(std::move(dots));
  // The 68 % intervals, dashed across the panel.
  auto dashed = [&](double x0, double x1, double y0, double y1) {
    // The ends are given in the axes' units already. Two equal x make a vertical line and two
    // equal y a level one.
    FigureLine line;
    line.x = {x0, x1};
    line.y = {y0, y1};
    line.colour = kStopColour;
    line.width = 1.5;
    line.dashed = true;
    panel.lines.push_back(std::move(line));
  };
  if (std::isfinite(qx.low68))
    for (double v : {qx.low68, qx.high68})
      dashed(v / sx.factor, v / sx.factor, panel.y.low, panel.y.high);
  if (std::isfinite(qy.low68))
    for (double v : {qy.low68, qy.high68})
      dashed(panel.x.low, panel.x.high, v / sy.factor, v / sy.factor);
  // The fitted run: a cross of 3 % of either axis.
  const double cxv = qx.value / sx.factor, cyv = qy.value / sy.factor;
  // Half the lengths of the cross, in the axes' units, so it spans 6 % of each axis whatever the
  // quantities are.
  const double ax = 0.03 * (panel.x.high - panel.x.low), ay = 0.03 * (panel.y.high - panel.y.low);
  // Two strokes through the fitted value, both from left to right: the first rises and the second
  // falls, which makes an X.
  for (int k = 0; k < 2; ++k) {
    FigureLine cross;
    cross.x = {cxv - ax, cxv + ax};
    cross.y =
        k == 0 ? std::vector<double>{cyv - ay, cyv + ay} : std::vector<double>{cyv + ay, cyv - ay};
    cross.colour = kModelColour;
    cross.width = 3;
    panel.lines.push_back(std::move(cross));
  }
  FigureLegend& legend = f.legend;
  legend.left = 0.715;
  legend.right = 0.99;
  legend.top = 0.92;
  Add(legend, FigureLegendEntry::Sample::kPoints, kMeasuredColour,
      std::to_string(d.counts.used) + " draws that stop as the fitted run (" + d.stopReason + ")");
  Add(legend, FigureLegendEntry::Sample::kLine, kModelColour, "the fitted run");
  Add(legend, FigureLegendEntry::Sample::kMark, kStopColour, "68 % intervals");
  // What is neither used, outside the bounds nor refused is told as stopped otherwise: of 1000
  // draws with 900 used, 40 outside and 25 refused, 35 are left. The difference is unsigned, so
  // these counts must not add up to more than the draws.
  const uint64_t unused = d.counts.draws - d.counts.used;
  if (unused > 0) {
    legend.entries.push_back({});
    Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk,
        "not drawn: " + std::to_string(d.counts.outsideBounds) + " outside the bounds, " +
            std::to_string(d.counts.refused) + " refused by the model, " +
            std::to_string(unused - d.counts.outsideBounds - d.counts.refused) +
            " stopped otherwise");
  }
  legend.entries.push_back({});
  Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk, "  " + DerivedValueText(qx));
  Add(legend, FigureLegendEntry::Sample::kNone, kFigureInk, "  " + DerivedValueText(qy));
  f.panels.push_back(std::move(panel));
  return f;
}

}  // namespace micropinch
