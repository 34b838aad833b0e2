#include "model/numeric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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

// The double-double exponential gives LongDoubleExp's double bit for bit, at the edges
// of its range, next to them, where its result is a power of two or next to one, and
// where it hands over to the long double exponential (tools/exp_check: 10^6 more).
TEST(SafeExp, GivesTheLongDoubleExponentialsDoubleBitForBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> arguments = {
      nan,
      -nan,
      inf,
      -inf,
      1e-300,
      -1e-300,
      0x1p-1074,
      -0x1p-1074,
      0x1p-60,
      -0x1p-54,
      0x1p-53,
      -0x1p-53,
      1e-17,
      -1e-17,
      0.5,
      -0.5,
      -2.0,
      -10.0,
      1.0,
      700.0,
      -700.0,
      709.0,
      709.78,
      709.782712893384,
      709.79,
      -708.3964185322641,
      -708.4,
      -745.1332191019411,
      -745.2,
      -1400.0,
      1400.0,
      1e300,
      -1e300,
      // x nearest k ln 2, so e^x is next to a power of two: R's rest on either side
      -0.6931471805599453,
      0.6931471805599453,
      1.3862943611198906,
      3.4657359027997265,
      -693.1471805599453,
      693.1471805599453,
      // Handovers: R + e2 within 2^-7 units of R's last place from a midpoint.
      -0.48654318700000071,
      -0.44728386100000278,
      -8.9160539999999529,
      -8.862970499999923,
  };
  // Each argument and its 64 neighbours on either side.
  for (size_t i = 0, n = arguments.size(); i < n; ++i) {
    for (double y = arguments[i], z = arguments[i], k = 0; k < 64; ++k) {
      y = std::nextafter(y, -inf), z = std::nextafter(z, inf);
      arguments.push_back(y), arguments.push_back(z);
    }
  }
  int handovers = 0;
  for (double x : arguments) {
    const double fast = SafeExp(x), slow = LongDoubleExp(x);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(slow))
        << std::hexfloat << "x = " << x << ": " << fast << " against " << slow;
    if (x >= -700.0 && x <= 709.0 && x != 0.0 && !RoundsToNearest(DoubleDoubleExp(x))) ++handovers;
  }
  EXPECT_GT(handovers, 0) << "no argument here asks the long double exponential";
}

TEST(MaxMinReal, TakeTheFirstArgumentOnlyWhenItIsStrictlyBeyond) {
  EXPECT_EQ(MaxReal(2.0, 1.0), 2.0);
  EXPECT_EQ(MaxReal(1.0, 2.0), 2.0);
  EXPECT_EQ(MinReal(1.0, 2.0), 1.0);
  EXPECT_EQ(MinReal(2.0, 1.0), 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(MaxReal(nan, 3.0), 3.0);
  EXPECT_EQ(MinReal(nan, 3.0), 3.0);
  // A NaN second argument and equal zeros of either sign give the second argument, as
  // maxsd and minsd do: a branch in their place must keep it so.
  EXPECT_TRUE(std::isnan(MaxReal(3.0, nan)));
  EXPECT_TRUE(std::isnan(MinReal(3.0, nan)));
  EXPECT_TRUE(std::signbit(MaxReal(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(MaxReal(-0.0, 0.0)));
  EXPECT_TRUE(std::signbit(MinReal(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(MinReal(-0.0, 0.0)));
}

// The operands whose quotient, product or root a shortcut of the step must give bit for
// bit as the operation would: zeros of both signs, the extremes, infinities and NaN.
namespace {

constexpr double kEdgeValues[] = {0.0,     -0.0,     1.0,     -1.0,     3.7,       1e-310, -1e-310,
                                  DBL_MAX, -DBL_MAX, DBL_MIN, INFINITY, -INFINITY, NAN,    -NAN};

uint64_t Bits(double v) {
  return std::bit_cast<uint64_t>(v);
}

}  // namespace

TEST(ZeroOrQuotient, IsTheQuotientBitForBitForEveryOperands) {
  for (double n : kEdgeValues) {
    for (double d : kEdgeValues) {
      EXPECT_EQ(Bits(ZeroOrQuotient(n, d)), Bits(n / d)) << n << " / " << d;
    }
  }
}

TEST(SameDouble, TellsZerosOfEitherSignApartAndKnowsANaNItself) {
  EXPECT_TRUE(SameDouble(3.7, 3.7));
  EXPECT_FALSE(SameDouble(0.0, -0.0));
  EXPECT_TRUE(SameDouble(NAN, NAN));
  EXPECT_FALSE(SameDouble(1.0, std::nextafter(1.0, 2.0)));
  // Where it holds, a root of either is the root of the other.
  for (double a : kEdgeValues) {
    for (double b : kEdgeValues) {
      if (SameDouble(a, b)) {
        EXPECT_EQ(Bits(std::sqrt(a)), Bits(std::sqrt(b)));
      }
    }
  }
}

}  // namespace micropinch
