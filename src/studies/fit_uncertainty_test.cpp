#include "studies/fit_uncertainty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace micropinch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The step of a parameter's linearisation check moves it by its sigma and the other by as
// much as it correlates: the quadratic's chi^2 there, d^T C^-1 d, is 1.
TEST(FitUncertainty, CovarianceDirectionIsOneUnitOfChiSquareAway) {
  const double sa = 2, sb = 0.5, c = 0.8;
  const std::vector<double> cov = {sa * sa, c * sa * sb, c * sa * sb, sb * sb};
  const double det = cov[0] * cov[3] - cov[1] * cov[2];
  for (size_t j : {size_t{0}, size_t{1}}) {
    const std::vector<double> d = CovarianceDirection(cov, 2, j);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_DOUBLE_EQ(d[j], j == 0 ? sa : sb);
    const double chi2 =
        (cov[3] * d[0] * d[0] - 2 * cov[1] * d[0] * d[1] + cov[0] * d[1] * d[1]) / det;
    EXPECT_NEAR(chi2, 1, 1e-12);
  }
  EXPECT_TRUE(CovarianceDirection({kNaN, 0, 0, 1}, 2, 0).empty());
  EXPECT_TRUE(CovarianceDirection({0, 0, 0, 1}, 2, 0).empty());
  // A parameter without a determined uncertainty is held: the others are still checked.
  const std::vector<double> held = {4, kNaN, kNaN, kNaN};
  const std::vector<double> d = CovarianceDirection(held, 2, 0);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(d[1], 0);
}

// Each reason in its order: what the covariance says first, then the check's miss, then
// --profile; a check within kLinearMiss of 1 on both sides asks for nothing.
TEST(FitUncertainty, ProfileReasonsInTheirOrder) {
  struct Case {
    const char* what;
    double varianceA, correlation, valueA;
    LinearCheck check;
    bool all;
    ProfileReason expected;
  };
  const LinearCheck fine{0.9, 1.3, false}, curved{1.2, 16, false}, flat{0.3, 1, false},
      outside{kNaN, kNaN, true}, stopped{3e4, 0.9, false, true};
  const Case cases[] = {
      {"quadratic", 1, 0.5, 5, fine, false, ProfileReason::kNone},
      {"not checked", 1, 0.5, 5, LinearCheck{}, false, ProfileReason::kNone},
      {"undetermined", kNaN, 0, 5, fine, false, ProfileReason::kUndetermined},
      {"sigma past the bound", 1, 0.5, 0.5, fine, false, ProfileReason::kBound},
      {"the check's end past a bound", 1, 0.5, 5, outside, false, ProfileReason::kBound},
      {"correlated", 1, 0.995, 5, curved, false, ProfileReason::kCorrelation},
      {"curved valley", 1, 0.5, 5, curved, false, ProfileReason::kCurvature},
      {"flatter than its quadratic", 1, 0.5, 5, flat, false, ProfileReason::kCurvature},
      {"past the run's stop", 1, 0.5, 5, stopped, false, ProfileReason::kStop},
      {"asked", 1, 0.5, 5, fine, true, ProfileReason::kAsked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double sa = std::sqrt(c.varianceA);
    const std::vector<double> cov = {c.varianceA, c.correlation * sa, c.correlation * sa, 1};
    const std::vector<ProfileReason> reasons =
        ProfileReasons(cov, {c.valueA, 5}, {0, 0}, {10, 10}, c.all, {c.check, fine});
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[0], c.expected) << ProfileReasonName(reasons[0]);
  }
  EXPECT_STREQ(ProfileReasonName(ProfileReason::kCurvature), "curvature");
}

}  // namespace

}  // namespace micropinch
