#include "studies/residual_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace micropinch {

namespace {

std::vector<double> Noise(size_t n, uint64_t seed, double sigma = 1) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> gauss(0, sigma);
  std::vector<double> r(n);
  for (double& v : r) v = gauss(random);
  return r;
}

std::vector<double> Times(size_t n, double span) {
  std::vector<double> t(n);
  for (size_t i = 0; i < n; ++i) t[i] = span * static_cast<double>(i) / static_cast<double>(n);
  return t;
}

// Noise passes for every seed tried; a step of twice the noise over the first fifth
// (a baseline offset that the fit absorbed elsewhere) does not, and the warning says
// where it lies and names the offset.
TEST(ResidualTests, FlagsAnOffsetAndPassesNoise) {
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const ResidualTests t = TestResiduals(Noise(500, seed));
    EXPECT_FALSE(t.structured) << "seed " << seed << " z " << t.runsZ;
    EXPECT_NEAR(t.runsZ, 0, 3.5);
    EXPECT_LT(t.autocorrelationTime, 1.3);
  }
  std::vector<double> r = Noise(500, 3);
  for (size_t i = 0; i < 100; ++i) r[i] += 2.0;
  const ResidualTests t = TestResiduals(r);
  EXPECT_TRUE(t.structured) << t.runsZ;
  EXPECT_EQ(t.longestSign, 1);
  EXPECT_LT(t.longestFrom, 20u);
  const std::string line = ResidualWarning(t, Times(500, 1.0));
  EXPECT_NE(line.find("stay positive from 0"), std::string::npos) << line;
  EXPECT_NE(line.find("--free offset"), std::string::npos) << line;
  EXPECT_EQ(ResidualWarning(TestResiduals(Noise(500, 1)), Times(500, 1.0)), "");
}

// Noise smoothed over w points has an autocorrelation time of about w: that many times
// fewer independent points; and the warning calls it correlated noise, not an offset.
TEST(ResidualTests, CorrelatedNoiseCountsFewerPoints) {
  for (const size_t w : {1u, 5u, 20u, 50u}) {
    SCOPED_TRACE(w);
    const std::vector<double> white = Noise(20000 + w, 11);
    std::vector<double> r(20000);
    for (size_t i = 0; i < r.size(); ++i) {
      double sum = 0;
      for (size_t k = 0; k < w; ++k) sum += white[i + k];
      r[i] = sum;
    }
    const ResidualTests t = TestResiduals(r);
    EXPECT_NEAR(t.autocorrelationTime, static_cast<double>(w), 0.2 * static_cast<double>(w) + 0.1);
    EXPECT_NEAR(t.effectivePoints, 20000.0 / static_cast<double>(w),
                0.25 * 20000.0 / static_cast<double>(w));
    if (w >= 20) {
      EXPECT_TRUE(t.structured);
      EXPECT_NE(ResidualWarning(t, Times(20000, 1.0)).find("correlated noise"), std::string::npos);
    }
  }
}

// The runs counted and expected, by hand: + + - - - + (3 runs of 3 + and 3 -).
TEST(ResidualTests, CountsRunsAndLeavesZerosOut) {
  const ResidualTests t = TestResiduals({1, 2, 0, -1, -2, -3, 4});
  EXPECT_EQ(t.positive, 3u);
  EXPECT_EQ(t.negative, 3u);
  EXPECT_EQ(t.runs, 3u);
  EXPECT_DOUBLE_EQ(t.expectedRuns, 2.0 * 3 * 3 / 6 + 1);
  EXPECT_EQ(t.longestSign, -1);
  EXPECT_EQ(t.longestFrom, 3u);
  EXPECT_EQ(t.longestTo, 5u);
  EXPECT_TRUE(std::isnan(TestResiduals({1, 1, 1}).runsZ));
  EXPECT_FALSE(TestResiduals({}).structured);
}

}  // namespace

}  // namespace micropinch
