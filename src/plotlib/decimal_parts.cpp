#include "plotlib/decimal_parts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "model/classic_format.h"

namespace micropinch {

namespace {

// The shortest decimal that reads back as a finite, positive double:
// d0.d1d2...d(count-1) x 10^exponent with d0 != 0 and no trailing zeros.
struct ShortDecimal {
  char digits[17];
  int count;
  int exponent;
  // The digits as a whole number (at most 17 of them fit 64 bits).
  uint64_t Whole(int first) const {
    uint64_t n = 0;
    for (int i = 0; i < first && i < count; ++i)
      n = n * 10 + static_cast<uint64_t>(digits[i] - '0');
    return n;
  }
  bool IsPowerOfTen() const { return count == 1 && digits[0] == '1'; }
};

ShortDecimal Shortest(double magnitude) {
  // "d.ddde+XX" or "de-XXX": at most 17 digits, the point, 'e', sign and 3 digits.
  char text[32];
  const auto result =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  ShortDecimal d{};
  const char* p = text;
  while (p < result.ptr && *p != 'e') {
    if (*p != '.') d.digits[d.count++] = *p;
    ++p;
  }
  ++p;  // 'e'
  const bool negative = *p == '-';
  int exponent = 0;
  for (++p; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  d.exponent = negative ? -exponent : exponent;
  return d;
}

// Decimal exponents whose power of ten is a non-zero, finite double, and a little more.
constexpr int kLowestPower = -330, kHighestPower = 310;

}  // namespace

double PowerOfTen(int k) {
  struct Table {
    double value[kHighestPower - kLowestPower + 1];
    Table() {
      // Read correctly rounded, also into the subnormal range.
      for (int e = kLowestPower; e <= kHighestPower; ++e) {
        char text[16];
        const int n = FormatClassic(text, sizeof text, "1e%d", e);
        ReadClassicDouble(text, text + n, &value[e - kLowestPower]);
      }
    }
  };
  static const Table table;
  if (k < kLowestPower) return 0.0;
  if (k > kHighestPower) return std::numeric_limits<double>::infinity();
  return table.value[k - kLowestPower];
}

double DecimalMultiple(double n, int k) {
  // While n and 10^|k| are exact doubles, one product or quotient rounds once.
  constexpr double kExactWhole = 9007199254740992.0;  // 2^53
  if (std::fabs(n) <= kExactWhole && k >= -22 && k <= 22)
    return k < 0 ? n / PowerOfTen(-k) : n * PowerOfTen(k);
  if (!std::isfinite(n) || n == 0 || k < kLowestPower || k > kHighestPower)
    return n * PowerOfTen(k);
  // Otherwise the decimal n * 10^k is read as a whole, which rounds once.
  char text[48];
  const int length = FormatClassic(text, sizeof text, "%.17ge%d", n, k);
  double value = 0;
  ReadClassicDouble(text, text + length, &value);
  return value;
}

int DecimalExponent(double x) {
  if (x == 0 || !std::isfinite(x)) return 0;
  const ShortDecimal d = Shortest(std::fabs(x));
  return d.exponent < 0 && d.IsPowerOfTen() ? d.exponent - 1 : d.exponent;
}

double DecimalMantissa(double x) {
  if (x == 0 || !std::isfinite(x)) return 0.0;
  const ShortDecimal d = Shortest(std::fabs(x));
  double m = 10.0;  // a power of ten below 1: its exponent is one lower than its own
  if (!(d.exponent < 0 && d.IsPowerOfTen())) {
    // The digits read as d.ddd..., rounded once.
    char text[20];
    int n = 0;
    text[n++] = d.digits[0];
    text[n++] = '.';
    for (int i = 1; i < d.count; ++i) text[n++] = d.digits[i];
    std::from_chars(text, text + n, m);
  }
  return x < 0 ? -m : m;
}

double TruncatedDecimal(double x, int k) {
  if (x == 0 || !std::isfinite(x)) return 0.0;
  const ShortDecimal d = Shortest(std::fabs(x));
  // Digits of x / 10^k before its point.
  const long wholeDigits = static_cast<long>(d.exponent) - k + 1;
  if (wholeDigits <= 0) return 0.0;
  const int kept = wholeDigits < d.count ? static_cast<int>(wholeDigits) : d.count;
  // Beyond 10^400 every double is infinite: the zeros to append are cut there.
  const long zeros = std::min(wholeDigits - kept, 400L);
  const double n = DecimalMultiple(static_cast<double>(d.Whole(kept)), static_cast<int>(zeros));
  return x < 0 ? -n : n;
}

}  // namespace micropinch
