/*
 * Checks the locale-independent formatter and number reader against the C library, whose printf
 * and strtod serve as the reference while the process is in the "C" locale. Formatting tests run
 * the same format and arguments through both sides and compare the texts; reading tests compare
 * value, sign and characters consumed. The last test switches the whole process to a decimal-comma
 * locale, collects its results there and restores "C" before judging them, since the other tests
 * rely on that locale.
 */
#include "model/classic_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace micropinch {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The C library's own text, in the "C" locale the tests run in.
std::string Libc(const char* format, double v) {
  // The longest text comes from %.700f of 1e300: 301 digits, the point and 700 decimals make 1002
  // characters, so nothing is cut.
  char text[1200];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

TEST(FormatClassic, FloatingConversionsAsPrintfInTheCLocale) {
  const char* formats[] = {"%g",     "%.2g",    "%.3g",    "%.4g", "%.6g",   "%.17g", "%e",  "%.0e",
                           "%E",     "%f",      "%.0f",    "%.2f", "%G",     "%+g",   "% g", "%12g",
                           "%-12g|", "%012.3f", "%+08.2e", "%F",   "%10.4G", "%.700f"};
  // Includes values whose rounding changes the exponent: 9.99995 under %.4g becomes 10, and
  // 999999.5 under %g becomes 1e+06. The NaNs can be checked because texts are compared, not
  // numbers.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.5,
                           0.1,
                           120.043,
                           0.180594,
                           1e-5,
                           123456789.,
                           1e17,
                           1.0 / 3.0,
                           5e-324,
                           1e300,
                           -2.5e-10,
                           999999.5,
                           9.99995,
                           4503599627370497.0,
                           kInf,
                           -kInf,
                           kNaN,
                           -kNaN};
  for (const char* format : formats) {
    for (double v : values) {
      char text[1200];
      FormatClassic(text, sizeof text, format, v);
      EXPECT_EQ(text, Libc(format, v)) << format << " of " << v;
    }
  }
}

TEST(FormatClassic, IntegersTextsAndTheirFields) {
  char text[200];
  struct Case {
    std::string got, want;
  };
  // One argument pack feeds both formatters, so the two sides cannot drift apart. The result is
  // copied into a string because the next case overwrites the shared buffer.
  auto both = [&](auto... args) {
    FormatClassic(text, sizeof text, args...);
    std::string got = text;
    char want[200];
    std::snprintf(want, sizeof want, args...);
    return Case{got, want};
  };
  // The length modifiers must narrow as printf does: 300 under %hhd gives 44 and 70000 under %hd
  // gives 4464. A zero under %.0d prints nothing, and each * takes its width or precision from the
  // argument before the value.
  const Case cases[] = {
      both("%d passes", 40),
      both("[%5d|%-5d|%05d|%+d|% d|%.3d|%.0d]", -42, 42, -42, 7, 7, 5, 0),
      both("%ld min %02ld s", 3L, 7L),
      both("%llu of %llu", 12345678901234ULL, 18446744073709551615ULL),
      both("%016llx %X %o", 0xdeadbeefULL, 255u, 8u),
      both("%zu %hhd %hd %jd %td", size_t{9}, 300, 70000, intmax_t{-1}, ptrdiff_t{-2}),
      both("%s = %g%s", "P", 2.5, " torr"),
      both("[%8s|%-8s|%.2s|%c|%3c|%%]", "ab", "ab", "abc", 'x', 'y'),
      both("%*d|%-*d|%.*f", 6, 1, 6, 2, 3, 0.5),
      both("%lld", std::numeric_limits<long long>::min()),
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatClassic, CutsAsSnprintfAndCountsTheWholeText) {
  char text[6] = "xxxxx";
  // "0.25 and more" has 13 characters, of which five and the NUL fit.
  EXPECT_EQ(FormatClassic(text, sizeof text, "%g and %s", 0.25, "more"), 13);
  EXPECT_STREQ(text, "0.25 ");
  // With size 0 not even the NUL may be written, so the earlier text must survive.
  EXPECT_EQ(FormatClassic(text, 0, "%d", 12345), 5);
  EXPECT_STREQ(text, "0.25 ");
  EXPECT_EQ(FormatClassic(nullptr, 0, "%.3f", 1.0), 5);
  const std::string longer(300, 'a');
  EXPECT_EQ(ClassicText("%s|%g", longer.c_str(), 1e-7), longer + "|1e-07");
  EXPECT_EQ(ClassicText("%f us", 1.25), "1.250000 us");
}

struct ReadCase {
  const char* text;
  size_t read;  // characters taken
  double value;
};

TEST(ReadClassicDouble, AsStrtodInTheCLocale) {
  // The count shows where reading stops: "1.2e+25e-30" ends before the second exponent, after 7
  // characters. 2e-324 lies below half the smallest subnormal, about 4.9e-324, and so rounds to
  // zero.
  const ReadCase cases[] = {
      {"1.5", 3, 1.5},        {"-0.25e2", 7, -25},  {"1e-310", 6, 1e-310},
      {"2e-324", 6, 0.0},     {"-1e-400", 7, -0.0}, {"1e400", 5, kInf},
      {"-1e99999", 8, -kInf}, {"1e-99999", 8, 0.0}, {"1.2e+25e-30", 7, 1.2e25},
      {"3,5", 1, 3},          {"inf", 3, kInf},
  };
  for (const ReadCase& c : cases) {
    const std::string text = c.text;
    // No case expects -7, so an output left unwritten fails the comparison.
    double value = -7;
    const char* end = ReadClassicDouble(text.data(), text.data() + text.size(), &value);
    EXPECT_EQ(static_cast<size_t>(end - text.data()), c.read) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    // -0.0 equals 0.0, so only the sign bit tells "-1e-400" from a positive zero.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    EXPECT_EQ(value, std::strtod(c.text, nullptr)) << c.text;
  }
  double value = -7;
  const std::string word = "abc";
  EXPECT_EQ(ReadClassicDouble(word.data(), word.data() + 3, &value), word.data());
  EXPECT_EQ(value, -7);
}

// A locale with a decimal comma, made for the test when the system has none (localedef
// into the test's own folder, found through LOCPATH). Empty with the reason when it
// cannot be had.
std::string UseDecimalComma(std::string* why) {
  const char* name = "de_DE.UTF-8";
  if (std::setlocale(LC_ALL, name)) return name;
  const std::string folder = testing::TempDir() + "classic_format_locales";
  const std::string make = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                           "/" + name + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) == 0) {
    // Must precede the second setlocale, which looks for the locale's folder under this path.
    setenv("LOCPATH", folder.c_str(), 1);
    if (std::setlocale(LC_ALL, name)) return name;
  }
  *why = "no de_DE.UTF-8 locale, and localedef (package locales) could not make one";
  return {};
}

TEST(FormatClassic, KeepsThePointUnderALocaleWithADecimalComma) {
  std::string why;
  if (UseDecimalComma(&why).empty()) GTEST_SKIP() << why;
  char libc[64];
  std::snprintf(libc, sizeof libc, "%g", 120.043);
  const std::string local = libc;
  char text[64];
  FormatClassic(text, sizeof text, "%g +- %.6g", 120.043, 0.180594);
  const std::string classic = text;
  const std::string comma = "12,5";
  double read = 0;
  const char* end = ReadClassicDouble(comma.data(), comma.data() + comma.size(), &read);
  // A reader following the locale would stop at the point and return 1, which is also the starting
  // value of tiny, so only a true underflow to zero passes.
  const std::string point = "1.5e-400";
  double tiny = 1;
  ReadClassicDouble(point.data(), point.data() + point.size(), &tiny);
  // Restored before the first assertion, because a failing ASSERT_EQ leaves the test at once and
  // would keep the comma locale for later tests.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  // Without a comma here the checks below would pass without proving anything.
  ASSERT_EQ(local, "120,043") << "the locale has no decimal comma";
  EXPECT_EQ(classic, "120.043 +- 0.180594");
  EXPECT_EQ(read, 12);
  EXPECT_EQ(end - comma.data(), 2);
  EXPECT_EQ(tiny, 0.0);
}

}  // namespace

}  // namespace micropinch
