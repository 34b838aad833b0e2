#include "inference/counter_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace micropinch {
namespace {

// A number is a function of its key alone, and keys that differ in one word give
// different numbers.
TEST(CounterRandom, AFunctionOfItsKey) {
  EXPECT_EQ(CounterBits(1, 7, 3), CounterBits(1, 7, 3));
  EXPECT_NE(CounterBits(1, 7, 3), CounterBits(2, 7, 3));
  EXPECT_NE(CounterBits(1, 7, 3), CounterBits(1, 8, 3));
  EXPECT_NE(CounterBits(1, 7, 3), CounterBits(1, 7, 4));
  // The words are not interchangeable: (draw, k) and (k, draw) are different keys.
  EXPECT_NE(CounterBits(1, 7, 3), CounterBits(1, 3, 7));
  const double a = CounterNormal(5, 11, 2), b = CounterNormal(5, 11, 2);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// Over 200000 keys: uniform numbers strictly inside (0, 1) with the mean and variance of
// the uniform distribution, normal ones with mean 0, variance 1 and the normal's tails;
// neighbouring draws and neighbouring streams uncorrelated (each within five of its
// standard errors).
TEST(CounterRandom, HasTheMomentsOfItsDistributions) {
  const int n = 200000;
  double su = 0, suu = 0, sz = 0, szz = 0, neighbourDraws = 0, neighbourStreams = 0;
  int beyond2 = 0;
  for (int i = 0; i < n; ++i) {
    const double u = CounterUniform(9, static_cast<uint64_t>(i), 0);
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    su += u;
    suu += u * u;
    const double z = CounterNormal(9, static_cast<uint64_t>(i), 1);
    sz += z;
    szz += z * z;
    if (std::abs(z) > 2) ++beyond2;
    neighbourDraws += z * CounterNormal(9, static_cast<uint64_t>(i) + 1, 1);
    neighbourStreams += z * CounterNormal(9, static_cast<uint64_t>(i), 2);
  }
  const double root = std::sqrt(static_cast<double>(n));
  EXPECT_NEAR(su / n, 0.5, 5 * std::sqrt(1.0 / 12) / root);
  EXPECT_NEAR(suu / n - (su / n) * (su / n), 1.0 / 12, 5 * 0.075 / root);
  EXPECT_NEAR(sz / n, 0.0, 5 / root);
  EXPECT_NEAR(szz / n, 1.0, 5 * std::sqrt(2.0) / root);
  EXPECT_NEAR(static_cast<double>(beyond2) / n, 0.0455, 5 * std::sqrt(0.0455 * 0.9545) / root);
  EXPECT_NEAR(neighbourDraws / n, 0.0, 5 / root);
  EXPECT_NEAR(neighbourStreams / n, 0.0, 5 / root);
}

}  // namespace
}  // namespace micropinch
