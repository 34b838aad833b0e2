#include "studies/shot_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "model/example_setups.h"
#include "params/parameter_items.h"
#include "studies/synthetic_trace.h"

namespace micropinch {

namespace {

// Shots of the deuterium focus with a common L of 100 nH and their own P and trigger,
// 1 % noise each (its own seed).
struct Shot {
  double P, shiftUs;
  uint64_t seed;
};

CurrentTrace Synthetic(const PinchParameters& truth, const Shot& shot) {
  SyntheticTraceOptions o;
  o.shiftUs = shot.shiftUs;
  o.noise = 0.01;
  o.seed = shot.seed;
  PinchParameters setup = truth;
  setup.P = shot.P;
  CurrentTrace trace;
  std::string error;
  EXPECT_TRUE(MakeSyntheticTrace(setup, o, &trace, &error)) << error;
  return trace;
}

FitOptions ShotOptions(const PinchParameters& start, const CurrentTrace& trace,
                       const std::vector<std::string>& free) {
  FitOptions o;
  o.setup = start;
  FreeContext context;
  context.traceSpan = (trace.times.back() - trace.times.front()) * 1e6;
  for (double c : trace.currents) context.largestCurrent = std::max(context.largestCurrent, c);
  for (const std::string& text : free) {
    FreeParameter f;
    std::string error;
    EXPECT_TRUE(ParseFreeParameter(text, start, context, &f, &error)) << error;
    o.free.push_back(f);
  }
  return o;
}

struct Fixture {
  std::vector<CurrentTrace> traces;
  ShotSetOptions options;
};

// The shots, each started from L 120 nH and its P 20 % low.
Fixture MakeShots(const std::vector<Shot>& shots, const std::vector<std::string>& free,
                  const std::vector<std::string>& shared, int jobs = 4) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  Fixture f;
  f.traces.reserve(shots.size());
  for (const Shot& shot : shots) f.traces.push_back(Synthetic(truth, shot));
  for (size_t s = 0; s < shots.size(); ++s) {
    PinchParameters start = truth;
    start.L = 120;
    start.P = shots[s].P * 0.8;
    ShotSetShot one;
    one.name = "shot" + std::to_string(s + 1) + ".csv";
    one.trace = &f.traces[s];
    one.options = ShotOptions(start, f.traces[s], free);
    // The window ends before the run's stop, as a fit of a measured shot's would.
    one.options.windowTo = f.traces[s].times.back() * 1e6 * 0.97;
    f.options.shots.push_back(std::move(one));
  }
  f.options.shared = shared;
  f.options.jobs = jobs;
  return f;
}

const std::vector<Shot> kFourShots = {
    {2.6, 0.05, 11}, {3.0, 0.02, 12}, {3.5, 0.08, 13}, {4.1, 0.04, 14}};

const FittedParameter& Named(const FitResult& r, const std::string& name) {
  for (const FittedParameter& p : r.parameters)
    if (p.free.name == name) return p;
  ADD_FAILURE() << name << " is not among the parameters";
  return r.parameters.front();
}

// The shared L and each shot's P lie within twice their sigmas of the truth; the shared
// L is known better than any one shot's L alone, and the joint fit is no worse a fit of
// each shot than its own by more than the one parameter it gave up.
TEST(ShotSet, RecoversTheSharedAndEachShotsOwn) {
  Fixture f = MakeShots(kFourShots, {"L", "P", "shift"}, {"L"});
  const ShotSetResult r = FitShotSet(f.options);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.shared.size(), 1u);
  const FittedParameter& L = r.shared[0];
  ASSERT_TRUE(std::isfinite(L.uncertainty));
  EXPECT_LE(std::abs(L.value - 100), 2 * L.uncertainty) << L.value << " +- " << L.uncertainty;
  ASSERT_EQ(r.shots.size(), kFourShots.size());
  for (size_t s = 0; s < kFourShots.size(); ++s) {
    SCOPED_TRACE(s);
    const ShotFit& shot = r.shots[s];
    const FittedParameter& P = Named(shot.joint, "P");
    ASSERT_TRUE(std::isfinite(P.uncertainty));
    EXPECT_LE(std::abs(P.value - kFourShots[s].P), 2 * P.uncertainty);
    EXPECT_EQ(Named(shot.joint, "L").value, L.value);
    const double aloneL = Named(shot.alone, "L").uncertainty;
    EXPECT_LT(L.uncertainty, aloneL);
    EXPECT_TRUE(shot.joint.reached);
    EXPECT_NEAR(shot.joint.rms, shot.alone.rms, 0.01 * shot.alone.rms);
    EXPECT_EQ(shot.weightSource, "residuals");
    EXPECT_EQ(shot.weight, shot.alone.errorBars.noise);
  }
  // 1 shared + 4 x (P, shift) parameters; a chi-square of about one per point.
  EXPECT_EQ(r.parameters.size(), 9u);
  EXPECT_EQ(r.covariance.size(), 81u);
  EXPECT_LE(r.chiSquare, r.startChiSquare);
  const double perPoint = r.chiSquare / static_cast<double>(r.points);
  EXPECT_NEAR(perPoint, 1, 0.05);
  // A Jacobian column of one shot's own parameter runs that shot alone: the joint descent
  // costs far fewer runs than an evaluation of every shot for every column would.
  EXPECT_LT(r.jointRuns, r.descentEvaluations * kFourShots.size() / 2);
}

// One shot and nothing shared is the single fit again: the same residuals (the
// comparison's gain, the pinch's row) and the same uncertainties.
TEST(ShotSet, OneShotAloneIsTheSingleFit) {
  Fixture f = MakeShots({{3.3, 0.05, 1}}, {"L", "P", "shift", "gain"}, {});
  f.options.shots[0].options.pinch = PinchTiming::kGiven;
  f.options.shots[0].options.pinchUs = f.traces[0].times.back() * 1e6 * 0.995;
  const ShotSetResult r = FitShotSet(f.options);
  ASSERT_EQ(r.error, "");
  const FitResult& alone = r.shots[0].alone;
  const FitResult& joint = r.shots[0].joint;
  ASSERT_TRUE(alone.pinch.used);
  EXPECT_TRUE(joint.pinch.used);
  EXPECT_NEAR(joint.rms, alone.rms, 1e-6 * alone.rms);
  ASSERT_EQ(joint.parameters.size(), alone.parameters.size());
  for (size_t j = 0; j < alone.parameters.size(); ++j) {
    SCOPED_TRACE(alone.parameters[j].free.name);
    const double sigma = alone.parameters[j].uncertainty;
    ASSERT_TRUE(std::isfinite(sigma));
    EXPECT_NEAR(joint.parameters[j].value, alone.parameters[j].value, 0.1 * sigma);
    EXPECT_NEAR(joint.parameters[j].uncertainty, sigma, 0.02 * sigma);
  }
  EXPECT_EQ(joint.stopCode, alone.stopCode);
  EXPECT_EQ(joint.pointsAfterEnd, alone.pointsAfterEnd);
}

TEST(ShotSet, TheSameForAnyNumberOfJobs) {
  const std::vector<Shot> shots(kFourShots.begin(), kFourShots.begin() + 3);
  Fixture one = MakeShots(shots, {"L", "P", "shift"}, {"L"}, 1);
  Fixture eight = MakeShots(shots, {"L", "P", "shift"}, {"L"}, 8);
  const ShotSetResult a = FitShotSet(one.options), b = FitShotSet(eight.options);
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(b.error, "");
  ASSERT_EQ(a.parameters.size(), b.parameters.size());
  for (size_t j = 0; j < a.parameters.size(); ++j) {
    EXPECT_EQ(a.parameters[j].value, b.parameters[j].value) << j;
    EXPECT_EQ(a.parameters[j].uncertainty, b.parameters[j].uncertainty) << j;
  }
  EXPECT_EQ(a.chiSquare, b.chiSquare);
  EXPECT_EQ(a.descentEvaluations, b.descentEvaluations);
  EXPECT_EQ(a.aloneRuns, b.aloneRuns);
  EXPECT_EQ(a.jointRuns, b.jointRuns);
}

// A noisy shot weighs by its noise: with one shot ten times as noisy, the shared L stays
// within twice its sigma, and that shot's weight is its own noise.
TEST(ShotSet, ANoisyShotWeighsByItsNoise) {
  Fixture f = MakeShots(kFourShots, {"L", "P", "shift"}, {"L"});
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  truth.P = kFourShots[3].P;
  SyntheticTraceOptions o;
  o.shiftUs = kFourShots[3].shiftUs;
  o.noise = 0.1;
  o.seed = 99;
  std::string error;
  ASSERT_TRUE(MakeSyntheticTrace(truth, o, &f.traces[3], &error)) << error;
  const ShotSetResult r = FitShotSet(f.options);
  ASSERT_EQ(r.error, "");
  EXPECT_GT(r.shots[3].weight, 5 * r.shots[0].weight);
  EXPECT_LE(std::abs(r.shared[0].value - 100), 2 * r.shared[0].uncertainty);
  EXPECT_NEAR(r.chiSquare / static_cast<double>(r.points), 1, 0.05);
}

// Short-circuit shots of one bank (the shorted bank's damped sine, no plasma) with L
// shared and R0 each shot's own: L and each R0 within twice their sigmas, L's below one
// shot's alone.
TEST(ShotSet, ShortCircuitShots) {
  PinchParameters bank = DeuteriumFocusSetup();
  bank.L = 110;
  std::vector<CurrentTrace> traces(3);
  ShotSetOptions options;
  options.shared = {"L"};
  options.jobs = 3;
  const double r0[] = {5, 7, 9};
  for (size_t s = 0; s < traces.size(); ++s) {
    PinchParameters truth = bank;
    std::string error;
    ASSERT_TRUE(StoreItem(truth, kExtensionItems[0].item, r0[s], &error)) << error;
    SyntheticTraceOptions o;
    o.shortCircuit = true;
    o.noise = 0.01;
    o.seed = s + 1;
    ASSERT_TRUE(MakeSyntheticTrace(truth, o, &traces[s], &error)) << error;
    ShotSetShot shot;
    shot.trace = &traces[s];
    shot.options = ShotOptions(bank, traces[s], {"L=80:160", "R0"});
    shot.options.shortCircuit = true;
    options.shots.push_back(shot);
  }
  const ShotSetResult r = FitShotSet(options);
  ASSERT_EQ(r.error, "");
  const FittedParameter& L = r.shared[0];
  EXPECT_LE(std::abs(L.value - 110), 2 * L.uncertainty) << L.value << " +- " << L.uncertainty;
  for (size_t s = 0; s < traces.size(); ++s) {
    SCOPED_TRACE(s);
    const FittedParameter& R0 = Named(r.shots[s].joint, "R0");
    EXPECT_LE(std::abs(R0.value - r0[s]), 2 * R0.uncertainty) << R0.value;
    EXPECT_LT(L.uncertainty, Named(r.shots[s].alone, "L").uncertainty);
    EXPECT_TRUE(r.shots[s].joint.shortCircuit);
    EXPECT_EQ(r.shots[s].joint.stopCode, 0);
    EXPECT_TRUE(r.shots[s].joint.reached);
  }
}

// An interruption is asked for on the calling thread alone, and ends the fit.
TEST(ShotSet, AsksForAnInterruptionOnTheCallingThread) {
  Fixture f = MakeShots(kFourShots, {"L", "P", "shift"}, {"L"}, 4);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> calls{0}, elsewhere{0};
  f.options.interrupted = [&] {
    if (std::this_thread::get_id() != caller) ++elsewhere;
    return ++calls > 0;
  };
  const ShotSetResult r = FitShotSet(f.options);
  EXPECT_TRUE(r.interrupted);
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_TRUE(r.shots.empty());
}

TEST(ShotSet, OptionsItRefuses) {
  struct Case {
    std::vector<std::string> free, shared;
    bool shortCircuit;
    const char* error;
  } cases[] = {
      {{"L", "P"}, {"L", "L"}, false, "--shared L is given twice"},
      {{"P"}, {"L"}, false, "--shared L is not free in shot1.csv"},
      {{"L", "P"}, {"L"}, true, "short-circuit shots are fitted together with short-circuit"},
  };
  for (const Case& c : cases) {
    Fixture f = MakeShots({{3.3, 0.05, 1}, {3.0, 0.05, 2}}, c.free, c.shared);
    f.options.shots[1].options.shortCircuit = c.shortCircuit;  // one of each
    const ShotSetResult r = FitShotSet(f.options);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_TRUE(r.shots.empty());
  }
}

TEST(ShotSet, Median) {
  EXPECT_EQ(Median({3, 1, 2}), 2);
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(Median({7}), 7);
  EXPECT_TRUE(std::isnan(Median({})));
}

}  // namespace

}  // namespace micropinch
