#pragma once

#include <cstddef>

#include "console/text_stream.h"

namespace micropinch {

// The program's number formats. Every number the user reads on the screen, the printer
// or in the results file passes through them. None allocates; the Format* functions fill
// a caller's buffer like snprintf: they write at most size - 1 characters and a NUL (when
// size > 0) and return the length of the whole field, so a result >= size means the
// buffer was too small.

// Decimals beyond this are written as this many.
inline constexpr int kMaxFixedDecimals = 60;

// Magnitudes from here on do not fit a fixed-point field of sensible length; they are
// written as d.ddd...E+XX with the requested decimals (see FormatFixed).
inline constexpr double kFixedFieldLimit = 1e36;

// The longest field FormatMantExp writes ("  1.0+100", "  1.0+308"), without the NUL.
inline constexpr int kMantExpMaxLength = 9;

// Fixed-point field of `decimals` decimals, right-justified in `width` characters and
// widened when longer. The value is first taken to its nearest decimal of 18 significant
// digits; that decimal string is then cut to `decimals` decimals, a first dropped digit
// of 5 or more raising the last kept one (ties away from zero). A negative value gets a
// "-" even when it rounds to zero (-0.04 with one decimal is "-0.0"); negative zero is not
// negative and gets none. The point is written only when decimals > 0.
// Values the field cannot hold: |value| >= kFixedFieldLimit is written as mantissa and
// exponent, d.ddd...E+XX (at least two exponent digits), the mantissa rounded by the same
// rule to `decimals` decimals; infinities are "Inf" and "-Inf", NaN is "NaN"; all of them
// right-justified in `width`.
// Negative widths act as 0, negative decimals as 0.
int FormatFixed(char* buffer, size_t size, double value, int width, int decimals);
void WriteFixed(TextStream& out, double value, int width, int decimals);

// Integer field: the decimal digits, a leading "-" when negative, right-justified in
// `width` characters and widened when longer.
int FormatInteger(char* buffer, size_t size, long value, int width);
void WriteInteger(TextStream& out, long value, int width);

// Mantissa/exponent field of the results table: a 5-character fixed-point mantissa with
// one decimal, the exponent's sign and its digits, and a blank when the exponent has one
// digit. 8 characters for exponents below 100 ("  1.2+4 ", " -5.0-1 ", "  2.0-37"),
// 9 from 100 on. |x| < 1e-37 is "  0.0+0 ". The sign character comes from the exponent
// before the mantissa is normalised, so 0.999 is "  1.0-0 " and 99.6 is " 10.0+1 ".
// Infinities and NaN are written right-justified in 8 characters: "     Inf",
// "    -Inf", "     NaN".
int FormatMantExp(char* buffer, size_t size, double x);
void WriteMantExp(TextStream& out, double x);

// Scientific field of `digits` significant digits (2 to 18): a sign position (blank for
// zero and positive values, "-" for negative ones), the first digit, a point, the
// further digits, "E", the exponent's sign and the exponent in four digits:
// " 1.5E-0003" for 0.0015 with 2 digits, digits + 8 characters in all. The digits are the
// 18-digit decimal cut with ties away from zero, as in the fixed-point field; a carry
// raises the exponent (9.96 with 2 digits is " 1.0E+0001"). Zero is " 0.0...E+0000"; NaN
// and the infinities are "NaN", "Inf", "-Inf" right-justified in the field's width.
int FormatScientific(char* buffer, size_t size, double value, int digits);
void WriteScientific(TextStream& out, double value, int digits);

// The shortest decimal text that reads back as the same double ("0.1", "1e-05",
// "-2.5e+20"; std::to_chars, the fewer characters of the fixed and the exponent form), for
// the files that scripts read: no digit of the double is lost. Infinities are
// "inf" and "-inf", NaN (whatever its sign bit) is "nan". Fills the buffer like
// FormatFixed; kShortestMaxLength characters and the NUL always fit.
inline constexpr int kShortestMaxLength = 24;  // "-2.2250738585072014e-308"
int FormatShortest(char* buffer, size_t size, double value);

}  // namespace micropinch
