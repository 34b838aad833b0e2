#include "studies/profile_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>

namespace micropinch {

namespace {

// A measure of two parameters with a known minimum: chi^2 = q(x - x0) with q the inverse
// of a covariance of sigmas sa, sb and correlation c. Profiling a refits b exactly:
// chi^2 rises by 1 at x0 +- sa, whatever c, which the linear sigma of a alone with b held
// (sa sqrt(1 - c^2)) misses.
struct Quadratic {
  double sa, sb, c;
  double ChiSquare(double a, double b) const {
    const double u = a / sa, v = b / sb;
    return (u * u - 2 * c * u * v + v * v) / (1 - c * c);
  }
};

TEST(ProfileLikelihood, QuadraticMeasureGivesTheMarginalSigma) {
  for (const double c : {0.0, 0.9, 0.999}) {
    SCOPED_TRACE(c);
    const Quadratic q{2.0, 5.0, c};
    int calls = 0;
    const HeldRefit refit = [&](size_t held, double value, std::vector<double>& x) {
      ++calls;
      EXPECT_EQ(held, 0u);
      x[1] = c * q.sb / q.sa * value;           // the least chi^2 with a held
      return 7 + 3 * q.ChiSquare(value, x[1]);  // a sum of squares, 3 A^2 a unit of chi^2
    };
    ProfileRequest request;
    request.best = {0, 0};
    request.bestSumOfSquares = 7;
    request.chiSquareUnit = 3;
    request.firstStep = 2 * std::sqrt(1 - c * c) + 0.01;
    request.lower = -100;
    request.upper = 100;
    const ProfileInterval p = ProfileParameter(refit, request);
    ASSERT_TRUE(p.computed);
    EXPECT_NEAR(p.lower, -2, 0.02);
    EXPECT_NEAR(p.upper, 2, 0.02);
    EXPECT_FALSE(p.lowerOpen || p.upperOpen);
    EXPECT_EQ(p.refits, calls);
    EXPECT_LT(calls, 2 * (kProfileSteps + kProfileSecants));
  }
}

// One parameter at its optimum 0, one unit of chi^2 per A^2.
ProfileRequest AtZero(double firstStep, double lower, double upper) {
  ProfileRequest request;
  request.best = {0};
  request.firstStep = firstStep;
  request.lower = lower;
  request.upper = upper;
  return request;
}

// A bound within the interval ends it there, open; an interruption ends the work.
TEST(ProfileLikelihood, StopsAtABoundAndWhenInterrupted) {
  const HeldRefit refit = [](size_t, double value, std::vector<double>&) {
    return value * value;  // sigma 1, one unit of chi^2 per A^2
  };
  const ProfileRequest request = AtZero(0.3, -0.5, 10);
  const ProfileInterval p = ProfileParameter(refit, request);
  EXPECT_TRUE(p.lowerOpen);
  EXPECT_DOUBLE_EQ(p.lower, -0.5);
  EXPECT_NEAR(p.upper, 1, 0.01);
  EXPECT_FALSE(p.upperOpen);
  EXPECT_FALSE(ProfileParameter(refit, request, [] { return true; }).computed);
}

// A refit caught far outside (a model's run stopped inside the window: chi^2 up by ten
// thousand) does not hold the crossing next to the optimum: the bracket is halved while
// its outer end is that far, then the secant finds the sigma.
TEST(ProfileLikelihood, AFarOutsideRefitDoesNotHoldTheCrossingNearTheOptimum) {
  const HeldRefit refit = [](size_t, double value, std::vector<double>&) {
    return value < -1.5 ? 1e4 : value * value;  // sigma 1
  };
  const ProfileRequest request = AtZero(2.3, -10, 10);
  const ProfileInterval p = ProfileParameter(refit, request);
  ASSERT_TRUE(p.computed);
  EXPECT_NEAR(p.lower, -1, 0.01);
  EXPECT_NEAR(p.upper, 1, 0.01);
}

// The two sides apart are the interval whole.
TEST(ProfileLikelihood, TheSidesApartMakeTheInterval) {
  const HeldRefit refit = [](size_t, double value, std::vector<double>&) {
    return value < 0 ? 4 * value * value : value * value;  // sigmas 0.5 below, 1 above
  };
  const ProfileRequest request = AtZero(0.7, -10, 10);
  const ProfileEnd below = ProfileSide(refit, request, -1), above = ProfileSide(refit, request, 1);
  EXPECT_NEAR(below.value, -0.5, 0.005);
  EXPECT_NEAR(above.value, 1, 0.01);
  const ProfileInterval whole = ProfileParameter(refit, request);
  const ProfileInterval joined = JoinProfileEnds(below, above);
  EXPECT_EQ(whole.lower, joined.lower);
  EXPECT_EQ(whole.upper, joined.upper);
  EXPECT_EQ(whole.refits, below.refits + above.refits);
  EXPECT_FALSE(JoinProfileEnds(ProfileEnd{}, above).computed);
}

}  // namespace

}  // namespace micropinch
