/*
 * Pins down the text of the number fields in two ways: hand-worked tables give the exact
 * characters for ties, carries, limits and non-finite values, and loops over pseudo-random doubles
 * check what a table cannot cover. The tables mostly write through a TextStream into a capturing
 * sink, while cut-off text is checked by calling the Format functions on small buffers. Random
 * fixed-point values are compared with a second implementation working on the exact digit string.
 * Mantissa/exponent and shortest texts are parsed back and compared with the double they came
 * from. The generators have constant seeds, so a failure can be repeated.
 */
#include "console/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "support/capturing_text_sink.h"

namespace micropinch {

namespace {

// Joins a stream to the sink that captures its text. The stream holds the sink's address, so the
// sink is declared first: it is built before the stream and destroyed after it. The tests reuse
// one object for many rows and so count on Take() handing over only what was written since the
// previous call.
struct Formats {
  CapturingTextSink sink;
  TextStream out{&sink};

  std::string Fixed(double x, int width, int decimals) {
    WriteFixed(out, x, width, decimals);
    return sink.Take();
  }
  std::string MantExp(double x) {
    WriteMantExp(out, x);
    return sink.Take();
  }
  std::string Scientific(double x, int digits) {
    WriteScientific(out, x, digits);
    return sink.Take();
  }
  std::string Integer(long x, int width) {
    WriteInteger(out, x, width);
    return sink.Take();
  }
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Field { kMantExp, kFixed };
// The width and decimals matter only for kFixed; the kMantExp rows fill them with 0 because that
// field has a shape of its own.
struct FieldCase {
  Field field;
  double x;
  int width;
  int decimals;
  const char* written;
};

// The documented examples of both fields, with "·" read as a blank.
TEST(NumberFormat, DocumentedExamples) {
  const FieldCase cases[] = {
      {Field::kMantExp, 0, 0, 0, "··0.0+0·"},      {Field::kMantExp, 1e-38, 0, 0, "··0.0+0·"},
      {Field::kMantExp, 2e-37, 0, 0, "··2.0-37"},  {Field::kMantExp, 1, 0, 0, "··1.0+0·"},
      {Field::kMantExp, 0.5, 0, 0, "··5.0-1·"},    {Field::kMantExp, 0.005, 0, 0, "··5.0-3·"},
      {Field::kMantExp, 0.999, 0, 0, "··1.0-0·"},  {Field::kMantExp, 9.999, 0, 0, "··1.0+1·"},
      {Field::kMantExp, 12345, 0, 0, "··1.2+4·"},  {Field::kMantExp, 1.25, 0, 0, "··1.3+0·"},
      {Field::kMantExp, 99.6, 0, 0, "·10.0+1·"},   {Field::kMantExp, -0.5, 0, 0, "·-5.0-1·"},
      {Field::kMantExp, -2.5e7, 0, 0, "·-2.5+7·"}, {Field::kMantExp, 3e19, 0, 0, "··3.0+19"},
      {Field::kMantExp, 1e-12, 0, 0, "··1.0-12"},  {Field::kMantExp, 1e100, 0, 0, "··1.0+100"},
      {Field::kFixed, 1.25, 0, 1, "1.3"},          {Field::kFixed, 1.15, 0, 1, "1.1"},
      {Field::kFixed, -0.04, 0, 1, "-0.0"},
  };
  Formats f;
  for (const FieldCase& c : cases) {
    std::string expected;
    // The dot takes more than one byte in UTF-8, so it is matched as a prefix and removed by its
    // full size. Stepping one char at a time would leave stray bytes in the expected text.
    for (std::string_view rest = c.written; !rest.empty();) {
      if (rest.starts_with("·")) {
        expected += ' ';
        rest.remove_prefix(std::string_view("·").size());
      } else {
        expected += rest.front();
        rest.remove_prefix(1);
      }
    }
    const std::string got =
        c.field == Field::kMantExp ? f.MantExp(c.x) : f.Fixed(c.x, c.width, c.decimals);
    EXPECT_EQ(got, expected) << "x = " << c.x;
  }
}

// The last member is printed when a row fails; it names the rounding step the row is there for.
struct FixedCase {
  double x;
  int width;
  int decimals;
  const char* written;
  const char* why;
};

// Expected texts worked out from the exact binary value of each double (Python's
// decimal.Decimal(x) shows it), rounded first to 18 significant digits and then to the
// decimals with ties away from zero.
TEST(NumberFormat, FixedFieldRoundsThe18DigitDecimal) {
  // The rows near a tie show that two roundings happen. 1.005 is still below the tie at 18 digits
  // and gives 1.00, whereas 0.1245 becomes an exact tie at 18 digits and gives 0.125; rounding the
  // binary value once would give 0.124.
  const FixedCase cases[] = {
      {0.5, 0, 0, "1", "exact tie goes away from zero"},
      {2.5, 0, 0, "3", "exact tie, not to even"},
      {-2.5, 0, 0, "-3", "negative tie away from zero"},
      {0.125, 0, 2, "0.13", "exact binary tie"},
      {1.005, 0, 2, "1.00", "1.00499999999999989: below the tie at 18 digits too"},
      {2.675, 0, 2, "2.67", "2.67499999999999982"},
      {0.1245, 0, 3, "0.125", "0.124499999999999999556 is 0.124500000000000000 at 18 digits"},
      {0.0195, 0, 3, "0.020", "0.0194999999999999999722 is a tie at 18 digits"},
      {12.3456785, 7, 6, "12.345679", "time field: 12.3456784999999999997 -> tie -> up"},
      {0.0123456789, 7, 6, "0.012346", "time field widened to 8"},
      {9.96, 0, 1, "10.0", "carry into a new digit"},
      {999.95, 6, 1, "1000.0", "999.950000000000045, carry through three nines"},
      {0.96, 0, 0, "1", "carry with no decimals"},
      {3.14159, 8, 2, "    3.14", "right-justified"},
      {-12345.678, 3, 1, "-12345.7", "widened when longer"},
      {7.0, 3, 0, "  7", "no point without decimals"},
      {-0.0, 4, 1, " 0.0", "negative zero is not negative"},
      {0.0, 0, 3, "0.000", "zero"},
      {1e-300, 0, 6, "0.000000", "far below the last decimal"},
      {-1e-300, 0, 6, "-0.000000", "negative and far below the last decimal"},
      {0.00005, 0, 4, "0.0001", "first dropped digit is the leading one"},
      {0.00004, 0, 4, "0.0000", "leading digit below 5"},
      {1.2345678901234568e29, 0, 2, "123456789012345678000000000000.00",
       "only 18 significant digits, then zeros"},
      {9.999999999999999e35, 0, 1, "999999999999999895000000000000000000.0",
       "largest double below 1e36 is still a fixed field"},
  };
  Formats f;
  for (const FixedCase& c : cases) {
    EXPECT_EQ(f.Fixed(c.x, c.width, c.decimals), c.written) << c.why;
  }
}

TEST(NumberFormat, FixedFieldOfValuesItCannotHold) {
  // Above the limit the decimals apply to the mantissa: -2.5e40 with none rounds 2.5 to 3 and
  // drops the point. 9.99999e40 with one decimal rounds to 10.0, which has to become 1.0 with the
  // exponent raised to 41.
  const FixedCase cases[] = {
      {1e36, 0, 1, "1.0E+36", "the first magnitude written with an exponent"},
      {-2.5e40, 0, 0, "-3E+40", "mantissa rounded like the fixed field"},
      {9.99999e40, 0, 1, "1.0E+41", "mantissa carried to 10 moves the exponent"},
      {1.5e300, 12, 2, "   1.50E+300", "three exponent digits, right-justified"},
      {kInf, 0, 6, "Inf", "infinity"},
      {-kInf, 6, 1, "  -Inf", "negative infinity, right-justified"},
      {kNaN, 5, 2, "  NaN", "not a number"},
      {-kNaN, 0, 2, "NaN", "NaN has no sign"},
      {1.0, -5, -3, "1", "negative width and decimals act as 0"},
  };
  Formats f;
  for (const FixedCase& c : cases) {
    EXPECT_EQ(f.Fixed(c.x, c.width, c.decimals), c.written) << c.why;
  }
  // A request for 1000 decimals is cut to kMaxFixedDecimals, so the text is "1." and 60 zeros.
  EXPECT_EQ(f.Fixed(1.0, 0, 1000), "1." + std::string(kMaxFixedDecimals, '0'));
}

TEST(NumberFormat, FormatFixedFillsBufferLikeSnprintf) {
  // Eight bytes hold seven characters and the NUL, so the first field, 3.142 padded to width 7,
  // fits exactly.
  char buffer[8];
  EXPECT_EQ(FormatFixed(buffer, sizeof buffer, 3.14159, 7, 3), 7);
  EXPECT_STREQ(buffer, "  3.142");
  // Too small: the field's length is still returned, the text is cut and terminated.
  EXPECT_EQ(FormatFixed(buffer, sizeof buffer, -1234567.891, 12, 2), 12);
  // The whole field is one blank and the 11 characters of -1234567.89; the first seven of these 12
  // characters survive.
  EXPECT_STREQ(buffer, " -12345");
  // With size 3 only two of the seven leading blanks fit, and the result still reports the full
  // width of 10.
  EXPECT_EQ(FormatFixed(buffer, 3, 1.0, 10, 1), 10);
  EXPECT_STREQ(buffer, "  ");
  // Size 0 only measures: nothing may be written, not even the NUL, so a null buffer is allowed
  // here.
  EXPECT_EQ(FormatFixed(nullptr, 0, 1.0, 0, 1), 3);
  // The cut text reads like a complete field with exponent 1. Only the returned 9, which is not
  // below the buffer size, tells a caller that digits of the exponent are gone.
  EXPECT_EQ(FormatMantExp(buffer, sizeof buffer, 1e100), 9);
  EXPECT_STREQ(buffer, "  1.0+1");
}

TEST(NumberFormat, IntegerField) {
  Formats f;
  EXPECT_EQ(f.Integer(0, 0), "0");
  EXPECT_EQ(f.Integer(1, 0), "1");
  EXPECT_EQ(f.Integer(-42, 5), "  -42");
  EXPECT_EQ(f.Integer(123456, 3), "123456");
  EXPECT_EQ(f.Integer(7, 40), std::string(39, ' ') + "7");  // more than one chunk of blanks
  // The smallest long has no positive counterpart in the type, so a formatter that simply negated
  // it would overflow. std::to_string supplies the expected digits whatever the size of long on
  // the platform.
  EXPECT_EQ(f.Integer(std::numeric_limits<long>::min(), 0),
            std::to_string(std::numeric_limits<long>::min()));
  char buffer[4];
  // The width of 2 gives way to the five characters of -1234, and the buffer then keeps three of
  // them.
  EXPECT_EQ(FormatInteger(buffer, sizeof buffer, -1234, 2), 5);
  EXPECT_STREQ(buffer, "-12");
}

struct MantExpCase {
  double x;
  const char* written;
  const char* why;
};

TEST(NumberFormat, MantExpAtItsEdges) {
  // The finite rows depend on two roundings: 100 times the mantissa goes to an integer N with ties
  // to even, then N/100 goes to one decimal with ties away from zero. For 9.949 that is 994.9, N =
  // 995, 9.95 and finally 10.0, where a single rounding would give 9.9.
  const MantExpCase cases[] = {
      // Two-decimal mantissas of 9.95 to 9.99 stay as they are in the normalisation and
      // come out as 10.0: the mantissa is written from the decimal N/100 itself, so 9.95
      // counts as 9.95 even though its nearest double lies below it.
      {9.96, " 10.0+0 ", "mantissa 9.96"},
      {9.97, " 10.0+0 ", "mantissa 9.97"},
      {9.98e5, " 10.0+5 ", "mantissa 9.98"},
      {9.99e-5, "  1.0-4 ", "L = -4.0004 gives e = -4; 99.9 rounds to 100: 1.00"},
      {0.0994, "  9.9-2 ", "L = -1.0026 gives e = -1; N = 99, 0.99 normalised up"},
      {-9.97, "-10.0+0 ", "negative, five characters without a blank"},
      {9.95, " 10.0+0 ", "mantissa 9.95, written from the decimal, not the double below it"},
      {9.949, " 10.0+0 ", "mantissa 9.95 again (994.9 rounds to 995)"},
      {9.94, "  9.9+0 ", "mantissa 9.94 stays below"},
      {1.15, "  1.2+0 ", "mantissa 1.15: the decimal tie goes away from zero"},
      {-1.15e3, " -1.2+3 ", "negative tie away from zero"},
      {1045, "  1.0+3 ", "104.5 rounds to even 104: 1.04"},
      {1055, "  1.1+3 ", "105.5 rounds to even 106: 1.06"},
      {1000, "  1.0+3 ", "L of a power of ten may fall just below the integer"},
      {0.001, "  1.0-3 ", "negative power of ten"},
      {0.01, "  1.0-2 ", "negative power of ten"},
      {1e-37, "  1.0-37", "the smallest magnitude not written as zero"},
      {9.99e-38, "  0.0+0 ", "just below 1e-37"},
      {-0.0, "  0.0+0 ", "negative zero"},
      {-1e-40, "  0.0+0 ", "negative and tiny: no sign"},
      {-1e200, " -1.0+200", "three exponent digits, negative value"},
      {1e300, "  1.0+300", "large exponent"},
      {1.7976931348623157e308, "  1.8+308", "largest double: 100 x would overflow"},
      {-1.7976931348623157e308, " -1.8+308", "most negative double"},
      {kInf, "     Inf", "infinity"},
      {-kInf, "    -Inf", "negative infinity"},
      {kNaN, "     NaN", "not a number"},
  };
  Formats f;
  for (const MantExpCase& c : cases) {
    EXPECT_EQ(f.MantExp(c.x), c.written) << c.why;
  }
}

// An independent fixed-point field: the exact decimal expansion of the double (glibc's
// printf prints every digit when asked for enough), rounded with string arithmetic to 18
// significant digits (ties to even, as printf does) and then to the decimals (ties away).
std::string RoundedUp(std::string digits, size_t length) {  // digits[0, length) plus one
  // The carry runs left over trailing nines, turning them into zeros, until it meets a digit that
  // can be raised.
  size_t i = length;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  // With nothing but nines the result is one digit longer than length: "99" becomes "100". A
  // caller that counts the point's place from the left must move it by one.
  if (i == 0) return "1" + digits.substr(0, length);
  ++digits[i - 1];
  return digits.substr(0, length);
}

// Works for finite values. For 0.1245 with 3 decimals the digits are "01244999..." with the point
// after the first; 18 significant digits turn them into "01245000...", the first dropped digit is
// then 5, and "0124" is raised to "0125", giving "0.125". The number of decimals must stay below
// the 400 printed, as the digit after the last kept one is read.
std::string OracleFixed(double x, int decimals) {
  char exact[1200];
  // The sign is left out here and put back at the end, so the string work sees digits only. The
  // values of the random test are at least about 1e-20, whose binary fractions end well within 400
  // decimals, so nothing has been rounded yet. The longest double needs 309 digits before the
  // point, which the buffer holds easily.
  std::snprintf(exact, sizeof exact, "%.400f", std::fabs(x));
  std::string text = exact;
  const size_t point = text.find('.');
  std::string digits = text.substr(0, point) + text.substr(point + 1);
  int pointAt = static_cast<int>(point);  // digits before the point
  // Zeros in front are not significant, so the 18 digits are counted from the first other digit. A
  // value of zero has none and skips this rounding.
  const size_t lead = digits.find_first_not_of('0');
  if (lead != std::string::npos) {
    // To 18 significant digits.
    const size_t keep = lead + 18;
    if (keep < digits.size()) {
      const std::string rest = digits.substr(keep);
      // Up when the dropped part is more than half, or exactly half after an odd digit, which is
      // the ties-to-even rule.
      const bool up = rest[0] > '5' ||
                      (rest[0] == '5' && (rest.find_first_not_of('0', 1) != std::string::npos ||
                                          (digits[keep - 1] - '0') % 2 == 1));
      std::string kept = up ? RoundedUp(digits, keep) : digits.substr(0, keep);
      // The carry put a new digit in front, so one more digit now stands before the point.
      if (kept.size() > keep) ++pointAt;
      // Zeros replace the dropped digits so that the places after the point keep their positions
      // and the second rounding still finds a digit to look at.
      digits = kept + std::string(digits.size() - keep, '0');
    }
  }
  // To the decimals, ties away.
  const size_t keep = static_cast<size_t>(pointAt + decimals);
  std::string kept = digits.substr(0, keep);
  // The first dropped digit alone decides, since a 5 goes up whatever follows it. A result longer
  // by a carry needs no correction here, because the integer and the decimals are split by
  // counting from the end.
  if (digits[keep] >= '5') kept = RoundedUp(digits, keep);
  std::string integer = kept.substr(0, kept.size() - decimals);
  // Strips leading zeros but leaves the last digit: for "0" the search finds nothing and the
  // minimum is 0, so the zero stays.
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
  if (integer.empty()) integer = "0";
  // The sign follows the unrounded value: -0.04 with one decimal keeps its "-", while negative
  // zero is not below zero and gets none.
  std::string result = (x < 0 ? "-" : "") + integer;
  if (decimals > 0) result += "." + kept.substr(kept.size() - decimals);
  return result;
}

TEST(NumberFormat, ScientificFieldOfTheRangeDialogue) {
  // The four-digit exponent keeps the width independent of the value, as a double's exponent needs
  // at most three. Non-finite values fill the same width: with 15 digits NaN stands behind 20
  // blanks.
  struct Case {
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {0.0015, 2, " 1.5E-0003"},
      {-0.0015, 2, "-1.5E-0003"},
      {0.0, 2, " 0.0E+0000"},
      {9.96, 2, " 1.0E+0001"},  // the carry raises the exponent
      {9.94, 2, " 9.9E+0000"},
      {0.125, 2, " 1.3E-0001"},  // a tie of the decimal goes away from zero
      {-0.125, 2, "-1.3E-0001"},
      {1.05, 2, " 1.1E+0000"},  // 1.05 is 1.0500000000000000444: up
      {2.5e-300, 2, " 2.5E-0300"},
      {1.7976931348623157e308, 2, " 1.8E+0308"},
      {4.9e-324, 2, " 4.9E-0324"},
      {12.345678901234567, 15, " 1.23456789012346E+0001"},
      {0.31234567, 15, " 3.12345670000000E-0001"},
      {kInf, 2, "       Inf"},
      {-kInf, 2, "      -Inf"},
      {kNaN, 15, "                    NaN"},
  };
  Formats f;
  for (const Case& c : cases) EXPECT_EQ(f.Scientific(c.x, c.digits), c.text) << c.x;
  // Sign position, point, "E", exponent sign and four exponent digits add 8 characters to the
  // digits asked for.
  EXPECT_EQ(f.Scientific(1.0, 2).size(), 10u);
  EXPECT_EQ(f.Scientific(1.0, 15).size(), 23u);
}

TEST(NumberFormat, FixedFieldAgreesWithExactDecimalArithmetic) {
  std::mt19937_64 random(20240611);
  // The upper end stays below 1e36, where the field changes to the exponent form that OracleFixed
  // does not produce.
  std::uniform_real_distribution<double> logMagnitude(-20, 35.9);
  std::uniform_int_distribution<int> decimalsOf(0, 9);
  std::uniform_int_distribution<long> mantissa(1, 99999999);
  Formats f;
  // Stops after ten mismatches, so that one wrong rule does not flood the log with thousands of
  // failures.
  int mismatches = 0;
  for (int i = 0; i < 20000 && mismatches < 10; ++i) {
    const int decimals = decimalsOf(random);
    double x;
    if (i % 2 == 0) {
      x = std::pow(10.0, logMagnitude(random));
    } else {
      // A decimal that ends in 5 just after the last kept place, and its neighbours:
      // the doubles nearest such ties are where the two roundings matter.
      char literal[64];
      // Mantissa 123 with 2 decimals gives "1235e-3", that is 1.235, a tie at the second decimal.
      std::snprintf(literal, sizeof literal, "%ld5e-%d", mantissa(random), decimals + 1);
      x = std::strtod(literal, nullptr);
      // Of the odd rounds a third keep the nearest double, a third take the one just below and a
      // third the one just above.
      if (i % 6 == 3) x = std::nextafter(x, 0.0);
      if (i % 6 == 5) x = std::nextafter(x, kInf);
    }
    // The sign comes last because the steps to the neighbours above take x as positive.
    if (i % 3 == 0) x = -x;
    const std::string got = f.Fixed(x, 0, decimals);
    const std::string expected = OracleFixed(x, decimals);
    if (got != expected) {
      ++mismatches;
      ADD_FAILURE() << "x = " << std::hexfloat << x << " decimals " << decimals << ": got " << got
                    << ", exact arithmetic gives " << expected;
    }
  }
}

// Read back, every mantissa/exponent field must name the value to within the rounding of
// its mantissa, with a normalised mantissa and the exponent sign the rule gives.
TEST(NumberFormat, MantExpReadsBackAsTheValue) {
  std::mt19937_64 random(7);
  // The lower end stays above 1e-37, below which the field is written as zero and could not be
  // read back; the upper end stays just under the largest double.
  std::uniform_real_distribution<double> logMagnitude(-36.9, 308.2);
  Formats f;
  for (int i = 0; i < 20000; ++i) {
    double x = std::pow(10.0, logMagnitude(random));
    if (i % 2) x = -x;
    const std::string field = f.MantExp(x);
    // The field is split by position: five characters of mantissa, the exponent's sign, then its
    // digits. The leading blanks and the blank after a one-digit exponent do not disturb the
    // conversions.
    const double m = std::strtod(field.substr(0, 5).c_str(), nullptr);
    const char sign = field[5];
    const int magnitude = std::atoi(field.substr(6).c_str());
    const int e = sign == '-' ? -magnitude : magnitude;
    EXPECT_EQ(field.size(), magnitude >= 100 ? 9u : 8u) << field;
    // The sign character is compared on its own because "-0" and "+0" give the same number: 0.999
    // is written "1.0-0", and its minus sign shows only here.
    EXPECT_EQ(sign, std::fabs(x) < 1 ? '-' : '+') << field;
    EXPECT_GE(std::fabs(m), 1.0) << field;
    // 10.0 is allowed, since a two-decimal mantissa from 9.95 to 9.99 is not normalised again
    // after its last rounding.
    EXPECT_LE(std::fabs(m), 10.0) << field;
    EXPECT_EQ(m < 0, x < 0) << field;
    // One decimal after the two-decimal rounding: at most 0.055 of a unit off.
    EXPECT_NEAR(x / std::pow(10.0, e), m, 0.0551) << std::hexfloat << x << " " << field;
  }
}

std::string Shortest(double x) {
  char text[kShortestMaxLength + 1];
  const int n = FormatShortest(text, sizeof text, x);
  EXPECT_LE(n, kShortestMaxLength);
  return std::string(text, static_cast<size_t>(n));
}

TEST(NumberFormat, ShortestDecimalExamples) {
  // 1e-5 takes the exponent form because "1e-05" has 5 characters against 7 for "0.00001"; 100
  // stays fixed because "1e+02" would be longer. Unlike the other fields, this one keeps the sign
  // of negative zero, which reading back the same double requires.
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {1e-5, "1e-05"},
      {-2.5e20, "-2.5e+20"},
      {1.5, "1.5"},
      {100, "100"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(Shortest(x), want);
  char small[4];
  EXPECT_EQ(FormatShortest(small, sizeof small, 0.125), 5);  // like snprintf: the whole length
  EXPECT_STREQ(small, "0.1");
}

// Every finite double reads back bit for bit; the text is never longer than the 17
// significant digits that always suffice, and in the exponent form one digit fewer would
// no longer name the value.
TEST(NumberFormat, ShortestDecimalReadsBackAsTheSameDouble) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach the whole range of exponents, subnormals included, which a uniform
    // distribution over values would hardly do.
    uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    // An exponent of all ones means infinity or NaN, about one pattern in 2048; those are covered
    // by the examples.
    if (!std::isfinite(x)) continue;
    const std::string text = Shortest(x);
    const double back = std::strtod(text.c_str(), nullptr);
    // Compares bytes because == would accept 0 for -0.
    ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << std::hexfloat << x << " " << text;
    char full[40];
    std::snprintf(full, sizeof full, "%.17g", x);
    EXPECT_LE(text.size(), std::strlen(full)) << text << " against " << full;
    const size_t e = text.find('e');
    // The fixed form may hold zeros that only fill places, as in "100", so its length does not
    // tell how many digits were needed.
    if (e == std::string::npos) continue;
    std::string digits = text.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int n = static_cast<int>(digits.size());
    // A single digit cannot be shortened, and the precision n - 2 would be negative, which printf
    // treats as if none were given.
    if (n > 1) {
      char fewer[40];
      // The precision counts digits after the point, so n - 2 prints n - 1 significant digits: 17
      // digits are retried with 16.
      std::snprintf(fewer, sizeof fewer, "%.*e", n - 2, x);
      EXPECT_NE(std::strtod(fewer, nullptr), x) << text << " against " << fewer;
    }
  }
}

}  // namespace

}  // namespace micropinch
