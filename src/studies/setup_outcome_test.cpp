#include "studies/setup_outcome.h"

#include <gtest/gtest.h>

#include "model/example_setups.h"
#include "studies/model_current.h"
#include "studies/step_error.h"

namespace micropinch {
namespace {

// The run with a divided step: a divisor of 1 is the program's run in every field; a
// divisor of 10 is the run ModelCurrent makes with it (the same last step), and lands
// near the program's run but not on it.
TEST(SetupOutcome, TheDividedStep) {
  const std::atomic<bool> never{false};
  for (const PinchParameters& setup : {DeuteriumFocusSetup(), IronVacuumSparkSetup()}) {
    const SetupOutcome program = RunSetup(setup, never);
    const SetupOutcome one = RunSetup(setup, never, 1);
    EXPECT_EQ(one.stopCode, program.stopCode);
    EXPECT_EQ(one.rows, program.rows);
    EXPECT_EQ(one.finalTime, program.finalTime);
    EXPECT_EQ(one.minRadius, program.minRadius);
    EXPECT_EQ(one.maxTemperature, program.maxTemperature);
    EXPECT_EQ(one.radEnergy1, program.radEnergy1);
    const SetupOutcome finer = RunSetup(setup, never, kStepErrorDivisor);
    ModelCurrent model;
    ASSERT_TRUE(model.Run(setup, kStepErrorDivisor, nullptr));
    EXPECT_EQ(finer.finalTime, model.endTime());
    EXPECT_EQ(finer.stopCode, model.stopCode());
    EXPECT_NE(finer.minRadius, program.minRadius);
    EXPECT_NEAR(finer.minRadius, program.minRadius, 0.2 * program.minRadius);
    EXPECT_NEAR(finer.peakCurrent, program.peakCurrent, 0.01 * program.peakCurrent);
  }
}

}  // namespace
}  // namespace micropinch
