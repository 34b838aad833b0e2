#include "model/state_helpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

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

// The shell front's speed is -cs * sqrt(ni / frontDensity) * keep bit for bit, for
// every cs, ni and frontDensity, in the column stage (keep 0) as in the shell stage;
// among them a cs and a root so large that their product overflows (NaN times 0).
TEST(ShellFrontSpeed, IsTheFormulasDoubleBitForBit) {
  const double values[] = {0.0,   -0.0,    1e-300, 1e-20,   0.3,    1.0,      7.5,       1e20,
                           1e300, DBL_MAX, -2.0,   DBL_MIN, 1e-310, INFINITY, -INFINITY, NAN};
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  for (double keep : {0.0, -0.0, 1.0}) {
    for (double cs : values) {
      for (double ni : values) {
        for (double front : values) {
          const double exact = -cs * std::sqrt(ni / front) * keep;
          const double speed = ShellFrontSpeed(cs, ni, front, keep);
          // A NaN's sign and payload come from the operand order that the compiler
          // chooses for a product of two NaNs, here as in the step: NaN is NaN.
          if (std::isnan(exact)) {
            EXPECT_TRUE(std::isnan(speed));
            continue;
          }
          EXPECT_EQ(bits(speed), bits(exact))
              << "cs " << cs << ", ni " << ni << ", front density " << front << ", keep " << keep;
        }
      }
    }
  }
}

}  // namespace

}  // namespace micropinch
