// The finer step of StepOptions: a divisor of 1 is the program's step bit for bit over
// whole runs, and finer steps converge as a first-order step does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/step_interval.h"
#include "model/time_step.h"

namespace micropinch {

namespace {

PinchState Started(const PinchParameters& p) {
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(p, s);
  InitializeState(p, s);
  return s;
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every step of a whole run through both entries, compared field by field as it goes.
TEST(StepOptions, ADivisorOfOneIsTheProgramsStepBitForBit) {
  for (const PinchParameters& p : {DeuteriumFocusSetup(), IronVacuumSparkSetup()}) {
    PinchState a = Started(p), b = Started(p);
    const StepOptions one = StepOptions::Divided(1);
    long steps = 0;
    for (; steps < 200000 && a.stopCode == 0; ++steps) {
      const StepStatus sa = AdvanceStep(p, a);
      const StepStatus sb = AdvanceStep(p, b, one);
      ASSERT_EQ(sa.ok(), sb.ok());
      if (!sa.ok()) break;
      a.stopCode = StopCondition(a);
      SwitchStageAfterStep(a);
      SwitchStageAfterStep(b);
      ASSERT_TRUE(SameBits(a.timeStep, b.timeStep)) << "step " << steps;
      ASSERT_TRUE(SameBits(a.current, b.current)) << "step " << steps;
      ASSERT_TRUE(SameBits(a.radius, b.radius)) << "step " << steps;
      ASSERT_TRUE(SameBits(a.temperature, b.temperature)) << "step " << steps;
      ASSERT_TRUE(SameBits(a.energy, b.energy)) << "step " << steps;
      ASSERT_TRUE(SameBits(a.neTau1, b.neTau1)) << "step " << steps;
    }
    EXPECT_NE(a.stopCode, 0) << "the run did not reach its stop";
    EXPECT_GT(steps, 100);
  }
}

// The current at a time, by a run to that time with every step divided.
double CurrentAt(const PinchParameters& p, int divisor, double time) {
  PinchState s = Started(p);
  const StepOptions o = StepOptions::Divided(divisor);
  s.timeStep = s.timeStep / o.divisor;
  double before = s.current, beforeTime = s.time;
  while (s.time < time) {
    before = s.current;
    beforeTime = s.time;
    EXPECT_TRUE(AdvanceStep(p, s, o).ok());
    SwitchStageAfterStep(s);
  }
  return before + (s.current - before) * ((time - beforeTime) / (s.time - beforeTime));
}

// The change from the program's step to a finer one is that step's error times
// (1 - 1/divisor) for a first-order step: the change to 4 times finer steps is 3/4 of
// the change to 64 times finer ones, within a tenth. A divisor that only cut the
// lengths the rates allow but kept the step's growth would leave the early steps as they
// were and change far less.
TEST(StepOptions, FinerStepsConvergeAsAFirstOrderStep) {
  const PinchParameters p = DeuteriumFocusSetup();
  const double t = p.t0 + 0.08e-6;  // in the compression, before the pinch
  const double coarse = CurrentAt(p, 1, t);
  const double d4 = CurrentAt(p, 4, t) - coarse;
  const double d64 = CurrentAt(p, 64, t) - coarse;
  ASSERT_GT(std::abs(d64), 1e-6 * std::abs(coarse)) << "no error to judge";
  EXPECT_NEAR(d4 / d64, (1 - 1 / 4.0) / (1 - 1 / 64.0), 0.1);
}

}  // namespace

}  // namespace micropinch
