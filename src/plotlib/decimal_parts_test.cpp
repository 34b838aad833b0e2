/*
 * Checks the decimal helpers against tables of literals and a sweep over powers of ten.
 * Comparisons use exact equality, not a tolerance, because each result is expected to be the very
 * double that the literal names; an error in the last bit fails. Zero, infinite and NaN inputs sit
 * in the same tables as ordinary numbers.
 */
#include "plotlib/decimal_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace micropinch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DecimalParts, ExponentAndMantissaOfTheNumbersAnAxisMeets) {
  struct Case {
    double x;
    int e;
    double m;
  } cases[] = {
      {0, 0, 0},
      {1, 0, 1},
      {9.99, 0, 9.99},
      {10, 1, 1},
      {500, 2, 5},
      {1000, 3, 1},  // ln 1000 / ln 10 is just below 3
      {999.9999999999999, 2, 9.999999999999999},
      {1e6, 6, 1},
      {-87, 1, -8.7},
      {0.5, -1, 5},
      {0.3, -1, 3},
      {0.011, -2, 1.1},
      // A power of ten below 1 gets an exponent one lower than its own.
      {0.1, -2, 10},
      {0.01, -3, 10},
      {-0.001, -4, -10},
      {1e-320, -321, 10},
      {6e-321, -321, 6},
      {1.7976931348623157e308, 308, 1.7976931348623157},
      {kNaN, 0, 0},
      {kInf, 0, 0},
      {-kInf, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalExponent(c.x), c.e) << c.x;
    EXPECT_EQ(DecimalMantissa(c.x), c.m) << c.x;
  }
}

TEST(DecimalParts, EveryPowerOfTenAndItsMultiplesGetTheirOwnExponent) {
  for (int k = -320; k <= 308; ++k) {
    const double p = PowerOfTen(k);
    EXPECT_EQ(DecimalExponent(p), k < 0 ? k - 1 : k) << k;
    EXPECT_EQ(DecimalMantissa(p), k < 0 ? 10.0 : 1.0) << k;
    // At k = 308 the multiples 2, 5 and 9 would exceed the largest double, about 1.8e308, and an
    // infinite x has exponent 0.
    if (k >= 308 || k < -300) continue;  // multiples of subnormal powers lose digits
    for (int n : {2, 5, 9}) {
      const double x = DecimalMultiple(n, k);
      EXPECT_EQ(DecimalExponent(x), k) << n << "e" << k;
      // Negating x also checks that the sign reaches the mantissa, while the digits are taken from
      // the magnitude.
      EXPECT_EQ(DecimalMantissa(-x), -n) << n << "e" << k;
    }
  }
}

TEST(DecimalParts, PowersOfTenAreTheNearestDoubles) {
  EXPECT_EQ(PowerOfTen(0), 1.0);
  EXPECT_EQ(PowerOfTen(6), 1e6);
  EXPECT_EQ(PowerOfTen(22), 1e22);
  EXPECT_EQ(PowerOfTen(23), 1e23);
  EXPECT_EQ(PowerOfTen(-1), 0.1);
  EXPECT_EQ(PowerOfTen(-2), 0.01);
  EXPECT_EQ(PowerOfTen(308), 1e308);
  EXPECT_EQ(PowerOfTen(-323), 1e-323);
  // The smallest subnormal is about 4.9e-324, and 1e-324 is less than half of it, so it rounds to
  // zero.
  EXPECT_EQ(PowerOfTen(-324), 0.0);
  EXPECT_EQ(PowerOfTen(-5000), 0.0);
  EXPECT_EQ(PowerOfTen(309), kInf);
  EXPECT_EQ(PowerOfTen(5000), kInf);
}

TEST(DecimalParts, MultiplesOfPowersOfTenRoundOnce) {
  EXPECT_EQ(DecimalMultiple(3, -1), 0.3);  // 3 * 0.1 is 0.30000000000000004
  EXPECT_EQ(DecimalMultiple(7, -2), 0.07);
  EXPECT_EQ(DecimalMultiple(-9, -1), -0.9);
  EXPECT_EQ(DecimalMultiple(5, 2), 500.0);
  EXPECT_EQ(DecimalMultiple(0, 5), 0.0);
  // An exponent outside the power table takes the plain product, here 2 * 0; the next case gives 2
  // * infinity.
  EXPECT_EQ(DecimalMultiple(2, -400), 0.0);
  EXPECT_EQ(DecimalMultiple(2, 400), kInf);
}

// The count of digits kept is exponent - k + 1. For 0.29 and k = -1 that is -1 + 1 + 1 = 1,
// leaving 2; for 1e300 and k = 285 it is 16, so the single digit 1 gains 15 zeros.
TEST(DecimalParts, TruncatedDecimalCutsTowardZeroOnTheDecimalDigits) {
  struct Case {
    double x;
    int k;
    double whole;
  } cases[] = {
      {13, 1, 1},
      {87, 1, 8},
      {-87, 1, -8},
      {-5, 2, 0},
      {500, 2, 5},
      {0.3, -1, 3},
      {3.3, -1, 33},
      {0.29, -1, 2},
      {1e17, 0, 1e17},
      {1e300, 285, 1e15},
      {999.9999999999999, 3, 0},
      {-0.05, 0, 0},
      {kNaN, 0, 0},
      {kInf, 0, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TruncatedDecimal(c.x, c.k), c.whole) << c.x << " / 10^" << c.k;
}

}  // namespace

}  // namespace micropinch
