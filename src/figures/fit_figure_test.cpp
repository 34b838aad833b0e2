#include "figures/fit_figure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "figures/axis_scale.h"
#include "figures/draw_figure.h"
#include "model/example_setups.h"
#include "params/parameter_items.h"
#include "studies/fit_report.h"
#include "studies/model_current.h"
#include "studies/scope_record.h"
#include "studies/synthetic_trace.h"
#include "support/figure_pixels.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// A fit as the fit command hands it over: the deuterium focus' own current as the
// record (the model's time zero at 0.2 us of the trace), the fitted setup the one that
// made it, the window the record's first 60 %.
struct FitFixture {
  CurrentTrace trace;
  FitResult result;

  FitFixture() {
    SyntheticTraceOptions o;
    o.points = 400;
    o.shiftUs = 0.2;
    std::string error;
    EXPECT_TRUE(MakeSyntheticTrace(DeuteriumFocusSetup(), o, &trace, &error)) << error;
    FitResult& r = result;
    r.fitted = DeuteriumFocusSetup();
    r.shift = 0.2;
    ModelCurrent model;
    model.Run(r.fitted);
    const size_t window = trace.times.size() * 6 / 10;
    for (size_t i = 0; i < window; ++i) {
      r.times.push_back(trace.times[i]);
      r.measuredCurrents.push_back(trace.currents[i]);
      r.modelCurrents.push_back(model.At(trace.times[i] - 0.2e-6));
      r.residuals.push_back(r.measuredCurrents.back() - r.modelCurrents.back());
    }
    r.points = window;
    r.rms = 1234.5;
    r.rmsShare = 0.0079;
    r.runnable = true;
    r.stopCode = model.stopCode();
    r.stopReason = model.stopReason();
    r.stopTime = model.endTime() * 1e6 + 0.2;
    FittedParameter l;
    l.free.name = "L";
    l.free.item = FindParameterItem("L");
    l.value = 110.0213;
    l.uncertainty = 0.1687;
    FittedParameter shift;
    shift.free.name = "shift";
    shift.value = 0.200347;
    shift.uncertainty = 0.00123515;
    r.parameters = {l, shift};
  }
};

// The legend's text, its lines joined by single blanks (a long line is wrapped).
bool LegendHas(const Figure& f, const std::string& text) {
  std::string all;
  for (const FigureLegendEntry& e : f.legend.entries) all += " " + e.text;
  std::string joined;
  for (char c : all) {
    if (c != ' ' || joined.empty() || joined.back() != ' ') joined += c;
  }
  return joined.find(text) != std::string::npos;
}

TEST(FitFigure, ShowsTheWholeRecordTheWindowTheModelAndTheFittedValues) {
  FitFixture fit;
  const Figure f = FitFigure(fit.trace, fit.result, "/data/shots/shot-17.csv");
  EXPECT_EQ(f.title, "shot-17.csv: measured current and fitted model");
  ASSERT_EQ(f.panels.size(), 2u);
  const FigurePanel &upper = f.panels[0], &lower = f.panels[1];
  // The time axis spans the record, not only the window; the record ends at 0.69 us, so
  // the axis shows ns, without a multiplier.
  EXPECT_EQ(lower.x.title, "time (ns)");
  EXPECT_DOUBLE_EQ(upper.x.low, fit.trace.times.front() * 1e9);
  EXPECT_DOUBLE_EQ(upper.x.high, fit.trace.times.back() * 1e9);
  EXPECT_TRUE(upper.x.labels.empty()) << "the upper panel shares the lower one's time labels";
  // The window is shaded in both panels, from its first to its last point.
  ASSERT_EQ(upper.bands.size(), 1u);
  EXPECT_DOUBLE_EQ(upper.bands[0].from, fit.result.times.front() * 1e9);
  EXPECT_DOUBLE_EQ(upper.bands[0].to, fit.result.times.back() * 1e9);
  EXPECT_EQ(lower.bands.size(), 1u);
  // The current in kA, the residual in the current's unit.
  EXPECT_EQ(upper.y.title, "current (kA)");
  EXPECT_EQ(lower.y.title, "measured \u2212 model (kA)");
  for (const std::string& label : upper.y.labels) EXPECT_EQ(label.find('e'), std::string::npos);
  // The measured record and the model over all of it, beyond the window.
  ASSERT_EQ(upper.lines.size(), 2u);
  EXPECT_EQ(upper.lines[0].x.size(), fit.trace.times.size());
  EXPECT_EQ(upper.lines[0].colour, kMeasuredColour);
  EXPECT_EQ(upper.lines[1].colour, kModelColour);
  EXPECT_GT(upper.lines[1].x.back(), upper.bands[0].to);
  // The residuals: the window's in colour, the others grey; here the model made the
  // trace, so they are zero.
  ASSERT_EQ(lower.lines.size(), 2u);
  EXPECT_EQ(lower.lines[1].x.size(), fit.result.times.size());
  EXPECT_EQ(lower.lines[0].x.size(), fit.trace.times.size() - fit.result.times.size());
  for (double r : lower.lines[1].y) EXPECT_NEAR(r, 0, 1e-9);
  // The legend: the fitted values with their sigmas, the RMS, the model's stop.
  EXPECT_TRUE(LegendHas(f, "L = 110.02 \u00b1 0.17 nH")) << f.legend.entries.size();
  EXPECT_TRUE(LegendHas(f, "shift = 0.2003 \u00b1 0.0012 \u00b5s"));
  EXPECT_TRUE(LegendHas(f, "RMS 1.23 kA, 0.79 % of the peak"));
  EXPECT_TRUE(LegendHas(f, "model stops at"));
  // Without what the fit says about the plasma, no band and no quantities.
  EXPECT_TRUE(upper.areas.empty());
  EXPECT_FALSE(LegendHas(f, "the plasma"));
}

// What the fit says about the plasma, as DeriveQuantities gives it: the model's current
// 2 kA (68 %) and 5 kA (95 %) to either side of the fitted curve at 50 of the window's
// points, and the quantities.
DerivedResult Derived(const FitFixture& fit) {
  DerivedResult d;
  d.computed = true;
  d.counts.draws = 2000;
  d.counts.used = 1990;
  d.counts.outsideBounds = 10;
  d.stopReason = "T > 50 keV";
  ModelCurrent model;
  model.Run(fit.result.fitted);
  for (size_t i = 0; i < 50; ++i) {
    const double t = fit.result.times[i * (fit.result.times.size() - 1) / 49];
    const double m = model.At(t - 0.2e-6);
    d.band.times.push_back(t);
    d.band.median.push_back(m);
    d.band.low95.push_back(m - 5e3);
    d.band.low68.push_back(m - 2e3);
    d.band.high68.push_back(m + 2e3);
    d.band.high95.push_back(m + 5e3);
  }
  for (const DerivedColumn& c : DerivedColumns()) {
    DerivedQuantity q;
    q.name = c.name;
    q.unit = c.unit;
    q.value = 1;
    q.low68 = 0.9, q.high68 = 1.2, q.low95 = 0.8, q.high95 = 1.4;
    d.quantities.push_back(q);
  }
  d.quantities[2].value = 0.0016;  // min_radius_cm
  d.quantities[2].low68 = 0.00138;
  d.quantities[2].high68 = 0.00187;
  d.quantities[4].value = 51763;  // max_Te_eV
  d.quantities[4].low68 = 48760;
  d.quantities[4].high68 = 53600;
  for (DerivedQuantity& q : d.quantities) {
    if (q.name != "Qrad_T1_J") continue;  // radiated energy counts as a loss, below 0
    q.value = -1.83e-4;
    q.low68 = -2.19e-4;
    q.high68 = -1.26e-4;
  }
  return d;
}

TEST(FitFigure, TheModelsBandAndThePlasmasQuantities) {
  FitFixture fit;
  const DerivedResult d = Derived(fit);
  const Figure f = FitFigure(fit.trace, fit.result, "shot.csv", &d);
  const FigurePanel &upper = f.panels[0], &lower = f.panels[1];
  // Above: the 95 % band, then the 68 % one over it, in the axes' units (ns, kA).
  ASSERT_EQ(upper.areas.size(), 2u);
  EXPECT_EQ(upper.areas[0].colour, kModelBand95Colour);
  EXPECT_EQ(upper.areas[1].colour, kModelBand68Colour);
  ASSERT_EQ(upper.areas[0].x.size(), 50u);
  EXPECT_DOUBLE_EQ(upper.areas[0].x[3], d.band.times[3] * 1e9);
  EXPECT_DOUBLE_EQ(upper.areas[0].high[3], d.band.high95[3] / 1e3);
  EXPECT_DOUBLE_EQ(upper.areas[1].low[7], d.band.low68[7] / 1e3);
  // Below: their distance from the fitted curve, in the residuals' unit.
  ASSERT_EQ(lower.areas.size(), 2u);
  for (size_t i = 0; i < 50; ++i) {
    EXPECT_NEAR(lower.areas[0].high[i], 5, 1e-9);
    EXPECT_NEAR(lower.areas[1].low[i], -2, 1e-9);
  }
  EXPECT_TRUE(LegendHas(f, "68 % of 1990 draws"));
  EXPECT_TRUE(LegendHas(f, "95 % of the draws"));
  EXPECT_TRUE(LegendHas(f, "the plasma, 68 %:"));
  EXPECT_TRUE(LegendHas(f, "min radius 1.6 (1.38 .. 1.87) 10\u207b\u00b3 cm"));
  EXPECT_TRUE(LegendHas(f, "max Te 51.8 (48.8 .. 53.6) keV"));
  // A value below 0 with the minus sign, not the hyphen.
  std::string legendText;
  for (const FigureLegendEntry& e : f.legend.entries) legendText += e.text + " ";
  EXPECT_NE(legendText.find("\u2212183 (\u2212219"), std::string::npos) << legendText;
  EXPECT_NE(legendText.find("\u2212126)"), std::string::npos) << legendText;
  EXPECT_EQ(legendText.find("-1"), std::string::npos) << legendText;
  // Drawn: between the 68 % and the 95 % ends the lighter colour, inside the 68 % the
  // darker, where the band is; nothing cut by the page's edge.
  TempDirectory dir("fit-band");
  std::string error;
  ASSERT_TRUE(WriteFigure(f, dir.File("fit.png"), &error)) << error;
  const RgbPng image = ReadRgbPng(dir.File("fit.png"));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(PixelsOnTheBorder(image), 0);
  const double t = d.band.times[25], m = d.band.median[25];
  EXPECT_TRUE(
      ColourNear(image, PixelOf(f, upper, t * 1e9, (m + 3.5e3) / 1e3), kModelBand95Colour, 2, 12));
  EXPECT_TRUE(
      ColourNear(image, PixelOf(f, upper, t * 1e9, (m - 1.2e3) / 1e3), kModelBand68Colour, 2, 12));
  EXPECT_FALSE(
      ColourNear(image, PixelOf(f, upper, t * 1e9, (m + 8e3) / 1e3), kModelBand95Colour, 0, 12));
}

TEST(FitFigure, DerivedValuesInTheColumnsUnits) {
  struct Case {
    const char* name;
    double value, low, high;
    const char* text;
  };
  const Case cases[] = {
      {"max_Te_eV", 51763, 48760, 53600, "max Te 51.8 (48.8 .. 53.6) keV"},
      {"peak_current_A", 155633, 155200, 156000, "peak current 156 (155 .. 156) kA"},
      {"Qrad_T1_J", -1.83e-4, -2.18e-4, -1.27e-4, "Qrad T1 -183 (-218 .. -127) \u00b5J"},
  };
  for (const Case& c : cases) {
    DerivedQuantity q;
    q.name = c.name;
    q.value = c.value;
    q.low68 = c.low;
    q.high68 = c.high;
    EXPECT_EQ(DerivedValueText(q), c.text);
  }
  DerivedQuantity none;
  none.name = "max_Te_eV";
  none.value = 51763;
  EXPECT_EQ(DerivedValueText(none), "max Te 51.8 keV");
}

// The scatter of two quantities: the used draws as dots, nothing of the others, the
// fitted run a cross at its values, the 68 % intervals dashed, the unused told.
TEST(FitFigure, TheScatterOfTwoDerivedQuantities) {
  DerivedResult d;
  d.computed = true;
  const size_t q = DerivedColumns().size();
  for (const DerivedColumn& c : DerivedColumns()) {
    DerivedQuantity x;
    x.name = c.name;
    x.unit = c.unit;
    d.quantities.push_back(x);
  }
  d.quantities[2].value = 0.0016, d.quantities[2].low68 = 0.0014, d.quantities[2].high68 = 0.0019;
  d.quantities[4].value = 51000, d.quantities[4].low68 = 50000, d.quantities[4].high68 = 52000;
  d.use = {DrawUse::kUsed, DrawUse::kOutsideBounds, DrawUse::kUsed, DrawUse::kUsed,
           DrawUse::kRefused};
  d.quantityValues.assign(5 * q, std::numeric_limits<double>::quiet_NaN());
  const double radius[] = {0.0015, 0, 0.0017, 0.0021}, te[] = {50500, 0, 51500, 52300};
  for (size_t i : {0u, 2u, 3u}) {
    d.quantityValues[i * q + 2] = radius[i];
    d.quantityValues[i * q + 4] = te[i];
  }
  d.counts = {5, 3, 1, 1, {}};
  d.stopReason = "T > 50 keV";
  const Figure f = DerivedScatterFigure(d, "min_radius_cm", "max_Te_eV", "/shots/s17.csv");
  EXPECT_EQ(f.title, "s17.csv: max Te against min radius, drawn from the fit's uncertainty");
  ASSERT_EQ(f.panels.size(), 1u);
  const FigurePanel& p = f.panels[0];
  EXPECT_EQ(p.y.title, "max Te (keV)");
  ASSERT_GE(p.lines.size(), 1u);
  EXPECT_EQ(p.lines[0].x.size(), 3u);
  EXPECT_DOUBLE_EQ(p.lines[0].y[2], 52.3);
  EXPECT_TRUE(p.lines[0].points);
  EXPECT_FALSE(p.lines[0].line);
  // Four dashed interval lines, then the cross centred on the fitted values.
  ASSERT_EQ(p.lines.size(), 7u);
  for (size_t k = 1; k <= 4; ++k) EXPECT_TRUE(p.lines[k].dashed);
  EXPECT_DOUBLE_EQ(p.lines[3].y[0], 50);
  EXPECT_DOUBLE_EQ((p.lines[5].y[0] + p.lines[5].y[1]) / 2, 51);
  EXPECT_TRUE(LegendHas(f, "3 draws that stop as the fitted run (T > 50 keV)"));
  EXPECT_TRUE(
      LegendHas(f, "not drawn: 1 outside the bounds, 1 refused by the model, 0 stopped otherwise"));
  TempDirectory dir("scatter");
  std::string error;
  ASSERT_TRUE(WriteFigure(f, dir.File("s.png"), &error)) << error;
  const RgbPng image = ReadRgbPng(dir.File("s.png"));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(PixelsOnTheBorder(image), 0);
  EXPECT_TRUE(ColourNear(image, PixelOf(f, p, 1.7, 51.5), kMeasuredColour, 2, 30));
  EXPECT_TRUE(ColourNear(image, PixelOf(f, p, 1.6, 51), kModelColour, 1, 30));
}

// A record whose calibration was off: the fit compared the model with gain x measured -
// offset, and the figure shows that comparison, not the record as it was converted (which
// would lie a gain's share off the model and leave the whole difference in the residual).
TEST(FitFigure, ShowsTheRecordAsTheFitComparedIt) {
  FitFixture fit;
  const double gain = 1.04, offset = 160;
  for (double& c : fit.trace.currents) c = (c + offset) / gain;
  fit.result.gain = gain;
  fit.result.offset = offset;
  const Figure f = FitFigure(fit.trace, fit.result, "shot.csv");
  const FigurePanel &upper = f.panels[0], &lower = f.panels[1];
  ASSERT_EQ(lower.lines.size(), 2u);
  ASSERT_FALSE(lower.lines[1].y.empty());
  for (double r : lower.lines[1].y) EXPECT_NEAR(r, 0, 1e-9);
  EXPECT_EQ(lower.y.title, "compared \u2212 model (kA)");
  const std::vector<double>& measured = upper.lines[0].y;
  const double peak = *std::max_element(fit.trace.currents.begin(), fit.trace.currents.end());
  EXPECT_NEAR(*std::max_element(measured.begin(), measured.end()), (gain * peak - offset) / 1e3,
              1e-9);
  EXPECT_TRUE(LegendHas(f, "measured \u00d7 1.04 \u2212 160 A, 400 points"));
  // Without them, the plain record and its plain legend.
  fit.result.gain = 1;
  fit.result.offset = 0;
  const Figure plain = FitFigure(fit.trace, fit.result, "shot.csv");
  EXPECT_EQ(plain.panels[1].y.title, "measured \u2212 model (kA)");
  EXPECT_TRUE(LegendHas(plain, "measured, 400 points"));
}

TEST(FitFigure, MarksTheRecordsDipAndTheModelsStop) {
  FitFixture fit;
  // A dip after the window: the current falls by a third and rises again a little.
  CurrentTrace& t = fit.trace;
  const double last = t.times.back(), step = t.times[1] - t.times[0];
  for (int k = 1; k <= 60; ++k) {
    t.times.push_back(last + k * step);
    t.currents.push_back(t.currents.back() * (k < 30 ? 0.985 : 1.005));
  }
  const Figure f = FitFigure(t, fit.result, "shot.csv");
  const FigurePanel& upper = f.panels[0];
  ASSERT_EQ(upper.marks.size(), 2u);
  EXPECT_EQ(upper.marks[0].colour, kDipColour);
  EXPECT_NEAR(upper.marks[0].x, (last + 30 * step) * 1e9, 2 * step * 1e9);
  EXPECT_EQ(upper.marks[1].colour, kStopColour);
  EXPECT_NEAR(upper.marks[1].x, fit.result.stopTime * 1e3, 1e-6);
  EXPECT_TRUE(LegendHas(f, "measured dip at"));
  EXPECT_FALSE(LegendHas(f, "after the model's stop"));
  // Window points after the stop are told: the residual panel cannot show them.
  fit.result.pointsAfterEnd = 12;
  EXPECT_TRUE(LegendHas(FitFigure(t, fit.result, "shot.csv"),
                        "12 window points after the model's stop count as misses"));
}

TEST(FitFigure, FittedValuesAtTheUncertaintysPrecision) {
  FittedParameter p;
  p.free.name = "P";
  p.free.item = FindParameterItem("P");
  p.value = 4.00359;
  p.uncertainty = 0.536797;
  EXPECT_EQ(FittedValueText(p), "P = 4.00 \u00b1 0.54 torr");
  p.uncertainty = 3.7;
  EXPECT_EQ(FittedValueText(p), "P = 4.0 \u00b1 3.7 torr");
  p.uncertainty = 37;
  EXPECT_EQ(FittedValueText(p), "P = 4 \u00b1 37 torr");
  p.uncertainty = NAN;
  p.atBound = true;
  EXPECT_EQ(FittedValueText(p), "P = 4.00359 torr (sigma not determined) (on a bound)");
}

// The figure drawn: a white page, nothing cut by its edge, the model's red where the
// model's current is, the window's shade inside the window only, the measured blue.
TEST(FitFigure, DrawnItsCurvesLieWhereTheDataIs) {
  FitFixture fit;
  const Figure f = FitFigure(fit.trace, fit.result, "shot.csv");
  TempDirectory dir("fit-figure");
  std::string error;
  ASSERT_TRUE(WriteFigure(f, dir.File("fit.png"), &error)) << error;
  const RgbPng image = ReadRgbPng(dir.File("fit.png"));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.width, f.width);
  EXPECT_EQ(image.height, f.height);
  EXPECT_EQ(PixelsOnTheBorder(image), 0) << "something is cut by the page's edge";
  const FigurePanel& upper = f.panels[0];
  ModelCurrent model;
  model.Run(fit.result.fitted);
  // The model's curve over the record, after the window too.
  for (double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    const double t =
        fit.trace.times.front() + share * (fit.trace.times.back() - fit.trace.times.front());
    const double current = model.At(t - 0.2e-6);
    const FigurePixel at = PixelOf(f, upper, t * 1e9, current / 1e3);
    EXPECT_TRUE(ColourNear(image, at, kModelColour, 3)) << "no model red at " << t * 1e9 << " ns";
  }
  // The window shaded inside it, not beyond it (above the curves, where only the band is).
  const FigurePixel inside =
      PixelOf(f, upper, (upper.bands[0].from + upper.bands[0].to) / 2, upper.y.high * 0.97);
  const FigurePixel outside =
      PixelOf(f, upper, (upper.bands[0].to + upper.x.high) / 2, upper.y.high * 0.97);
  EXPECT_TRUE(ColourNear(image, inside, kWindowColour, 2, 4));
  EXPECT_FALSE(ColourNear(image, outside, kWindowColour, 0, 4));
  // The measured points and the window's residuals in blue, the others grey.
  const FigurePixel topLeft = PixelOf(f, upper, upper.x.low, upper.y.high);
  const FigurePixel bottomRight = PixelOf(f, upper, upper.x.high, upper.y.low);
  EXPECT_GT(
      CountColour(image, kMeasuredColour, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, 30),
      50);
  const FigurePanel& lower = f.panels[1];
  const FigurePixel zeroInside = PixelOf(f, lower, lower.lines[1].x[10], 0);
  const FigurePixel zeroOutside = PixelOf(f, lower, lower.lines[0].x[10], 0);
  EXPECT_TRUE(ColourNear(image, zeroInside, kMeasuredColour, 2, 30));
  EXPECT_TRUE(ColourNear(image, zeroOutside, kOutsideColour, 2, 20));
}

// A record of dI/dt as the fit command hands it over: the fixture's current as the
// integral of its own derivative, the record's dI/dt that derivative with a ripple (so
// that measured and model differ), and the fit's comparison of the two.
struct DerivativeFixture : FitFixture {
  RecordInfo record;
  DerivativeComparison comparison;

  // The window starts after the record's first `kSkipped` points.
  static constexpr size_t kSkipped = 30;

  explicit DerivativeFixture(double gain = 1) {
    FitResult& r = result;
    for (std::vector<double>* v : {&r.times, &r.measuredCurrents, &r.modelCurrents, &r.residuals})
      v->erase(v->begin(), v->begin() + kSkipped);
    r.points = r.times.size();
    r.gain = gain;
    record.kind = TraceKind::kDerivative;
    record.volts = true;
    record.derivativeTimes = trace.times;
    record.derivative = CurveDerivative(trace.times, trace.currents);
    for (size_t i = 0; i < record.derivative.size(); ++i)
      record.derivative[i] += 2e9 * std::sin(0.3 * static_cast<double>(i));
    comparison = CompareDerivatives(record, result);
  }
};

TEST(FitFigure, ARecordOfDidtGetsItsDerivativesBetweenTheCurrentAndTheResidual) {
  const double gain = 1.04;
  DerivativeFixture fit(gain);
  ASSERT_EQ(fit.comparison.times.size(), fit.result.times.size());
  const Figure f = FitFigure(fit.trace, fit.result, "coil.csv", fit.record, fit.comparison);
  EXPECT_EQ(f.title, "coil.csv: measured dI/dt and fitted model");
  ASSERT_EQ(f.panels.size(), 3u);
  const FigurePanel &upper = f.panels[0], &middle = f.panels[1], &lower = f.panels[2];
  // Stacked without overlap, the middle one sharing the time axis, unlabelled, and the
  // window's shade.
  EXPECT_LT(lower.top, middle.bottom);
  EXPECT_LT(middle.top, upper.bottom);
  EXPECT_EQ(middle.left, upper.left);
  EXPECT_EQ(middle.right, upper.right);
  EXPECT_DOUBLE_EQ(middle.x.low, upper.x.low);
  EXPECT_DOUBLE_EQ(middle.x.high, upper.x.high);
  EXPECT_TRUE(middle.x.labels.empty());
  EXPECT_FALSE(lower.x.labels.empty());
  ASSERT_EQ(middle.bands.size(), 1u);
  EXPECT_DOUBLE_EQ(middle.bands[0].from, upper.bands[0].from);
  EXPECT_DOUBLE_EQ(middle.bands[0].to, upper.bands[0].to);
  // The time axis shows ns, the dI/dt (some 1e11 A/s) then A per ns: 1e2 A/ns, no
  // multiplier, round ticks.
  EXPECT_EQ(lower.x.title, "time (ns)");
  EXPECT_EQ(middle.y.title, "dI/dt (A/ns)");
  for (const std::string& label : middle.y.labels) EXPECT_EQ(label.find('e'), std::string::npos);
  EXPECT_GE(middle.y.ticks.size(), 3u);
  // The measured dI/dt over the whole record, as the comparison has it (times the gain),
  // and the model's: the comparison's in the window.
  ASSERT_EQ(middle.lines.size(), 2u);
  const FigureLine &measured = middle.lines[0], &model = middle.lines[1];
  EXPECT_EQ(measured.colour, kMeasuredRateColour);
  EXPECT_EQ(model.colour, kModelRateColour);
  EXPECT_TRUE(measured.points && measured.line);
  ASSERT_EQ(measured.x.size(), fit.trace.times.size());
  ASSERT_EQ(model.x.size(), fit.trace.times.size());
  for (size_t j :
       {size_t{0}, size_t{7}, fit.comparison.times.size() / 2, fit.comparison.times.size() - 1}) {
    const size_t i = j + DerivativeFixture::kSkipped;  // the record's point
    EXPECT_DOUBLE_EQ(measured.x[i], fit.comparison.times[j] * 1e9);
    EXPECT_NEAR(measured.y[i], fit.comparison.measured[j] * 1e-9,
                1e-12 * std::fabs(fit.comparison.measured[j] * 1e-9) + 1e-12);
    EXPECT_NEAR(measured.y[i], gain * fit.record.derivative[i] * 1e-9,
                1e-12 * std::fabs(measured.y[i]) + 1e-12);
    EXPECT_NEAR(model.y[i], fit.comparison.fitted[j] * 1e-9, 1e-12 * std::fabs(model.y[i]) + 1e-12);
  }
  // After the window, the model's dI/dt goes on: that of its current, as the record's
  // (the model made it) is, without the ripple.
  ModelCurrent run;
  run.Run(fit.result.fitted);
  const size_t after = DerivativeFixture::kSkipped + fit.result.times.size() + 40;
  const double t = fit.trace.times[after], dt = 1e-12;
  const double slope = (run.At(t + dt - 0.2e-6) - run.At(t - dt - 0.2e-6)) / (2 * dt);
  EXPECT_NEAR(model.y[after], slope * 1e-9, 0.02 * std::fabs(slope * 1e-9));
  EXPECT_GT(std::fabs(measured.y[after] - model.y[after]), 0.2) << "the ripple is the record's";
  // The legend names both, and the dI/dt's RMS in the axis' unit; the current's entry
  // says it is the record integrated.
  EXPECT_TRUE(LegendHas(f, "measured dI/dt \u00d7 1.04"));
  EXPECT_TRUE(LegendHas(f, "model's dI/dt, fitted"));
  EXPECT_TRUE(LegendHas(f, "measured dI/dt, integrated \u00d7 1.04, 400 points"));
  EXPECT_TRUE(LegendHas(f, "dI/dt RMS " + SignificantText(fit.comparison.rms * 1e-9, 3) + " A/ns"));
  // The dip and the model's stop are marked in the middle panel too.
  EXPECT_EQ(middle.marks.size(), upper.marks.size());
}

// A record of the current has the two panels whichever way it comes.
TEST(FitFigure, ARecordOfTheCurrentKeepsTwoPanels) {
  FitFixture fit;
  RecordInfo current;
  current.volts = true;
  const Figure plain = FitFigure(fit.trace, fit.result, "shot.csv");
  const Figure f = FitFigure(fit.trace, fit.result, "shot.csv", current,
                             CompareDerivatives(current, fit.result));
  ASSERT_EQ(f.panels.size(), 2u);
  EXPECT_EQ(f.title, plain.title);
  EXPECT_EQ(f.panels[1].y.title, plain.panels[1].y.title);
  EXPECT_EQ(f.panels[0].bottom, plain.panels[0].bottom);
  EXPECT_EQ(f.legend.entries.size(), plain.legend.entries.size());
  EXPECT_FALSE(LegendHas(f, "dI/dt"));
}

// Drawn: the derivatives' colours where their data are in the middle panel, nothing cut
// by the page's edge, no label over another panel.
TEST(FitFigure, DrawnTheDerivativesLieInTheMiddlePanel) {
  DerivativeFixture fit;
  const Figure f = FitFigure(fit.trace, fit.result, "coil.csv", fit.record, fit.comparison);
  ASSERT_EQ(f.panels.size(), 3u);
  TempDirectory dir("fit-figure-didt");
  std::string error;
  ASSERT_TRUE(WriteFigure(f, dir.File("fit.png"), &error)) << error;
  const RgbPng image = ReadRgbPng(dir.File("fit.png"));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(PixelsOnTheBorder(image), 0) << "something is cut by the page's edge";
  const FigurePanel& middle = f.panels[1];
  const FigureLine& model = middle.lines[1];
  for (double share : {0.2, 0.5, 0.8}) {
    const size_t i = static_cast<size_t>(share * static_cast<double>(model.x.size() - 1));
    if (!std::isfinite(model.y[i])) continue;
    EXPECT_TRUE(ColourNear(image, PixelOf(f, middle, model.x[i], model.y[i]), kModelRateColour, 3))
        << "no model's dI/dt at " << model.x[i] << " ns";
  }
  const FigurePixel topLeft = PixelOf(f, middle, middle.x.low, middle.y.high);
  const FigurePixel bottomRight = PixelOf(f, middle, middle.x.high, middle.y.low);
  EXPECT_GT(CountColour(image, kMeasuredRateColour, topLeft.x, topLeft.y, bottomRight.x,
                        bottomRight.y, 30),
            50);
  // Neither derivative's colour outside the middle panel, but in the legend's samples.
  for (const FigurePanel* other : {&f.panels[0], &f.panels[2]}) {
    const FigurePixel a = PixelOf(f, *other, other->x.low, other->y.high);
    const FigurePixel b = PixelOf(f, *other, other->x.high, other->y.low);
    EXPECT_EQ(CountColour(image, kMeasuredRateColour, a.x, a.y, b.x, b.y, 20), 0);
    EXPECT_EQ(CountColour(image, kModelRateColour, a.x, a.y, b.x, b.y, 12), 0);
  }
}

}  // namespace
}  // namespace micropinch
