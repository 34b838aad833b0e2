#include "model/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace micropinch {

TEST(SafeExp, ClampsTheArgumentAtPlusMinus1400) {
  EXPECT_EQ(SafeExp(-2000.0), 0.0);
  EXPECT_EQ(SafeExp(-1400.0), 0.0);
  EXPECT_DOUBLE_EQ(SafeExp(1.0), 2.718281828459045);
  EXPECT_DOUBLE_EQ(SafeExp(-1.0), 0.36787944117144233);
  // e^709 is still a double, e^710 and the clamped e^1400 are not.
  EXPECT_TRUE(std::isfinite(SafeExp(709.0)));
  EXPECT_EQ(SafeExp(710.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(SafeExp(5000.0), std::numeric_limits<double>::infinity());
}

TEST(SafeExp, OfZeroIsExactlyOneAsTheLongDoubleExponentialGivesIt) {
  for (double zero : {0.0, -0.0}) {
    EXPECT_EQ(SafeExp(zero), 1.0);
    EXPECT_EQ(SafeExp(zero), static_cast<double>(std::exp(static_cast<long double>(zero))));
  }
  // Next to zero the exponential is formed as before.
  EXPECT_EQ(SafeExp(1e-300), static_cast<double>(std::exp(1e-300L)));
  EXPECT_EQ(SafeExp(-0x1p-1074), static_cast<double>(std::exp(-0x1p-1074L)));
  EXPECT_EQ(SafeExp(-0.5), static_cast<double>(std::exp(-0.5L)));
}

TEST(MaxMinReal, TakeTheFirstArgumentOnlyWhenItIsStrictlyBeyond) {
  EXPECT_EQ(MaxReal(2.0, 1.0), 2.0);
  EXPECT_EQ(MaxReal(1.0, 2.0), 2.0);
  EXPECT_EQ(MinReal(1.0, 2.0), 1.0);
  EXPECT_EQ(MinReal(2.0, 1.0), 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(MaxReal(nan, 3.0), 3.0);
  EXPECT_EQ(MinReal(nan, 3.0), 3.0);
}

}  // namespace micropinch
