#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/exp_table.h"

namespace micropinch {

// The exponential with its argument clamped to +-1400, formed in long double and
// returned as a double: LongDoubleExp(-1400) and below give 0, LongDoubleExp(1400) and
// above give the long double e^1400, which is beyond the double range (infinity as a
// double). The x87 routine takes about 190 cycles and overlaps nothing.
inline double LongDoubleExp(double x) {
  // e^0 is exactly 1, without the long double exponential.
  if (x == 0.0) return 1.0;
  long double arg = x;
  if (x >= 1400.0) arg = 1400.0L;
  if (x <= -1400.0) arg = -1400.0L;
  long double value = std::exp(arg);
  if (value > std::numeric_limits<double>::max()) return std::numeric_limits<double>::infinity();
  return static_cast<double>(value);
}

// The double that LongDoubleExp(x) gives, for every x, in about a third of its time.
//
// For -700 <= x <= 709 the exponential is formed in double-double arithmetic: with
// k the integer nearest x * 256 / ln 2 and r = x - k ln 2 / 256 (|r| <= ln 2 / 512),
// e^x = 2^(k div 256) * 2^((k mod 256) / 256) * e^r, the middle factor from a table
// (exp_table.h, 2^-106 exact), e^r = 1 + r + r^2 q(r) with q Taylor's of degree 4.
// That sum, R + e2 (R the nearest double, e2 the exact rest), is within 2^-68 of e^x
// relative to it:
//   - r as rh + rl: x - k c1 is exact (c1 has 34 bits, |k| < 2^19, and Sterbenz's
//     lemma), k c2 is rounded (by less than 2^-78), the two are summed exactly, and
//     k c3 is taken off (ln 2 / 256 - c1 - c2 - c3 is below 2^-150);
//   - Taylor's rest after r^6/720: (ln 2/512)^7 / 5040 < 2^-78;
//   - r^2 q(r) < 2^-20 with a relative error below 2^-51: 2^-71;
//   - rh rl, left out: below 2^-72.5;
//   - Th rh exact (Dekker's product, the table keeps Th split); six roundings of the
//     small terms and of their sum with the rest of Th + Th rh, each within 2^-53 of
//     a value below 2^-19: 6 x 2^-72;
//   - Th + Th rh and the final sum with their rests exact (Dekker's two-sums);
// together below 2^-68 of T e^r >= 0.998; 2^-66 is the bound used. The x87
// exponential was measured within 1.16 units of its 64-bit mantissa's last place
// (bench/README.md); allowing it 7.8 units (2^-60 - 2^-66 relative), what lies
// between R + e2 and the long double value is below 2^-60 relative, less than 2^-7
// units of R's last place. Where e2 is farther than that from half a unit (the
// midpoint to the next double), the long double value rounds to R as well; else
// (1.4 % of the arguments) the long double exponential decides.
// Outside -700..709 (the clamp, overflow, subnormal results, NaN) LongDoubleExp
// itself answers.
//
// Needs double arithmetic without excess precision and without fused multiply-adds
// (the build's -ffp-contract=off; the two-sums and Dekker's product are exact only
// so): bench/README.md says how it was checked on 10^9 arguments, and
// tools/exp_check compares it with LongDoubleExp (CTest runs it on 10^6).
static_assert(FLT_EVAL_METHOD == 0,
              "the exponential needs double arithmetic without excess precision");

// e^x as R + rest, within 2^-66 of it relative (see above), for -700 <= x <= 709.
struct ExpParts {
  double rounded;  // R, the double nearest the sum
  double rest;     // e2, exact: R + e2 is the sum
  int binade;      // e^x is R * 2^binade
};

inline ExpParts DoubleDoubleExp(double x) {
#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif
  namespace t = exp_table;
  // k, the integer nearest x * 256 / ln 2 (or next to it), by the shift 1.5 * 2^52.
  constexpr double kShift = 0x1.8p52;
  const double kd = (x * t::kInverseStep + kShift) - kShift;
  const auto k = static_cast<std::int32_t>(kd);
  const t::TwoPower& p = t::kTwoPowers[k & 255];
  // r = rh + rl = x - k ln 2 / 256.
  const double a = x - kd * t::kStep1;  // exact
  const double b = kd * t::kStep2;
  const double rh = a - b;
  const double bv = rh - a;
  const double rl = ((a - (rh - bv)) + (-b - bv)) - kd * t::kStep3;
  // e^r - 1 - r = r^2 (1/2 + r/6 + r^2/24 + r^3/120 + r^4/720), Estrin's scheme.
  const double r2 = rh * rh;
  const double q =
      r2 * ((0.5 + rh * 0x1.5555555555555p-3) +
            r2 * ((0x1.5555555555555p-5 + rh * 0x1.1111111111111p-7) + r2 * 0x1.6c16c16c16c17p-10));
  // Th rh exactly, as ph + pl: Dekker's product with rh split by Veltkamp's.
  const double th = p.high + p.low;
  const double c = 134217729.0 * rh;
  const double rhHigh = c - (c - rh);
  const double rhLow = rh - rhHigh;
  const double ph = th * rh;
  const double pl = (((p.high * rhHigh - ph) + p.high * rhLow) + p.low * rhHigh) + p.low * rhLow;
  // T e^r = Th + ph + (pl + Th (rl + q) + Tl (1 + rh)), then rounded as R + e2.
  const double small = ((pl + th * (rl + q)) + p.tail) + p.tail * rh;
  const double s = th + ph;
  const double e = (ph - (s - th)) + small;
  const double R = s + e;
  return {R, e - (R - s), k >> 8};
}

// Whether every value within 2^-60 of R + e2 (relative) rounds to R: e2 less than half a
// unit of R's last place by a margin of 2^-7 units, a quarter unit below a power of two
// when e2 is negative (the next double down is half as far).
inline bool RoundsToNearest(const ExpParts& v) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v.rounded);
  double limit = std::bit_cast<double>(bits & 0x7ff0000000000000u) * 0x1.f8p-54;
  if ((bits & 0x000fffffffffffffu) == 0 && v.rest < 0.0) limit = limit * 0.5;
  return std::fabs(v.rest) < limit;
}

inline double SafeExp(double x) {
  if (x == 0.0) return 1.0;
  if (!(x >= -700.0 && x <= 709.0)) return LongDoubleExp(x);
  const ExpParts v = DoubleDoubleExp(x);
  if (!RoundsToNearest(v)) return LongDoubleExp(x);
  const std::uint64_t scale = static_cast<std::uint64_t>(v.binade + 1023) << 52;
  return v.rounded * std::bit_cast<double>(scale);
}

// n / d, without the divider where the quotient is known: a zero over a positive d
// (+infinity included) is that zero itself, +0 or -0 as n is. The same double as n / d
// for every n and d.
inline double ZeroOrQuotient(double n, double d) {
  if (n == 0.0 && d > 0.0) return n;
  return n / d;
}

// Whether a and b are the same double, bit for bit (-0 and +0 differ, a NaN is the same
// as itself): then any operation gives the same result for either.
inline bool SameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// a if a > b, otherwise b (so MaxReal(NaN, b) is b).
inline double MaxReal(double a, double b) {
#ifdef __clang__
  // A branch, which the processor predicts, rather than maxsd, which waits for both
  // operands: clang makes a branch of a select that it is told is taken nearly always
  // (GCC, which has no such rule, is told by -fno-if-conversion for the model).
  return __builtin_expect(a > b, 1) ? a : b;
#else
  return a > b ? a : b;
#endif
}
// a if a < b, otherwise b.
inline double MinReal(double a, double b) {
#ifdef __clang__
  return __builtin_expect(a < b, 1) ? a : b;
#else
  return a < b ? a : b;
#endif
}

}  // namespace micropinch
