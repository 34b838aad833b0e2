#pragma once

#include <cstdint>

namespace micropinch {

// The decimal pieces of a number that the axes work with: its decimal exponent and
// mantissa, integer powers of ten, and a number cut to a multiple of a power of ten.
//
// They are taken from the number's decimal digits, not from logarithms and quotients
// of doubles: ln 1000 / ln 10 is 2.9999999999999996 and 0.3 / 0.1 is 2.9999999999999996,
// so the binary forms would give 1000 the exponent 2 and cut 0.3 to one significant
// digit as 0.2, moving every label and decade of an axis that ends at such a limit.
// The digits of a double are its shortest decimal form that reads back as the same
// double (0.1 is 0.1, not 0.1000000000000000055...), which is how the user typed the
// axis limits in the first place. None of these functions allocates.

// e(x): 0 for 0; for |x| >= 1 the exponent of the leading digit (e(999.9) = 2,
// e(1000) = 3); for 0 < |x| < 1 the exponent of the leading digit, one lower again when
// |x| is a power of ten (e(0.5) = -1, e(0.01) = -3). Not finite: 0.
int DecimalExponent(double x);

// m(x) = x / 10^e(x) with the sign of x: in [1, 10) in magnitude, 10 for a power of ten
// below 1 (m(0.01) = 10). 0 for 0 and for a number that is not finite.
double DecimalMantissa(double x);

// The double nearest 10^k: exact up to 10^22, 0 below about 10^-324, infinite above
// 10^308.
double PowerOfTen(int k);

// The double nearest n * 10^k for a whole number n, formed with a single rounding while
// n and 10^|k| are exact doubles (3 * 10^-1 is 0.3, not 0.30000000000000004).
double DecimalMultiple(double n, int k);

// x / 10^k cut toward zero to a whole number (Int(x / 10^k)), read off x's decimal
// digits: TruncatedDecimal(0.3, -1) = 3, TruncatedDecimal(-87, 1) = -8. 0 for a number
// that is not finite. The result may be large (1e17 for 1e17 and k = 0).
double TruncatedDecimal(double x, int k);

}  // namespace micropinch
