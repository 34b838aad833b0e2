#include "studies/model_current.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "model/pinch_state.h"
#include "studies/setup_outcome.h"

namespace micropinch {

namespace {

const std::atomic<bool> kGoOn{false};

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The recorded run is the scan's run of the same setup, and the current between two
// steps lies on the line through them.
TEST(ModelCurrent, EveryStepOfTheBatchRun) {
  for (PinchParameters setup : {DeuteriumFocusSetup(), IronVacuumSparkSetup()}) {
    setup.t0 = 0.1e-6;
    ModelCurrent m;
    ASSERT_TRUE(m.Run(setup));
    const SetupOutcome o = RunSetup(setup, kGoOn);
    EXPECT_EQ(m.stopCode(), o.stopCode);
    EXPECT_EQ(m.stopReason(), o.stopReason);
    EXPECT_EQ(m.endTime(), o.finalTime);
    double peak = 0;
    for (double c : m.currents()) peak = std::max(peak, c);
    EXPECT_EQ(peak, o.peakCurrent);
    const auto t = m.times();
    const auto c = m.currents();
    EXPECT_EQ(t.front(), setup.t0);
    for (size_t k = 0; k + 1 < t.size(); k += 7) {
      EXPECT_EQ(m.At(t[k + 1]), c[k + 1]);
      const double mid = 0.5 * (t[k] + t[k + 1]);
      EXPECT_NEAR(m.At(mid), 0.5 * (c[k] + c[k + 1]), 1e-9 * std::abs(c[k]) + 1e-9);
    }
    // Before the start the undamped circuit's current, which meets the run's at t0; before
    // the switch nothing; after a stop other than CUR < 0 no current at all.
    PinchState s;
    DeriveMixtureAndCircuit(setup, s);
    EXPECT_DOUBLE_EQ(m.At(0.5 * setup.t0), s.currentMax * std::sin(0.5 * setup.t0 * s.omega));
    EXPECT_NEAR(m.At(setup.t0 * (1 - 1e-12)), c[0], 1e-6 * std::abs(c[0]));
    EXPECT_EQ(m.At(-1e-9), 0);
    ASSERT_NE(m.stopCode(), 1);
    EXPECT_TRUE(std::isnan(m.At(m.endTime() * 1.01)));
    // Sample walks to the same values as At.
    std::vector<double> times, out(40);
    for (int i = 0; i < 40; ++i) times.push_back(-0.05e-6 + i * (m.endTime() * 1.1) / 40);
    m.Sample(times, 0.02e-6, out);
    for (int i = 0; i < 40; ++i) {
      const double want = m.At(times[static_cast<size_t>(i)] - 0.02e-6);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(out[static_cast<size_t>(i)]));
      } else {
        EXPECT_EQ(out[static_cast<size_t>(i)], want) << i;
      }
    }
  }
}

// A run that ends with CUR < 0: the current is 0 after it, and the last step's current
// is the small negative one that stopped the run.
// With the bank's resistance the circuit before t0 is the damped one, which the run
// starts from: the current meets the run's first point at t0, and lies below the
// loss-free bank's before it.
TEST(ModelCurrent, ADampedBankBeforeT0MeetsTheRun) {
  PinchParameters setup = DeuteriumFocusSetup();
  setup.t0 = 1.5e-6;
  ModelCurrent lossFree;
  ASSERT_TRUE(lossFree.Run(setup));
  setup.R0 = 8;
  ModelCurrent damped;
  ASSERT_TRUE(damped.Run(setup));
  const double t0 = setup.t0;
  EXPECT_EQ(damped.times()[0], t0);
  EXPECT_NEAR(damped.At(t0 * (1 - 1e-12)), damped.currents()[0], 1e-6 * damped.currents()[0]);
  EXPECT_LT(damped.currents()[0], 0.97 * lossFree.currents()[0]);
  for (double share : {0.2, 0.5, 0.9}) {
    EXPECT_LT(damped.At(share * t0), lossFree.At(share * t0)) << share;
    EXPECT_GT(damped.At(share * t0), 0.9 * lossFree.At(share * t0)) << share;
  }
  EXPECT_EQ(damped.At(-1e-9), 0.0);
}

// Sample gives At's value at every time, and any stretch of the times the values it has
// within the whole (a long trace is sampled in parts side by side): times before the
// switch, before t0, on and between the steps, on the last step and after the stop, for
// a loss-free and a damped bank, a run that stops on "CUR < 0" (0 after it) and one
// that does not (NaN after it), the shift moving them all.
TEST(ModelCurrent, SampledInPartsAsAtEveryTime) {
  struct Case {
    const char* name;
    double R0, P;
  };
  for (const Case& c : {Case{"loss-free", 0, 3}, Case{"damped", 8, 3}, Case{"CUR < 0", 0, 100}}) {
    SCOPED_TRACE(c.name);
    PinchParameters setup = DeuteriumFocusSetup();
    setup.t0 = 1.5e-6;
    setup.R0 = c.R0;
    setup.P = c.P;
    if (c.P > 10) setup.R = setup.Rdist = 10;
    ModelCurrent model;
    ASSERT_TRUE(model.Run(setup));
    const std::span<const double> steps = model.times();
    const double shift = 0.2e-6;
    std::vector<double> times;
    for (int k = 0; k < 400; ++k) times.push_back(-0.5e-6 + k * 0.75e-9 + shift);  // before t0
    for (size_t k = 0; k + 1 < steps.size(); k += 7) {
      times.push_back(steps[k] + shift);  // on a step
      times.push_back(0.5 * (steps[k] + steps[k + 1]) + shift);
    }
    times.push_back(steps.back() + shift);
    for (int k = 1; k <= 5; ++k) times.push_back(model.endTime() + k * 1e-8 + shift);
    std::vector<double> whole(times.size()), parts(times.size());
    model.Sample(times, shift, whole);
    for (size_t i = 0; i < times.size(); ++i) {
      const double at = model.At(times[i] - shift);
      ASSERT_TRUE(SameBits(whole[i], at)) << i << ": " << whole[i] << " against " << at;
    }
    for (const size_t split :
         {size_t{1}, size_t{399}, size_t{401}, times.size() / 2, times.size() - 3}) {
      SCOPED_TRACE(split);
      const std::span<const double> all(times);
      const std::span<double> out(parts);
      model.Sample(all.subspan(0, split), shift, out.subspan(0, split));
      model.Sample(all.subspan(split), shift, out.subspan(split));
      for (size_t i = 0; i < times.size(); ++i) ASSERT_TRUE(SameBits(parts[i], whole[i])) << i;
    }
    EXPECT_EQ(whole.front(), 0.0);
    if (c.P > 10) {
      ASSERT_EQ(model.stopCode(), 1);
      EXPECT_EQ(whole.back(), 0.0);
    } else {
      EXPECT_TRUE(std::isnan(whole.back()));
    }
  }
}

TEST(ModelCurrent, ZeroAfterTheCurrentTurnsNegative) {
  PinchParameters setup = DeuteriumFocusSetup();
  setup.P = 100;  // a wide, heavy column that does not pinch within the half period
  setup.R = 10;
  setup.Rdist = 10;
  ModelCurrent m;
  ASSERT_TRUE(m.Run(setup));
  ASSERT_EQ(m.stopCode(), 1) << m.stopReason();
  EXPECT_LT(m.currents().back(), 0);
  EXPECT_EQ(m.At(m.endTime() * 1.5), 0);
}

TEST(ModelCurrent, ARefusedSetupHasNoCurrent) {
  PinchParameters setup = DeuteriumFocusSetup();
  setup.L = 0;
  ModelCurrent m;
  std::string refusal;
  EXPECT_FALSE(m.Run(setup, &refusal));
  EXPECT_EQ(refusal.substr(0, 4), "L = ");
  EXPECT_TRUE(std::isnan(m.At(1e-7)));
  // The buffers are reused: a good run after a refused one is whole.
  EXPECT_TRUE(m.Run(DeuteriumFocusSetup()));
  EXPECT_EQ(m.times().front(), 0);
}

// The run's first row is the one the checks of a batch run try, made once: a setup that
// fails there (in its first step or a later one) is refused with the reasons that
// ValidateParameters gives, and one that fails before it as well.
TEST(ModelCurrent, RefusesAsTheBatchRunsChecksDo) {
  const struct {
    const char* name;
    void (*change)(PinchParameters&);
  } cases[] = {
      {"an inductance of 0", [](PinchParameters& p) { p.L = 0; }},
      {"the first step: a gap too small for the numbers", [](PinchParameters& p) { p.H = 5e-324; }},
      {"the first step: the axial field", [](PinchParameters& p) { p.Bz = 1e6; }},
      {"the first step: a gas lighter than hydrogen",
       [](PinchParameters& p) { p.A1 = 1e-5, p.t0 = 1.5e-6; }},
      {"a later step of the first row", [](PinchParameters& p) { p.C = 1e-300; }},
      {"a later step of a longer first row", [](PinchParameters& p) { p.C = 1e-300, p.im = 50; }},
  };
  for (const auto& c : cases) {
    PinchParameters setup = DeuteriumFocusSetup();
    c.change(setup);
    std::string expected;
    for (const ParameterProblem& p : ValidateParameters(setup)) {
      expected += (expected.empty() ? "" : "; ") + p.message;
    }
    ASSERT_NE(expected, "") << c.name;
    ModelCurrent m;
    std::string refusal;
    EXPECT_FALSE(m.Run(setup, &refusal)) << c.name;
    EXPECT_EQ(refusal, expected) << c.name;
    EXPECT_FALSE(m.ran()) << c.name;
    EXPECT_EQ(m.times().size(), 0u) << c.name;
    EXPECT_TRUE(std::isnan(m.At(1e-7))) << c.name;
  }
}

}  // namespace

}  // namespace micropinch
