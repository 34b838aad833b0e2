#include "studies/current_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "model/example_setups.h"
#include "studies/fit_report.h"
#include "studies/synthetic_trace.h"
#include "support/fit_rig.h"

namespace micropinch {

namespace {

// Each fitted value lies within `sigmas` of its reported uncertainty and within `share`
// of the true value.
void ExpectRecovered(const FitResult& r, const std::vector<double>& truth, double sigmas,
                     double share) {
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.parameters.size(), truth.size());
  for (size_t j = 0; j < truth.size(); ++j) {
    const FittedParameter& p = r.parameters[j];
    SCOPED_TRACE(p.free.name);
    ASSERT_TRUE(std::isfinite(p.uncertainty));
    EXPECT_LE(std::abs(p.value - truth[j]), sigmas * p.uncertainty);
    EXPECT_LE(std::abs(p.value - truth[j]), share * std::abs(truth[j]));
  }
  EXPECT_TRUE(r.reached);
  EXPECT_NEAR(r.rmsShare, 0.01, 0.001);  // the noise, no more
}

// The deuterium focus with L and P 10 % off the example's, fitted from 30 % off: L, P and
// the shift within twice their uncertainties and within 2 %. (With 1 % noise P is known
// to one or two per cent on this trace, depending on the noise drawn.)
TEST(CurrentFit, RecoversTheDeuteriumFocus) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  truth.P = 3.3;
  const CurrentTrace trace = NoisyTrace(truth, 0.05, 1);
  PinchParameters start = truth;
  start.L = 130;
  start.P = 2.31;
  const FitResult r = FitCurrentTrace(trace, FitOptionsFor(start, trace, {"L", "P", "shift"}));
  ExpectRecovered(r, {100, 3.3, 0.05}, 2, 0.02);
  EXPECT_EQ(r.points, trace.times.size());
  EXPECT_EQ(r.pointsAfterEnd, 0u);
  // The fitted setup holds the fitted values, and nothing else changed.
  PinchParameters fitted = start;
  fitted.L = r.parameters[0].value;
  fitted.P = r.parameters[1].value;
  EXPECT_EQ(std::memcmp(&fitted, &r.fitted, sizeof fitted), 0);
}

// A bank with 5 mOhm, switched onto the gap at t0 = 1.5 us, its trace from the bank's
// switch with 1 % noise: fitted with L, P
// and R0 free (R0 from 0, with its own default bounds) gives L, P and R0 within twice
// their uncertainties. Fitted without R0, the same trace puts L several of its sigma
// away: the damping is taken for inductance.
TEST(CurrentFit, RecoversTheBanksResistance) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.t0 = 1.5e-6;
  truth.L = 100;
  truth.P = 3.3;
  truth.R0 = 5;
  // From the switch on: the bank's quarter sine before t0 shows its damping.
  SyntheticTraceOptions o;
  o.fromUs = 0;
  o.noise = 0.01;
  o.points = 600;
  CurrentTrace trace;
  std::string error;
  ASSERT_TRUE(MakeSyntheticTrace(truth, o, &trace, &error)) << error;
  PinchParameters start = truth;
  start.L = 115;
  start.P = 2.8;
  start.R0 = 0;
  const FitResult r = FitCurrentTrace(trace, FitOptionsFor(start, trace, {"L", "P", "R0"}));
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.parameters[2].free.lower, 0.0);
  ASSERT_EQ(r.parameters[2].free.upper, 50.0);
  ExpectRecovered(r, {100, 3.3, 5}, 2, 0.4);
  EXPECT_LT(r.parameters[2].uncertainty, 1.5) << "R0 is not determined by the trace";
  EXPECT_EQ(r.fitted.R0, r.parameters[2].value);
  EXPECT_NE(FitReportJson({}, r).find("\"beyond_setup_file\""), std::string::npos);

  const FitResult without = FitCurrentTrace(trace, FitOptionsFor(start, trace, {"L", "P"}));
  ASSERT_EQ(without.error, "");
  const FittedParameter& l = without.parameters[0];
  EXPECT_GT(std::abs(l.value - 100), 4 * l.uncertainty) << l.value << " +- " << l.uncertainty;
}

FitOptions ComparisonOptions(const PinchParameters& start, const CurrentTrace& trace,
                             const std::vector<std::string>& free) {
  FitOptions o;
  o.setup = start;
  o.jobs = 4;
  o.starts = 8;
  FreeContext context;
  context.traceSpan = SpanUs(trace);
  for (double c : trace.currents)
    context.largestCurrent = std::max(context.largestCurrent, std::abs(c));
  for (const std::string& text : free) {
    FreeParameter f;
    std::string error;
    EXPECT_TRUE(ParseFreeParameter(text, start, context, &f, &error)) << error;
    o.free.push_back(f);
  }
  return o;
}

const FittedParameter& Named(const FitResult& r, const std::string& name) {
  for (const FittedParameter& p : r.parameters)
    if (p.free.name == name) return p;
  ADD_FAILURE() << "no " << name;
  return r.parameters.front();
}

// A calibration 4 % off and an offset of 0.5 % of the peak: with the bank's L held (as a
// short-circuit shot measures it), the free gain and offset come back within twice their
// uncertainties, and P and the shift with them. With L free as well, the gain trades
// against L at nearly the same RMS: their correlation says so, and the uncertainties
// grow to cover the trade, so that L and the gain still lie within twice theirs.
TEST(CurrentFit, GainAndOffsetOfTheComparison) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  truth.P = 3.3;
  SyntheticTraceOptions o;
  o.shiftUs = 0.05;
  o.fromUs = 0;  // from before the switch, as a scope's record with its pre-trigger
  o.noise = 0.005;
  o.points = 300;
  o.seed = 4;
  CurrentTrace trace;
  std::string error;
  ASSERT_TRUE(MakeSyntheticTrace(truth, o, &trace, &error)) << error;
  // What a scope with a calibration 4 % low shows, and with an offset as well: the true
  // current is 1.04 x shown (- 800 A).
  CurrentTrace low = trace;
  for (double& c : low.currents) c = c / 1.04;
  for (double& c : trace.currents) c = (c + 800) / 1.04;
  PinchParameters start = truth;
  start.P = 2.8;
  const FitResult held =
      FitCurrentTrace(trace, ComparisonOptions(start, trace, {"P", "shift", "gain", "offset"}));
  ASSERT_EQ(held.error, "");
  const double truths[] = {3.3, 0.05, 1.04, 800};
  for (size_t j = 0; j < 4; ++j) {
    const FittedParameter& p = held.parameters[j];
    SCOPED_TRACE(p.free.name);
    ASSERT_TRUE(std::isfinite(p.uncertainty));
    EXPECT_LE(std::abs(p.value - truths[j]), 2 * p.uncertainty) << p.value << " RMS " << held.rms;
  }
  EXPECT_EQ(Named(held, "gain").free.lower, 0.8);
  EXPECT_EQ(Named(held, "gain").free.upper, 1.25);
  EXPECT_EQ(held.gain, Named(held, "gain").value);
  EXPECT_EQ(Named(held, "offset").free.Unit(), "A");

  // Without the gain, L takes the calibration's error and claims to be known far better.
  start.L = 110;
  const FitResult blind = FitCurrentTrace(low, ComparisonOptions(start, low, {"L", "P", "shift"}));
  ASSERT_EQ(blind.error, "");
  const FittedParameter& blindL = Named(blind, "L");
  EXPECT_GT(std::abs(blindL.value - 100), 4 * blindL.uncertainty) << blindL.value;
  const FitResult traded =
      FitCurrentTrace(low, ComparisonOptions(start, low, {"L", "P", "shift", "gain"}));
  ASSERT_EQ(traded.error, "");
  // L, P and the gain move together along a curved valley, where the linearised
  // covariance does not tell how far the truth may lie: the test is the likelihood's. The
  // truth's L, P and gain (the shift refitted) must lie within the 95 % quantile of
  // chi-square with 4 degrees of freedom of the best sum of squares, in units of the
  // fit's own noise, and the best no worse than the truth's; and the profile intervals that the
  // 0.999 correlation asks for hold the truth within twice their half-widths.
  const size_t n = traded.parameters.size();
  ASSERT_EQ(n, 4u);
  FitOptions atTruth = ComparisonOptions(truth, low, {"shift"});
  atTruth.gain = 1.04;
  const FitResult truthFit = FitCurrentTrace(low, atTruth);
  ASSERT_EQ(truthFit.error, "");
  const double unit = traded.errorBars.chiSquareUnit;
  ASSERT_TRUE(unit > 0);
  const double m = static_cast<double>(traded.points);
  EXPECT_LE(traded.rms, truthFit.rms) << "the search stopped short of the truth's fit";
  // The descents that did not reach the best minimum stopped where the run's stop meets
  // the trace's last point, which a step further along the valley would make a miss: each
  // says so, and so does the warning that only one descent reached the best.
  for (const FitDescent& d : traded.descents) {
    if (d.minimum == 0) continue;
    EXPECT_TRUE(d.wall) << "a descent from sample " << d.sample << " ended at RMS " << d.rms
                        << " A, neither at the best minimum nor at the wall";
  }
  // The start's descent meets the wall 3 units of chi^2 above the best and walks along it
  // to within one unit of the truth's sum of squares.
  ASSERT_FALSE(traded.descents.empty());
  const FitDescent& first = traded.descents.front();
  EXPECT_EQ(first.sample, 0);
  EXPECT_LE(m * (first.rms * first.rms - truthFit.rms * truthFit.rms) / unit, 1.0)
      << "the start's descent ended at RMS " << first.rms << " A";
  bool told = false;
  for (const std::string& line : FitWarnings(traded))
    told = told || line.find("stopped against the wall") != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_LE(m * (truthFit.rms * truthFit.rms - traded.rms * traded.rms) / unit, 9.49);
  // Each parameter's truth lies within twice its interval's half-width to its side: the
  // profile's where the linear sigma does not tell (L and the gain by their correlation;
  // P, whose linear sigma puts the truth 2 sigma away, by the linearisation's check, one
  // sigma along the covariance raising chi^2 far from 1), else the linear sigma's.
  const double tradedTruths[] = {100, 3.3, 0.05, 1.04};
  ASSERT_EQ(traded.profiles.size(), n);
  ASSERT_EQ(traded.profileReasons.size(), n);
  for (size_t j = 0; j < n; ++j) {
    const FittedParameter& p = traded.parameters[j];
    SCOPED_TRACE(p.free.name);
    const ProfileInterval& profile = traded.profiles[j];
    EXPECT_EQ(profile.computed, traded.profileReasons[j] != ProfileReason::kNone);
    const double below = profile.computed ? p.value - profile.lower : p.uncertainty;
    const double above = profile.computed ? profile.upper - p.value : p.uncertainty;
    EXPECT_GE(tradedTruths[j], p.value - 2 * below) << p.value << " +- " << p.uncertainty;
    EXPECT_LE(tradedTruths[j], p.value + 2 * above) << p.value << " +- " << p.uncertainty;
  }
  EXPECT_EQ(traded.profileReasons[0], ProfileReason::kCorrelation);
  EXPECT_TRUE(traded.profileReasons[1] == ProfileReason::kCurvature ||
              traded.profileReasons[1] == ProfileReason::kStop)
      << ProfileReasonName(traded.profileReasons[1]);
  EXPECT_TRUE(traded.linearChecks[1].Misses());
  const std::string summary = FitSummaryText({}, traded);
  EXPECT_NE(summary.find("  P: profile 68 % interval "), std::string::npos) << summary;
  EXPECT_NE(summary.find(", not 1"), std::string::npos) << summary;
  const double correlation =
      traded.covariance[0 * n + 3] / std::sqrt(traded.covariance[0] * traded.covariance[3 * n + 3]);
  EXPECT_LT(correlation, -0.9) << "L and the gain trade against each other";
  EXPECT_GT(Named(traded, "L").uncertainty, 5 * blindL.uncertainty);
  // The report lists the comparison's parameters in `free` like any other.
  const std::string json = FitReportJson({}, traded);
  EXPECT_NE(json.find("\"name\": \"gain\""), std::string::npos);
  EXPECT_NE(json.find("\"reason\": \""), std::string::npos);
  EXPECT_NE(json.find("\"linear_check\""), std::string::npos);
}

// A parameter on its bound is told so; R0 on 0 is told that it cannot be less, where a
// wider bound would be no help.
TEST(CurrentFit, WarningsOfAParameterOnItsBound) {
  const PinchParameters setup = DeuteriumFocusSetup();
  FitResult r;
  r.runnable = true, r.reached = true;
  for (const char* text : {"R0", "L"}) {
    FittedParameter p;
    std::string error;
    ASSERT_TRUE(ParseFreeParameter(text, setup, 0, 1, &p.free, &error)) << error;
    p.value = p.free.lower;
    p.uncertainty = 1;
    p.atBound = true;
    r.parameters.push_back(p);
  }
  const std::vector<std::string> lines = FitWarnings(r);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "R0 ended on 0 mOhm, the least it can be: the trace shows no more of it than that");
  EXPECT_EQ(lines[1].rfind("L ended on its lower bound 55 nH; wider bounds", 0), 0u) << lines[1];
}

// The iron vacuum spark, L and P and the shift free: L and the shift within 2 %, P (which
// this short run tells little about) within twice its uncertainty.
TEST(CurrentFit, RecoversTheIronVacuumSpark) {
  PinchParameters truth = IronVacuumSparkSetup();
  truth.L = 55;
  truth.P = 12;
  const CurrentTrace trace = NoisyTrace(truth, 0.005, 3);
  PinchParameters start = truth;
  start.L = 38.5;
  start.P = 8.4;
  const FitResult r = FitCurrentTrace(trace, FitOptionsFor(start, trace, {"L", "P", "shift"}));
  ASSERT_EQ(r.error, "");
  ExpectRecovered(r, {55, 12, 0.005}, 2, 0.025);
}

// Over several noise draws the errors are as large as the uncertainties say: neither
// far smaller (uncertainties too wide) nor far larger.
TEST(CurrentFit, UncertaintiesMatchTheScatter) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  truth.P = 3.3;
  PinchParameters start = truth;
  start.L = 120;
  double sum = 0;
  int count = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const CurrentTrace trace = NoisyTrace(truth, 0.05, seed);
    const FitResult r = FitCurrentTrace(trace, FitOptionsFor(start, trace, {"L", "shift"}, 8));
    ASSERT_EQ(r.error, "");
    const double truths[2] = {100, 0.05};
    for (int j = 0; j < 2; ++j) {
      const FittedParameter& p = r.parameters[static_cast<size_t>(j)];
      const double z = (p.value - truths[j]) / p.uncertainty;
      EXPECT_LT(std::abs(z), 3.5) << p.free.name << " seed " << seed;
      sum += z * z;
      ++count;
    }
  }
  const double rmsZ = std::sqrt(sum / count);
  EXPECT_GT(rmsZ, 0.3);
  EXPECT_LT(rmsZ, 2.0);
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One thread or eight (or two, where the profiles share the jobs unevenly), the same
// result to the last bit: the values, their uncertainties, the profiles (side by side on
// more than one thread), the model's numerical error (beside them) and every count of
// runs. The cases: a fit that follows the trace, one whose model cannot (the trace
// shifted, the shift not free), whose profiles' refits have steps that GSL rejects, and a
// long trace, whose evaluations sample the model in parts side by side.
TEST(CurrentFit, TheSameForAnyNumberOfJobs) {
  struct Case {
    double shiftUs;
    std::vector<std::string> free;
    size_t points;  // 0: the synthetic trace's own number
    bool profileAll;
  };
  for (const Case& c : {Case{0.02, {"L", "P", "shift"}, 0, true}, Case{0.2, {"L", "P"}, 0, true},
                        Case{0.02, {"L", "P", "shift"}, 3 * kFitPartPoints, false}}) {
    SCOPED_TRACE(c.shiftUs);
    SCOPED_TRACE(c.points);
    PinchParameters truth = DeuteriumFocusSetup();
    truth.L = 90;
    const CurrentTrace trace = NoisyTrace(truth, c.shiftUs, 7, c.points);
    FitOptions one = FitOptionsFor(DeuteriumFocusSetup(), trace, c.free, 1);
    one.profileAll = c.profileAll;
    const FitResult a = FitCurrentTrace(trace, one);
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(a.profiles.size(), c.free.size());
    EXPECT_TRUE(!c.profileAll || a.profileRuns > 0);
    EXPECT_TRUE(a.stepError.computed);
    for (const int jobs : {8, 2}) {
      SCOPED_TRACE(jobs);
      FitOptions other = one;
      other.jobs = jobs;
      const FitResult b = FitCurrentTrace(trace, other);
      ASSERT_EQ(b.error, "");
      EXPECT_EQ(a.modelRuns, b.modelRuns);
      EXPECT_EQ(a.profileRuns, b.profileRuns);
      EXPECT_EQ(a.bestStart, b.bestStart);
      EXPECT_TRUE(SameBits(a.rms, b.rms));
      for (size_t j = 0; j < a.parameters.size(); ++j) {
        EXPECT_TRUE(SameBits(a.parameters[j].value, b.parameters[j].value));
        EXPECT_TRUE(SameBits(a.parameters[j].uncertainty, b.parameters[j].uncertainty));
        const ProfileInterval &p = a.profiles[j], &q = b.profiles[j];
        EXPECT_EQ(p.computed, q.computed);
        EXPECT_TRUE(!c.profileAll || p.computed);
        EXPECT_TRUE(SameBits(p.lower, q.lower));
        EXPECT_TRUE(SameBits(p.upper, q.upper));
        EXPECT_EQ(p.refits, q.refits);
      }
      for (size_t k = 0; k < a.covariance.size(); ++k)
        EXPECT_TRUE(SameBits(a.covariance[k], b.covariance[k]));
      EXPECT_TRUE(b.stepError.computed);
      EXPECT_TRUE(SameBits(a.stepError.rmsCurrent, b.stepError.rmsCurrent));
      EXPECT_TRUE(SameBits(a.stepError.stopTime, b.stepError.stopTime));
    }
  }
}

// Without profiles (a first fit of a shot set) no interval is computed and no run is
// spent on one, even with profileAll; the values and sigmas stay the fit's.
TEST(CurrentFit, WithoutProfiles) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 90;
  const CurrentTrace trace = NoisyTrace(truth, 0.02, 7);
  FitOptions with = FitOptionsFor(DeuteriumFocusSetup(), trace, {"L", "shift"}, 2);
  with.profileAll = true;
  with.stepError = false;
  FitOptions without = with;
  without.profiles = false;
  const FitResult a = FitCurrentTrace(trace, with), b = FitCurrentTrace(trace, without);
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(b.error, "");
  ASSERT_EQ(a.profiles.size(), 2u);
  EXPECT_TRUE(a.profiles[0].computed);
  EXPECT_GT(a.profileRuns, 0u);
  ASSERT_EQ(b.profiles.size(), 2u);
  EXPECT_FALSE(b.profiles[0].computed);
  EXPECT_FALSE(b.profiles[1].computed);
  EXPECT_EQ(b.profileRuns, 0u);
  EXPECT_TRUE(SameBits(a.parameters[0].uncertainty, b.parameters[0].uncertainty));
}

// Bounds that leave the truth out: the fit stays within them and says so.
TEST(CurrentFit, StaysWithinItsBounds) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  const CurrentTrace trace = NoisyTrace(truth, 0, 2);
  PinchParameters start = truth;
  start.L = 125;
  const FitResult r = FitCurrentTrace(trace, FitOptionsFor(start, trace, {"L=120:140", "shift"}));
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.parameters[0].value, 120);
  EXPECT_TRUE(r.parameters[0].atBound);
  EXPECT_FALSE(r.parameters[1].atBound);
  EXPECT_GE(r.parameters[1].value, r.parameters[1].free.lower);
  EXPECT_LE(r.parameters[1].value, r.parameters[1].free.upper);
}

// A trace ten times what the bank can drive: the fit ends with its best result and says
// that it does not reach the trace; a setup that can never run is refused before the
// search.
TEST(CurrentFit, ATraceTheModelCannotReach) {
  CurrentTrace trace = NoisyTrace(DeuteriumFocusSetup(), 0, 1);
  for (double& c : trace.currents) c *= 10;
  const FitResult r =
      FitCurrentTrace(trace, FitOptionsFor(DeuteriumFocusSetup(), trace, {"L", "shift"}));
  ASSERT_EQ(r.error, "");
  EXPECT_FALSE(r.reached);
  EXPECT_TRUE(r.runnable);
  EXPECT_GT(r.rmsShare, kReachedRmsShare);
  const std::vector<std::string> warnings = FitWarnings(r);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings[0].substr(0, 32), "the fit does not reach the trace");

  FitOptions refused = FitOptionsFor(DeuteriumFocusSetup(), trace, {"shift"});
  FreeParameter l;
  l.name = "L";
  l.item = FindParameterItem("L");
  l.start = -5, l.lower = -10, l.upper = -1;
  refused.free.push_back(l);
  const FitResult never = FitCurrentTrace(trace, refused);
  EXPECT_EQ(never.error.substr(0, 38), "the model cannot run the setup: L = -5");
  EXPECT_TRUE(never.parameters.empty());
}

// T1low bounds a window of the run summary and leaves the current as it is: its
// uncertainty is not determined, which the report writes as null and a line says, and
// L beside it keeps its own.
TEST(CurrentFit, AParameterTheCurrentDoesNotDependOn) {
  const CurrentTrace trace = NoisyTrace(DeuteriumFocusSetup(), 0, 4);
  const FitResult r =
      FitCurrentTrace(trace, FitOptionsFor(DeuteriumFocusSetup(), trace, {"L", "T1low"}));
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(std::isfinite(r.parameters[0].uncertainty));
  EXPECT_TRUE(std::isnan(r.parameters[1].uncertainty));
  const std::string json = FitReportJson({}, r);
  EXPECT_NE(json.find("\"name\": \"T1low\""), std::string::npos);
  EXPECT_NE(json.find("\"uncertainty\": null"), std::string::npos);
  // A trace from no file (the Python module's arrays) is named as none.
  EXPECT_NE(json.find("\"file\": null"), std::string::npos);
  EXPECT_EQ(FitSummaryText({}, r).rfind("fit of the trace: ", 0), 0u);
  bool said = false;
  for (const std::string& line : FitWarnings(r))
    said = said || line.find("the uncertainty of T1low is not determined") == 0;
  EXPECT_TRUE(said);
}

TEST(CurrentFit, OptionsItRefuses) {
  const CurrentTrace trace = NoisyTrace(DeuteriumFocusSetup(), 0, 1);
  FitOptions o = FitOptionsFor(DeuteriumFocusSetup(), trace, {"L"});
  o.free.push_back(o.free[0]);
  EXPECT_EQ(FitCurrentTrace(trace, o).error, "--free L is given twice");
  o = FitOptionsFor(DeuteriumFocusSetup(), trace, {"ksi1=0:1"});
  o.free.push_back(FitOptionsFor(DeuteriumFocusSetup(), trace, {"ksi2=0:1"}).free[0]);
  EXPECT_EQ(FitCurrentTrace(trace, o).error,
            "ksi1 and ksi2 cannot both be free: each sets the other");
  o = FitOptionsFor(DeuteriumFocusSetup(), trace, {"L"});
  o.windowFrom = 0.2, o.windowTo = 0.201;
  EXPECT_EQ(FitCurrentTrace(trace, o).error.substr(0, 16), "the window holds");
}

// What the model cannot use is refused before the search, with a line that names it:
// a setup it cannot run, a bound it cannot run, bounds whose width overflows, a trace
// with no current to fit.
TEST(CurrentFit, RefusesWhatTheModelCannotUse) {
  const CurrentTrace trace = NoisyTrace(DeuteriumFocusSetup(), 0, 1);
  PinchParameters noInductance = DeuteriumFocusSetup();
  noInductance.L = 0;
  FitOptions o = FitOptionsFor(noInductance, trace, {"P"});
  EXPECT_EQ(FitCurrentTrace(trace, o).error,
            "the model cannot run the setup: L = 0 nH: the circuit needs an inductance (L*C > 0 "
            "for 1/sqrt(L*C))");
  o = FitOptionsFor(DeuteriumFocusSetup(), trace, {"L=-100:200"});
  EXPECT_EQ(FitCurrentTrace(trace, o).error.substr(0, 57),
            "--free L: the model cannot run its lower bound: L = -100 ");
  o = FitOptionsFor(DeuteriumFocusSetup(), trace, {"P=1e-300:5"});
  EXPECT_EQ(FitCurrentTrace(trace, o).error.substr(0, 47),
            "--free P: the model cannot run its lower bound:");
  o = FitOptionsFor(DeuteriumFocusSetup(), trace, {"L"});
  o.free[0].lower = -1e308, o.free[0].upper = 1e308;
  EXPECT_EQ(FitCurrentTrace(trace, o).error,
            "--free L: the bounds lie so far apart that their width overflows");
  CurrentTrace none = trace;
  for (double& c : none.currents) c = 0;
  EXPECT_EQ(FitCurrentTrace(none, FitOptionsFor(DeuteriumFocusSetup(), none, {"L"})).error,
            "the current in the window does not rise above 1 mA (its peak is 0 A): there is no "
            "discharge current to fit; a trace of negative current needs its sign turned");
  for (double& c : none.currents) c = -1e5;
  EXPECT_EQ(
      FitCurrentTrace(none, FitOptionsFor(DeuteriumFocusSetup(), none, {"L"})).error.substr(0, 47),
      "the current in the window does not rise above 1");
}

// Without "shift" among the free, the given shift is the model's time zero on the trace.
TEST(CurrentFit, AFixedShiftIsUsed) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  const CurrentTrace trace = NoisyTrace(truth, 0.2, 5);
  FitOptions o = FitOptionsFor(DeuteriumFocusSetup(), trace, {"L"});
  o.shiftUs = 0.2;
  const FitResult r = FitCurrentTrace(trace, o);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.shift, 0.2);
  EXPECT_NEAR(r.parameters[0].value, 100, 1);
  EXPECT_NEAR(r.rmsShare, 0.01, 0.001);
  EXPECT_NE(FitSummaryText({}, r).find("\n  shift fixed at 0.2 us (--shift)\n"), std::string::npos);
  EXPECT_NE(FitReportJson({}, r).find("\"fixed_shift_us\": 0.2,"), std::string::npos);
}

// The fit asks whether to go on every kFitPollPoints points while it prepares the window
// and works out the uncertainties, not only while the starts run, and ends when told to.
TEST(CurrentFit, PollsForAnInterruptionOverThePoints) {
  SyntheticTraceOptions so;
  so.points = 10 * kFitPollPoints;
  CurrentTrace trace;
  std::string error;
  ASSERT_TRUE(MakeSyntheticTrace(DeuteriumFocusSetup(), so, &trace, &error)) << error;
  FitOptions o = FitOptionsFor(DeuteriumFocusSetup(), trace, {"L"}, 1);
  o.starts = 1;
  o.runsPerStart = 5;
  int polls = 0;
  o.interrupted = [&polls] {
    ++polls;
    return false;
  };
  ASSERT_EQ(FitCurrentTrace(trace, o).error, "");
  EXPECT_GE(polls, 30);  // the window, its running mean and the rows of the uncertainties
  polls = 0;
  o.interrupted = [&polls] { return ++polls == 12; };  // in the running mean
  const FitResult r = FitCurrentTrace(trace, o);
  EXPECT_TRUE(r.interrupted);
  EXPECT_EQ(polls, 12);
  EXPECT_EQ(r.modelRuns, 0u);
}

TEST(CurrentFit, FreeParametersAndTheirDefaultBounds) {
  PinchParameters setup = DeuteriumFocusSetup();
  setup.ksi2 = 0.6, setup.ksi1 = 0.4, setup.Bz = 0;
  struct Case {
    const char* text;
    double start, lower, upper;
  };
  const Case fine[] = {
      {"L", 110, 55, 220},
      {"P=1:5", 3, 1, 5},
      {"shift", 0.1, -0.15, 0.35},
      {"ksi2", 0.6, 0.3, 1},
      {"t0=-1:1", 0, -1, 1},
      {"Bz=-10:10", 0, -10, 10},
      {"shift=-0.2:0.5", 0.1, -0.2, 0.5},
      {"R0", 0, 0, 50},  // absolute bounds from a start of 0
      {"R0=0:10", 0, 0, 10},
  };
  for (const Case& c : fine) {
    FreeParameter f;
    std::string error;
    ASSERT_TRUE(ParseFreeParameter(c.text, setup, 0.1, 1.0, &f, &error)) << c.text << error;
    EXPECT_DOUBLE_EQ(f.start, c.start) << c.text;
    EXPECT_DOUBLE_EQ(f.lower, c.lower) << c.text;
    EXPECT_DOUBLE_EQ(f.upper, c.upper) << c.text;
  }
  const std::pair<const char*, const char*> refused[] = {
      {"L=200:300", "--free L=200:300: the start 110 nH lies outside the bounds 200 .. 300 nH"},
      {"Bz", "--free Bz: Bz starts at 0, which has no default bounds; give Bz=LO:HI"},
      {"im", "--free im: im holds a whole number and cannot be fitted"},
      {"L=5", "--free L=5: give NAME=LO:HI, the bounds in nH"},
      {"L=300:200", "--free L=300:200: the lower bound must be below the upper one"},
      {"L=-1e308:1e308",
       "--free L=-1e308:1e308: the bounds -1e+308 .. 1e+308 nH lie so far apart that their "
       "width overflows a double"},
      {"shift=-1e308:1e308", "--free shift=-1e308:1e308: the bounds -1e+308 .. 1e+308 us lie"},
      {"Q", "--free Q: no parameter is called Q"},
  };
  FreeParameter large;
  std::string error;
  setup.R0 = 80;
  ASSERT_TRUE(ParseFreeParameter("R0", setup, 0, 1, &large, &error)) << error;
  EXPECT_EQ(large.lower, 0.0);
  EXPECT_EQ(large.upper, 160.0);  // twice a start beyond the range
  EXPECT_EQ(large.Unit(), "mOhm");
  for (const auto& [text, message] : refused) {
    FreeParameter f;
    std::string error;
    EXPECT_FALSE(ParseFreeParameter(text, setup, 0.1, 1.0, &f, &error)) << text;
    EXPECT_EQ(error.substr(0, std::strlen(message)), message);
  }
}

TEST(CurrentFit, MatrixInverseAndStartingPoints) {
  const std::vector<double> a = {4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 2};
  std::vector<double> inverse;
  ASSERT_TRUE(InvertMatrix(a, 3, &inverse));
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      double sum = 0;
      for (size_t k = 0; k < 3; ++k) sum += a[i * 3 + k] * inverse[k * 3 + j];
      EXPECT_NEAR(sum, i == j ? 1 : 0, 1e-14);
    }
  }
  EXPECT_FALSE(InvertMatrix({1, 2, 2, 4}, 2, &inverse));
  double p[3];
  HaltonPoint(1, 3, p);
  EXPECT_EQ(p[0], 0.5);
  EXPECT_DOUBLE_EQ(p[1], 1.0 / 3);
  HaltonPoint(5, 3, p);
  EXPECT_EQ(p[0], 0.625);
  EXPECT_DOUBLE_EQ(p[1], 7.0 / 9);
  EXPECT_DOUBLE_EQ(p[2], 0.04);
}

// The peak, and a dip only where the current rises again after its least value.
TEST(CurrentFit, PeakAndDip) {
  const std::vector<double> t = {0, 1, 2, 3, 4, 5, 6};
  const CurrentFeatures dip = FindCurrentFeatures(t, {0, 5, 9, 7, 4, 6, NAN});
  EXPECT_EQ(dip.peakCurrent, 9);
  EXPECT_EQ(dip.peakTime, 2);
  ASSERT_TRUE(dip.hasDip);
  EXPECT_EQ(dip.dipTime, 4);
  EXPECT_EQ(dip.dipCurrent, 4);
  EXPECT_FALSE(FindCurrentFeatures(t, {0, 5, 9, 7, 4, 3, 2}).hasDip);  // falls to the end
  EXPECT_FALSE(FindCurrentFeatures(t, {0, 1, 2, 3, 4, 5, 6}).hasDip);  // peak at the end
  EXPECT_EQ(RunningMean({3, 6, 0, 3, 9}, 1), (std::vector<double>{4.5, 3, 3, 4, 6}));
}

// The running mean by its definition, a sum over each window.
std::vector<double> RunningMeanByDefinition(const std::vector<double>& values, size_t halfWidth) {
  std::vector<double> mean(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t from = i >= halfWidth ? i - halfWidth : 0;
    const size_t to = std::min(values.size() - 1, i + halfWidth);
    double sum = 0;
    for (size_t k = from; k <= to; ++k) sum += values[k];
    mean[i] = sum / static_cast<double>(to - from + 1);
  }
  return mean;
}

// The sliding sum gives the mean of each window: exactly where the sums are exact
// (whole numbers), and to the rounding of the sums for a noisy current, also after a
// long run of steps; windows wider than the values take them all.
TEST(CurrentFit, RunningMeanIsTheMeanOfEachWindow) {
  std::mt19937_64 engine(3);
  std::vector<double> whole(500), noisy(20000);
  for (double& v : whole) v = static_cast<double>(engine() % 2001) - 1000;
  for (size_t i = 0; i < noisy.size(); ++i)
    noisy[i] = 1.5e5 * std::sin(1e-4 * static_cast<double>(i)) +
               1e3 * (static_cast<double>(engine() % 1000) / 1000 - 0.5);
  for (size_t halfWidth : {0, 1, 6, 100, 499, 500, 5000}) {
    SCOPED_TRACE(halfWidth);
    EXPECT_EQ(RunningMean(whole, halfWidth), RunningMeanByDefinition(whole, halfWidth));
  }
  for (size_t halfWidth : {1, 200}) {
    const std::vector<double> fast = RunningMean(noisy, halfWidth);
    const std::vector<double> slow = RunningMeanByDefinition(noisy, halfWidth);
    for (size_t i = 0; i < noisy.size(); ++i) ASSERT_NEAR(fast[i], slow[i], 1e-9 * 1.5e5) << i;
  }
  EXPECT_EQ(RunningMean({1, 2, 3}, SIZE_MAX), (std::vector<double>{2, 2, 2}));
  EXPECT_TRUE(RunningMean({}, 3).empty());
}

}  // namespace

}  // namespace micropinch

namespace micropinch {
namespace {

// The iron vacuum spark of RecoversTheIronVacuumSpark has two minima in P: a smooth one
// at about 15 torr (RMS 167 A) and the true one at about 12 torr (165.7 A) at the edge
// where the model's pinch comes before the trace's last points. The descent from the
// start alone ends in the false one and says that no other descent confirms it; the
// search in rounds finds the true one. The report lists every descent.
TEST(CurrentFit, FindsTheMinimumThatOneDescentMisses) {
  PinchParameters truth = IronVacuumSparkSetup();
  truth.L = 55;
  truth.P = 12;
  const CurrentTrace trace = NoisyTrace(truth, 0.005, 3);
  PinchParameters start = truth;
  start.L = 38.5;
  start.P = 8.4;
  FitOptions one = FitOptionsFor(start, trace, {"L", "P", "shift"});
  one.starts = 1;
  const FitResult alone = FitCurrentTrace(trace, one);
  ASSERT_EQ(alone.error, "");
  ASSERT_EQ(alone.descents.size(), 1u);
  EXPECT_GT(std::abs(alone.parameters[1].value - 12), 2.0) << alone.parameters[1].value;
  const std::vector<std::string> warnings = FitWarnings(alone);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.front().rfind("only one descent of 1 reached the best minimum, RMS ", 0), 0u)
      << warnings.front();

  const FitResult r = FitCurrentTrace(trace, FitOptionsFor(start, trace, {"L", "P", "shift"}));
  ASSERT_EQ(r.error, "");
  EXPECT_NEAR(r.parameters[1].value, 12, 2 * r.parameters[1].uncertainty);
  ASSERT_GT(r.minima.size(), 1u);  // the false minimum is among them
  // Reached by one descent only, the warning names the next best minimum too.
  const std::vector<std::string> lines = FitWarnings(r);
  const bool warned =
      !lines.empty() && lines.front().find("the next best, RMS ") != std::string::npos;
  EXPECT_EQ(warned, r.minima.front().descents < 2);
  const std::string json = FitReportJson({}, r);
  size_t listed = 0;
  for (size_t at = json.find("\"begin\""); at != std::string::npos;
       at = json.find("\"begin\"", at + 1))
    ++listed;
  EXPECT_EQ(listed, r.descents.size());
  EXPECT_EQ(static_cast<int>(r.descents.size()), r.starts);
  EXPECT_NE(json.find("\"descents_at_best\": " + std::to_string(r.minima.front().descents)),
            std::string::npos);
}

}  // namespace
}  // namespace micropinch
