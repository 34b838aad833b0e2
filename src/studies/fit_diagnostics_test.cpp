// The fit's looks at its own result: the measured pinch and its timing as a residual,
// the residuals' structure, error bars that count correlated points, and what they
// cover.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/example_setups.h"
#include "studies/current_fit.h"
#include "studies/fit_report.h"
#include "studies/model_current.h"
#include "studies/synthetic_trace.h"
#include "support/fit_rig.h"

namespace micropinch {

namespace {

PinchParameters Truth() {
  PinchParameters p = DeuteriumFocusSetup();
  p.L = 100;
  p.P = 3.3;
  return p;
}

// A record of a shot with a pinch: the model's current up to its pinch (the least
// radius, where its run ends), then a fall of 20 % of the peak in 2 ns to the dip's
// bottom, a rise of 8 % of the peak in about 20 ns, and the bank's decay after it to 30 %
// below the dip; 1 % noise, the model's time zero at 0.05 us.
CurrentTrace PinchRecord(const PinchParameters& truth, size_t points, uint64_t seed) {
  ModelCurrent model;
  EXPECT_TRUE(model.Run(truth));
  const double shift = 0.05e-6;
  const double pinch = model.pinchTime();
  const double from = truth.t0, to = pinch + 0.6 * (pinch - truth.t0);
  double peak = 0;
  for (double i : model.currents()) peak = std::max(peak, i);
  const double atPinch = model.At(pinch);
  std::mt19937_64 random(seed);
  std::normal_distribution<double> gauss(0, 0.01 * peak);
  CurrentTrace trace;
  for (size_t k = 0; k < points; ++k) {
    const double t = from + (to - from) * static_cast<double>(k) / static_cast<double>(points - 1);
    double current;
    if (t <= pinch) {
      current = model.At(t);
    } else {
      const double after = t - pinch;
      const double bottom = atPinch - 0.2 * peak;
      current = after < 2e-9 ? atPinch - 0.2 * peak * after / 2e-9
                             : bottom + 0.08 * peak * (1 - std::exp(-(after - 2e-9) / 20e-9)) -
                                   0.3 * bottom * after / (to - pinch);
    }
    trace.times.push_back(t + shift);
    trace.currents.push_back(current + gauss(random));
  }
  return trace;
}

// The record's dip is found, though the current decays below it later (the least
// current after the peak lies at the record's end, which made no dip before), and
// --pinch auto fits the whole rise up to it and the pinch's time: L and P come back,
// and the fitted run's pinch lies within a few sampling intervals of the dip. A record
// that only rises and falls, with no pinch, has no dip, and --pinch auto refuses it.
TEST(FitDiagnostics, FindsThePinchAndFitsItsTime) {
  const PinchParameters truth = Truth();
  const CurrentTrace record = PinchRecord(truth, 600, 3);
  PinchParameters start = truth;
  start.L = 115;
  start.P = 2.9;
  FitOptions o = FitOptionsFor(start, record, {"L", "P", "shift"});
  o.pinch = PinchTiming::kMeasuredDip;
  const FitResult r = FitCurrentTrace(record, o);
  ASSERT_EQ(r.error, "");
  ASSERT_TRUE(r.measuredDip.found);
  EXPECT_TRUE(r.measured.hasDip);
  ModelCurrent model;
  ASSERT_TRUE(model.Run(truth));
  const double pinchUs = model.pinchTime() * 1e6 + 0.05;
  const double interval = (record.times[1] - record.times[0]) * 1e6;
  EXPECT_NEAR(r.measuredDip.time, pinchUs, 4 * interval);
  // The window ends where the fall into the dip begins: before the dip, and no more
  // than the running mean's width (+-1 % of the points) before it.
  EXPECT_LT(r.times.back() * 1e6, r.measuredDip.time);
  EXPECT_GT(r.times.back() * 1e6, r.measuredDip.time - 2 * 7 * interval);
  EXPECT_NEAR(r.rmsShare, 0.01, 0.0015);  // the noise: the fall is not in the window
  ASSERT_TRUE(r.pinch.used);
  EXPECT_DOUBLE_EQ(r.pinch.windowToUs, r.measuredDip.fallTime);
  EXPECT_DOUBLE_EQ(r.pinch.measuredUs, r.measuredDip.time);
  // sigma_t: the dip's fall, as the running mean sees it.
  EXPECT_DOUBLE_EQ(r.pinch.sigmaUs, r.measuredDip.time - r.measuredDip.fallTime);
  EXPECT_GT(r.pinch.sigmaUs, interval);
  EXPECT_LT(r.pinch.sigmaUs, 20 * interval);
  EXPECT_NEAR(r.pinch.modelUs, r.measuredDip.time, 2 * r.pinch.sigmaUs);
  // L to 2 %, P to 4 %, the shift to 2 sampling intervals, and each within 3 sigma.
  const double truthValues[] = {100, 3.3, 0.05};
  const double within[] = {2, 0.132, 2 * interval};
  for (size_t j = 0; j < 3; ++j) {
    SCOPED_TRACE(r.parameters[j].free.name);
    EXPECT_LE(std::abs(r.parameters[j].value - truthValues[j]), within[j]);
    EXPECT_LE(std::abs(r.parameters[j].value - truthValues[j]), 3 * r.parameters[j].uncertainty);
  }
  EXPECT_EQ(r.pointsAfterEnd, 0u);
  const std::string summary = FitSummaryText(FitInputs{}, r);
  EXPECT_NE(summary.find("the pinch: the measured current dips"), std::string::npos) << summary;
  EXPECT_NE(summary.find("pinch time: measured"), std::string::npos) << summary;

  // A record with no pinch.
  const CurrentTrace plain = NoisyTrace(truth, 0.05, 4, 500);
  FitOptions p = FitOptionsFor(start, plain, {"L"});
  p.starts = 1;
  const FitResult none = FitCurrentTrace(plain, p);
  ASSERT_EQ(none.error, "");
  EXPECT_FALSE(none.measuredDip.found);
  EXPECT_FALSE(none.measured.hasDip);
  p.pinch = PinchTiming::kMeasuredDip;
  EXPECT_NE(FitCurrentTrace(plain, p).error.find("--pinch auto: the trace shows no dip"),
            std::string::npos);
}

// A baseline offset of 2 % of the peak (with 1 % noise) on a record that starts 0.2 us
// before the switch is flagged, with where the residuals keep their sign (the baseline
// before the switch, which the fit cannot move: the rest it absorbs in the shift and P);
// the same record without it is not.
TEST(FitDiagnostics, ResidualTestFlagsABaselineOffset) {
  const PinchParameters truth = Truth();
  for (const double offset : {0.0, 0.02}) {
    SCOPED_TRACE(offset);
    SyntheticTraceOptions so;
    so.fromUs = 0;
    so.toUs = 0.65;
    so.shiftUs = 0.2;
    so.noise = 0.01;
    so.seed = 5;
    CurrentTrace trace;
    std::string error;
    ASSERT_TRUE(MakeSyntheticTrace(truth, so, &trace, &error)) << error;
    double peak = 0;
    for (double i : trace.currents) peak = std::max(peak, i);
    for (double& i : trace.currents) i += offset * peak;
    FitOptions o = FitOptionsFor(truth, trace, {"L", "P", "shift"});
    for (FreeParameter& f : o.free)
      if (f.name == "shift") f.start = 0.2, f.lower = 0.1, f.upper = 0.3;
    o.starts = 4;
    const FitResult r = FitCurrentTrace(trace, o);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.residualTests.structured, offset > 0) << r.residualTests.runsZ;
    bool warned = false;
    for (const std::string& line : FitWarnings(r)) {
      if (line.find("the residuals are not noise") == std::string::npos) continue;
      warned = true;
      EXPECT_NE(line.find("they stay positive from 0 to 0.2"), std::string::npos) << line;
      EXPECT_NE(line.find("--free offset"), std::string::npos) << line;
    }
    EXPECT_EQ(warned, offset > 0);
    if (offset > 0) {
      const std::string json = FitReportJson(FitInputs{}, r);
      EXPECT_NE(json.find("\"structured\": true"), std::string::npos);
    }
  }
}

// 10^4 points whose noise is smoothed over w points (an oversampled record, the noise of
// a point 1 % of the peak as before): the uncertainties grow as sqrt(w) against those of
// the same record with independent noise, as the scatter of the fitted values does; the
// independent points' count says why.
TEST(FitDiagnostics, CorrelatedNoiseWidensTheUncertainties) {
  const PinchParameters truth = Truth();
  const CurrentTrace clean = NoisyTrace(truth, 0.05, 1, 10000, 0);
  double peak = 0;
  for (double i : clean.currents) peak = std::max(peak, i);
  double sigmaWhite = 0;
  for (const size_t w : {1u, 25u}) {
    SCOPED_TRACE(w);
    std::mt19937_64 random(9);
    std::normal_distribution<double> gauss(0, 1);
    std::vector<double> white(clean.currents.size() + w);
    for (double& v : white) v = gauss(random);
    CurrentTrace trace = clean;
    for (size_t i = 0; i < trace.currents.size(); ++i) {
      double sum = 0;
      for (size_t k = 0; k < w; ++k) sum += white[i + k];
      trace.currents[i] += 0.01 * peak * sum / std::sqrt(static_cast<double>(w));
    }
    FitOptions o = FitOptionsFor(truth, trace, {"L"});
    o.shiftUs = 0.05;
    o.starts = 1;
    o.stepError = false;
    const FitResult r = FitCurrentTrace(trace, o);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(std::isfinite(r.parameters[0].uncertainty));
    EXPECT_NEAR(r.errorBars.autocorrelationTime, static_cast<double>(w), 0.3 * w + 0.2);
    EXPECT_NEAR(r.errorBars.effectivePoints, 10000.0 / w, 0.4 * 10000.0 / w);
    if (w == 1) {
      sigmaWhite = r.parameters[0].uncertainty;
    } else {
      EXPECT_NEAR(r.parameters[0].uncertainty / sigmaWhite, std::sqrt(25.0), 0.3 * 5);
    }
  }
}

// The 2-sigma intervals of L and P cover the truth in at least 17 of 20 seeded draws
// (a chance of 0.98 for intervals that mean what they say).
TEST(FitDiagnostics, TwoSigmaIntervalsCoverTheTruth) {
  const PinchParameters truth = Truth();
  int covered[2] = {0, 0};
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const CurrentTrace trace = NoisyTrace(truth, 0.05, seed, 100);
    FitOptions o = FitOptionsFor(truth, trace, {"L", "P"});
    o.shiftUs = 0.05;
    o.starts = 2;
    o.stepError = false;
    const FitResult r = FitCurrentTrace(trace, o);
    ASSERT_EQ(r.error, "");
    const double truthValues[] = {100, 3.3};
    for (size_t j = 0; j < 2; ++j) {
      const FittedParameter& p = r.parameters[j];
      if (std::abs(p.value - truthValues[j]) <= 2 * p.uncertainty) ++covered[j];
    }
  }
  EXPECT_GE(covered[0], 17);
  EXPECT_GE(covered[1], 17);
}

// The model's numerical error at the optimum: present, small against the peak, and the
// report and the summary name it, with the statistical sigmas said to be statistical.
// The profile intervals of the fit example's record (the deuterium focus with L = 120 nH
// and P = 4 torr, 1 % noise, up to just before the model's pinch; started from L = 110,
// P = 3): where the measure is quadratic (L, the shift) the interval is the linear sigma
// to either side; P's lower side is not, as a lower P moves the run's stop into the
// window. There a refit by one descent from the optimum's L and shift ends where the
// window's last points are misses by their whole current, which said chi^2 rose by 1 at
// 3.98 torr; the fits with P held give chi^2 up by 0.08 at 3.85 torr and by 1.1 at 3.788.
TEST(FitDiagnostics, ProfileIntervalsRefitTheOthersWherePMovesTheStop) {
  PinchParameters start = DeuteriumFocusSetup();
  start.t0 = 1.5e-6;
  PinchParameters truth = start;
  truth.L = 120;
  truth.P = 4;
  SyntheticTraceOptions so;
  so.points = 600;
  so.noise = 0.01;
  so.seed = 20;
  so.shiftUs = 0.2;
  so.fromUs = 0;
  so.toUs = 1.804;
  CurrentTrace trace;
  std::string error;
  ASSERT_TRUE(MakeSyntheticTrace(truth, so, &trace, &error)) << error;
  FitOptions o = FitOptionsFor(start, trace, {"L", "P", "shift"});
  o.profileAll = true;
  o.stepError = false;
  const FitResult r = FitCurrentTrace(trace, o);
  ASSERT_EQ(r.error, "");
  EXPECT_NEAR(r.parameters[1].value, 4, r.parameters[1].uncertainty);
  ASSERT_EQ(r.profiles.size(), 3u);
  for (size_t j : {size_t{0}, size_t{2}}) {
    const FittedParameter& p = r.parameters[j];
    ASSERT_TRUE(r.profiles[j].computed) << p.free.name;
    EXPECT_NEAR(p.value - r.profiles[j].lower, p.uncertainty, 0.05 * p.uncertainty) << p.free.name;
    EXPECT_NEAR(r.profiles[j].upper - p.value, p.uncertainty, 0.05 * p.uncertainty) << p.free.name;
  }
  ASSERT_TRUE(r.profiles[1].computed);
  EXPECT_LT(r.profiles[1].lower, 3.85);
  EXPECT_GT(r.profiles[1].lower, 3.75);
  EXPECT_FALSE(r.profiles[1].lowerOpen);
}

TEST(FitDiagnostics, ReportsTheModelsNumericalError) {
  const PinchParameters truth = Truth();
  const CurrentTrace trace = NoisyTrace(truth, 0.05, 2, 200);
  FitOptions o = FitOptionsFor(truth, trace, {"L"});
  o.shiftUs = 0.05;
  o.starts = 1;
  const FitResult r = FitCurrentTrace(trace, o);
  ASSERT_EQ(r.error, "");
  ASSERT_TRUE(r.stepError.computed);
  EXPECT_GT(r.stepError.rmsCurrent, 0);
  EXPECT_LT(r.stepError.rmsCurrent, 0.01 * r.measured.peakCurrent);
  EXPECT_GE(r.stepError.largestCurrent, r.stepError.rmsCurrent);
  const std::string summary = FitSummaryText(FitInputs{}, r);
  EXPECT_NE(summary.find("the model's numerical error"), std::string::npos);
  EXPECT_NE(summary.find("the uncertainties are statistical"), std::string::npos);
  EXPECT_NE(FitReportJson(FitInputs{}, r).find("\"numerical\""), std::string::npos);
  // The stop's change against the shift's sigma.
  FitResult shifted = r;
  FittedParameter shift;
  shift.free.name = "shift";
  shift.uncertainty = 1e-3;
  shifted.parameters.push_back(shift);
  shifted.stepError.stopTime = -2e-3;
  EXPECT_NE(FitSummaryText(FitInputs{}, shifted)
                .find("stop time -0.002 us (2 times the shift's statistical sigma)"),
            std::string::npos)
      << FitSummaryText(FitInputs{}, shifted);
}

}  // namespace

}  // namespace micropinch
