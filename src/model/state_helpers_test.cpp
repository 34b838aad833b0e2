/*
 * Checks the shared plasma formulas on hand-set states with simple values, so each expected result
 * can be worked out by hand; each test fills just the state fields its formula reads.
 */
#include "model/state_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace micropinch {

namespace {

constexpr double kPi = 3.141592653589793;

TEST(GasDensity, FallsByOneOverEAtRdist) {
  PinchParameters params;
  params.Rdist = 0.5;
  PinchState state;
  state.axisDensity = 2.0;
  EXPECT_DOUBLE_EQ(GasDensity(params, state, 0.0), 2.0);
  EXPECT_DOUBLE_EQ(GasDensity(params, state, 0.5), 2.0 * std::exp(-1.0));
  EXPECT_DOUBLE_EQ(GasDensity(params, state, 1.0), 2.0 * std::exp(-2.0));
}

TEST(GasDensity, IsUniformForAVeryLargeRdist) {
  PinchParameters params;
  params.Rdist = 1e30;
  PinchState state;
  state.axisDensity = 3.0;
  // 1/1e30 is far below the resolution of a double near 1, so the exponential rounds to exactly 1
  // and exact equality can be required.
  EXPECT_EQ(GasDensity(params, state, 1.0), 3.0);
  EXPECT_EQ(GasDensity(params, state, 100.0), 3.0);
}

TEST(ShellArea, IsTheAnnulusOrTheDiscAndNeverNegative) {
  PinchState state;
  state.radius = 2.0;
  state.shellRadius = 1.0;
  EXPECT_DOUBLE_EQ(ShellArea(state), 3.0 * kPi);
  state.shellRadius = 0.0;
  EXPECT_DOUBLE_EQ(ShellArea(state), 4.0 * kPi);
  state.radius = 1.0;
  state.shellRadius = 2.0;  // inner edge outside: the magnitude is taken
  EXPECT_DOUBLE_EQ(ShellArea(state), 3.0 * kPi);
}

TEST(MixtureAverage, WeighsByTheAtomFractions) {
  PinchState state;
  state.atomFraction1 = 0.25;
  state.atomFraction2 = 0.75;
  EXPECT_DOUBLE_EQ(MixtureAverage(state, 1.0, 26.0), 0.25 + 19.5);
  // Each charge is squared before weighting: 0.25 + 507 = 507.25, whereas squaring the mean 19.75
  // would give about 390.
  EXPECT_DOUBLE_EQ(MixtureSquareAverage(state, 1.0, 26.0), 0.25 + 0.75 * 676.0);
  state.atomFraction1 = 1.0;
  state.atomFraction2 = 0.0;
  EXPECT_EQ(MixtureAverage(state, 0.9, 1e6), 0.9);
}

}  // namespace

}  // namespace micropinch
