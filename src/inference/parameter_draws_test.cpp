#include "inference/parameter_draws.h"

#include <gtest/gtest.h>

#include <cmath>

#include "params/parameter_items.h"

namespace micropinch {
namespace {

FittedParameter Parameter(const char* name, double value, double sigma, double lower,
                          double upper) {
  FittedParameter p;
  p.free.name = name;
  p.free.item = FindParameterItem(name);
  p.free.lower = lower;
  p.free.upper = upper;
  p.value = value;
  p.uncertainty = sigma;
  return p;
}

// A fit of L and P with the sigmas and the correlation given, no profiles.
FitResult TwoParameters(double sigmaL, double sigmaP, double rho) {
  FitResult r;
  r.parameters = {Parameter("L", 100, sigmaL, 50, 200), Parameter("P", 3, sigmaP, 1.5, 6)};
  r.covariance = {sigmaL * sigmaL, rho * sigmaL * sigmaP, rho * sigmaL * sigmaP, sigmaP * sigmaP};
  r.profiles.assign(2, ProfileInterval{});
  return r;
}

struct Moments {
  double mean[2] = {}, sd[2] = {}, rho = 0;
};

Moments Sample(const DrawPlan& plan, int n) {
  double s[2] = {}, ss[2] = {}, sab = 0;
  double x[2];
  for (int i = 0; i < n; ++i) {
    DrawParameters(plan, 3, static_cast<uint64_t>(i), x);
    for (int j = 0; j < 2; ++j) s[j] += x[j], ss[j] += x[j] * x[j];
    sab += x[0] * x[1];
  }
  Moments m;
  for (int j = 0; j < 2; ++j) {
    m.mean[j] = s[j] / n;
    m.sd[j] = std::sqrt(ss[j] / n - m.mean[j] * m.mean[j]);
  }
  m.rho = (sab / n - m.mean[0] * m.mean[1]) / (m.sd[0] * m.sd[1]);
  return m;
}

// The draws of a covariance have its means, sigmas and correlation (within a few
// standard errors of 40000 draws), for a table of correlations up to 0.995.
TEST(ParameterDraws, HaveTheCovariancesMoments) {
  for (double rho : {0.0, 0.6, -0.9, 0.995}) {
    SCOPED_TRACE(rho);
    const DrawPlan plan = MakeDrawPlan(TwoParameters(2, 0.1, rho));
    ASSERT_EQ(plan.marginal[0], Marginal::kNormal);
    ASSERT_EQ(plan.marginal[1], Marginal::kNormal);  // no profile: the covariance tells
    const Moments m = Sample(plan, 40000);
    EXPECT_NEAR(m.mean[0], 100, 0.05);
    EXPECT_NEAR(m.mean[1], 3, 0.0025);
    EXPECT_NEAR(m.sd[0], 2, 0.04);
    EXPECT_NEAR(m.sd[1], 0.1, 0.002);
    EXPECT_NEAR(m.rho, rho, 0.015);
  }
}

// A correlation beyond 0.99 with a profile: each parameter's marginal follows its
// profile's halves, 15.9 % of the draws below the lower end and 15.9 % above the upper,
// half on either side of the fitted value, while the correlation stays.
TEST(ParameterDraws, FollowTheProfilesHalves) {
  FitResult r = TwoParameters(2, 0.1, 0.995);
  r.profiles[0] = {true, 97, 101, false, false, 10};  // lower half 3, upper 1
  r.profiles[1] = {true, 2.95, 3.2, false, false, 10};
  const DrawPlan plan = MakeDrawPlan(r);
  ASSERT_EQ(plan.marginal[0], Marginal::kProfile);
  ASSERT_EQ(plan.marginal[1], Marginal::kProfile);
  EXPECT_EQ(plan.below[0], 3);
  EXPECT_EQ(plan.above[0], 1);
  const int n = 40000;
  int below = 0, above = 0, under = 0, bothHigh = 0;
  double x[2];
  for (int i = 0; i < n; ++i) {
    DrawParameters(plan, 1, static_cast<uint64_t>(i), x);
    if (x[0] < 97) ++below;
    if (x[0] > 101) ++above;
    if (x[0] < 100) ++under;
    if ((x[0] > 100) == (x[1] > 3)) ++bothHigh;
  }
  const double se = std::sqrt(0.16 * 0.84 / n);
  EXPECT_NEAR(below / double(n), 0.1587, 5 * se);
  EXPECT_NEAR(above / double(n), 0.1587, 5 * se);
  EXPECT_NEAR(under / double(n), 0.5, 5 * 0.5 / std::sqrt(double(n)));
  EXPECT_GT(bothHigh / double(n), 0.9);  // the correlation of 0.995 kept
}

// A parameter without a sigma: held at its value with no profile, uniform over its
// bounds when its profile reaches both bounds, the profile's halves (uncorrelated) when
// it ends inside. Adding it changes no draw of the others: each has numbers of its own.
TEST(ParameterDraws, AParameterWithoutASigma) {
  const FitResult two = TwoParameters(2, 0.1, 0.6);
  FitResult three = two;
  three.parameters.push_back(
      Parameter("T2up", 5000, std::numeric_limits<double>::quiet_NaN(), 2500, 10000));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  three.covariance = {4, 0.12, nan, 0.12, 0.01, nan, nan, nan, nan};
  three.profiles.assign(3, ProfileInterval{});
  struct Case {
    ProfileInterval profile;
    Marginal marginal;
  };
  const Case cases[] = {
      {ProfileInterval{}, Marginal::kHeld},
      {ProfileInterval{true, 2500, 10000, true, true, 4}, Marginal::kUniform},
      {ProfileInterval{true, 4000, 10000, false, true, 4}, Marginal::kProfile},
  };
  const DrawPlan plan2 = MakeDrawPlan(two);
  for (const Case& c : cases) {
    three.profiles[2] = c.profile;
    const DrawPlan plan3 = MakeDrawPlan(three);
    ASSERT_EQ(plan3.marginal[2], c.marginal);
    double lowest = 1e9, highest = -1e9;
    int outside = 0;
    for (uint64_t i = 0; i < 2000; ++i) {
      double a[2], b[3];
      DrawParameters(plan2, 8, i, a);
      const bool inside = DrawParameters(plan3, 8, i, b);
      ASSERT_EQ(a[0], b[0]);
      ASSERT_EQ(a[1], b[1]);
      lowest = std::min(lowest, b[2]);
      highest = std::max(highest, b[2]);
      if (!inside) ++outside;
    }
    switch (c.marginal) {
      case Marginal::kHeld:
        EXPECT_EQ(lowest, 5000);
        EXPECT_EQ(highest, 5000);
        break;
      case Marginal::kUniform:
        EXPECT_GE(lowest, 2500);
        EXPECT_LE(highest, 10000);
        EXPECT_LT(lowest, 2600);
        EXPECT_GT(highest, 9900);
        EXPECT_EQ(outside, 0);
        break;
      default:
        // An open upper half: the draws beyond the bound are outside, about 16 %.
        EXPECT_LT(lowest, 4000);
        EXPECT_GT(outside, 200);
        EXPECT_LT(outside, 450);
        break;
    }
  }
}

// The factor of a semidefinite matrix: a parameter wholly fixed by the one before gets a
// zero column and the factor still reproduces the matrix.
TEST(ParameterDraws, CholeskyOfASemidefiniteMatrix) {
  const std::vector<double> a = {4, 2, 2, 1};  // rank 1
  std::vector<double> l;
  EXPECT_EQ(CholeskyFactor(a, 2, &l), 1u);
  EXPECT_EQ(l[0], 2);
  EXPECT_EQ(l[2], 1);
  EXPECT_EQ(l[3], 0);
  const std::vector<double> b = {4, 2, 0, 2, 5, 3, 0, 3, 10};
  EXPECT_EQ(CholeskyFactor(b, 3, &l), 0u);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) {
      double s = 0;
      for (size_t k = 0; k < 3; ++k) s += l[i * 3 + k] * l[j * 3 + k];
      EXPECT_NEAR(s, b[i * 3 + j], 1e-12);
    }
}

}  // namespace
}  // namespace micropinch
