#include "console/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "model/numeric.h"

namespace micropinch {

namespace {

constexpr int kSignificantDigits = 18;

// Room for the unpadded text of any field: sign, up to 37 integer digits (a value below
// 1e36 that rounds up), point and decimals; or the mantissa/exponent form of a large value.
constexpr int kTextCapacity = 1 + 37 + 1 + kMaxFixedDecimals + 8;

// The nearest decimal of 18 significant digits to a finite magnitude:
// magnitude ~ d0.d1d2...d17 x 10^exponent, d0 non-zero unless the magnitude is 0.
struct Decimal18 {
  char digits[kSignificantDigits];
  int exponent;
};

// std::to_chars with a precision is exact (correctly rounded), like glibc's "%.17e",
// and neither allocates nor looks at the locale.
Decimal18 Expand18(double magnitude) {
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, magnitude,
                                    std::chars_format::scientific, kSignificantDigits - 1);
  // text holds "d.ddddddddddddddddde+XX" (exponent of two or three digits).
  Decimal18 decimal;
  decimal.digits[0] = text[0];
  std::memcpy(decimal.digits + 1, text + 2, kSignificantDigits - 1);
  const char* p = text + 1 + kSignificantDigits + 1;  // after 'e'
  const bool negativeExponent = *p == '-';
  int exponent = 0;
  for (++p; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  decimal.exponent = negativeExponent ? -exponent : exponent;
  return decimal;
}

// The integer formed by the first `kept` digits of the decimal (kept may be below 1 or
// above 18: missing digits are zeros), raised by one when the first dropped digit is 5
// or more. Writes its digits to out (leading zeros possible, one more digit than `kept`
// after a carry out of the first) and returns their count.
int KeepDigits(const Decimal18& decimal, int kept, char* out) {
  if (kept <= 0) {
    out[0] = (kept == 0 && decimal.digits[0] >= '5') ? '1' : '0';
    return 1;
  }
  if (kept >= kSignificantDigits) {
    std::memcpy(out, decimal.digits, kSignificantDigits);
    std::fill(out + kSignificantDigits, out + kept, '0');
    return kept;
  }
  std::memcpy(out + 1, decimal.digits, kept);
  int count = kept;
  if (decimal.digits[kept] >= '5') {
    int i = kept;  // out[1..kept] holds the kept digits
    while (i >= 1 && out[i] == '9') out[i--] = '0';
    if (i >= 1) {
      ++out[i];
    } else {
      out[0] = '1';
      return count + 1;
    }
  }
  std::memmove(out, out + 1, count);
  return count;
}

int CopyText(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return static_cast<int>(text.size());
}

// |value| >= kFixedFieldLimit: d.ddd...E+XX, the mantissa cut to `decimals` decimals.
int LargeText(char* text, const Decimal18& decimal, int decimals) {
  char digits[kMaxFixedDecimals + 2];
  int count = KeepDigits(decimal, decimals + 1, digits);
  int exponent = decimal.exponent;
  if (count > decimals + 1) ++exponent;  // 9.99... carried to 10.00...: one place up
  int n = 0;
  text[n++] = digits[0];
  if (decimals > 0) {
    text[n++] = '.';
    std::memcpy(text + n, digits + 1, decimals);
    n += decimals;
  }
  text[n++] = 'E';
  text[n++] = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text[n++] = '0';
  return static_cast<int>(std::to_chars(text + n, text + n + 4, magnitude).ptr - text);
}

// The fixed-point text of value without padding; returns its length (<= kTextCapacity).
int FixedText(char* text, double value, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
  if (std::isnan(value)) return CopyText(text, "NaN");
  int n = 0;
  if (value < 0) text[n++] = '-';
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return n + CopyText(text + n, "Inf");
  const Decimal18 decimal = Expand18(magnitude);
  if (magnitude >= kFixedFieldLimit) return n + LargeText(text + n, decimal, decimals);

  // The 18-digit decimal cut at the decimals' place, as an integer count of units of
  // the last decimal; then padded to at least one digit before the point.
  char digits[1 + 37 + kMaxFixedDecimals];
  int count = KeepDigits(decimal, decimal.exponent + 1 + decimals, digits);
  if (count < decimals + 1) {
    const int missing = decimals + 1 - count;
    std::memmove(digits + missing, digits, count);
    std::memset(digits, '0', missing);
    count = decimals + 1;
  }
  const int point = count - decimals;
  int first = 0;
  while (first < point - 1 && digits[first] == '0') ++first;
  n += CopyText(text + n, std::string_view(digits + first, point - first));
  if (decimals > 0) {
    text[n++] = '.';
    n += CopyText(text + n, std::string_view(digits + point, decimals));
  }
  return n;
}

// Copies a field of `padding` blanks and then text into buffer, like snprintf.
int Emit(char* buffer, size_t size, int padding, const char* text, int length) {
  const int total = padding + length;
  if (size > 0) {
    const size_t room = size - 1;
    const size_t blanks = std::min(room, static_cast<size_t>(padding));
    std::memset(buffer, ' ', blanks);
    const size_t rest = std::min(room - blanks, static_cast<size_t>(length));
    std::memcpy(buffer + blanks, text, rest);
    buffer[blanks + rest] = '\0';
  }
  return total;
}

void WriteBlanks(TextStream& out, int count) {
  static constexpr std::string_view kBlanks = "                                ";
  while (count > 0) {
    const int chunk = std::min(count, static_cast<int>(kBlanks.size()));
    out.Write(kBlanks.substr(0, chunk));
    count -= chunk;
  }
}

void WritePadded(TextStream& out, int width, const char* text, int length) {
  WriteBlanks(out, width - length);
  out.Write(std::string_view(text, length));
}

int IntegerText(char* text, long value) {
  return static_cast<int>(std::to_chars(text, text + kTextCapacity, value).ptr - text);
}

// SafeExp(e * ln 10), the scale of the mantissa/exponent field, for the exponents a
// double can have: formed once, then looked up, bit for bit the same values.
double PowerOfTen(long e) {
  constexpr long kLowest = -330, kHighest = 310;
  struct Table {
    double value[kHighest - kLowest + 1];
    Table() {
      for (long k = kLowest; k <= kHighest; ++k) {
        value[k - kLowest] = SafeExp(static_cast<double>(k) * std::numbers::ln10);
      }
    }
  };
  static const Table table;
  if (e < kLowest || e > kHighest) return SafeExp(static_cast<double>(e) * std::numbers::ln10);
  return table.value[e - kLowest];
}

// value / divisor rounded to an integer, halves away from zero.
long RoundHalfAwayFromZero(long value, long divisor) {
  const long magnitude = (std::labs(value) + divisor / 2) / divisor;
  return value < 0 ? -magnitude : magnitude;
}

// tenths / 10 with one decimal: "9.9", "10.0", "-5.0".
int TenthsText(char* text, long tenths) {
  int n = 0;
  if (tenths < 0) text[n++] = '-';
  const long magnitude = std::labs(tenths);
  n = static_cast<int>(std::to_chars(text + n, text + kTextCapacity, magnitude / 10).ptr - text);
  text[n++] = '.';
  text[n++] = static_cast<char>('0' + magnitude % 10);
  return n;
}

// The mantissa/exponent text, unpadded; returns its length (<= kMantExpMaxLength).
int MantExpText(char* text, double x) {
  if (!std::isfinite(x)) {
    const int length = FixedText(text, x, 0);  // "Inf", "-Inf", "NaN"
    std::memmove(text + 8 - length, text, length);
    std::memset(text, ' ', 8 - length);
    return 8;
  }
  if (std::fabs(x) < 1e-37) return CopyText(text, "  0.0+0 ");

  constexpr double kLn10 = std::numbers::ln10;
  const double L = std::log(std::fabs(x)) / kLn10;
  long e = static_cast<long>(L);  // toward zero; |L| <= 309 here
  const char s = L < 0 ? '-' : '+';
  // 100 * x overflows for |x| above about 1.8e306, where the quotient itself is still
  // an ordinary number; there the scale is divided out first.
  const double power = PowerOfTen(e);
  double scaled = 100 * x / power;
  if (std::isinf(scaled)) scaled = x / power * 100;
  const double N = std::nearbyint(scaled);  // ties to even in the default rounding mode
  // The mantissa is the decimal N/100, normalised by a factor of ten; it is written from
  // that decimal itself, one decimal kept and ties away from zero, so the two-decimal
  // mantissas 9.95 to 9.99 all come out as 10.0 (the double nearest 9.95 lies below it).
  const long digits = static_cast<long>(N);  // |N| <= 1000
  long tenths;                               // the written mantissa times 10
  if (std::labs(digits) < 100) {             // |m| < 1: m = 10 m, exactly digits / 10
    tenths = digits;
    e = e - 1;
  } else if (std::labs(digits) >= 1000) {  // |m| >= 10: m = m / 10 = digits / 1000
    tenths = RoundHalfAwayFromZero(digits, 100);
    e = e + 1;
  } else {  // m = digits / 100
    tenths = RoundHalfAwayFromZero(digits, 10);
  }

  char mantissa[kTextCapacity];
  const int mantissaLength = TenthsText(mantissa, tenths);
  int n = std::max(5 - mantissaLength, 0);
  std::memset(text, ' ', n);
  std::memcpy(text + n, mantissa, mantissaLength);
  n += mantissaLength;
  text[n++] = s;
  const long magnitude = e < 0 ? -e : e;
  n = static_cast<int>(std::to_chars(text + n, text + n + 4, magnitude).ptr - text);
  if (magnitude < 10) text[n++] = ' ';
  return n;
}

}  // namespace

int FormatFixed(char* buffer, size_t size, double value, int width, int decimals) {
  char text[kTextCapacity];
  const int length = FixedText(text, value, decimals);
  return Emit(buffer, size, std::max(width - length, 0), text, length);
}

void WriteFixed(TextStream& out, double value, int width, int decimals) {
  char text[kTextCapacity];
  WritePadded(out, width, text, FixedText(text, value, decimals));
}

int FormatInteger(char* buffer, size_t size, long value, int width) {
  char text[kTextCapacity];
  const int length = IntegerText(text, value);
  return Emit(buffer, size, std::max(width - length, 0), text, length);
}

void WriteInteger(TextStream& out, long value, int width) {
  char text[kTextCapacity];
  WritePadded(out, width, text, IntegerText(text, value));
}

int FormatMantExp(char* buffer, size_t size, double x) {
  char text[kTextCapacity];
  const int length = MantExpText(text, x);
  return Emit(buffer, size, 0, text, length);
}

void WriteMantExp(TextStream& out, double x) {
  char text[kTextCapacity];
  out.Write(std::string_view(text, MantExpText(text, x)));
}

int FormatScientific(char* buffer, size_t size, double value, int digits) {
  digits = std::clamp(digits, 2, kSignificantDigits);
  const int width = digits + 8;
  char text[kSignificantDigits + 12];
  int n = 0;
  if (std::isnan(value) || std::isinf(value)) {
    const std::string_view word = std::isnan(value) ? "NaN" : value < 0 ? "-Inf" : "Inf";
    n = CopyText(text, word);
    return Emit(buffer, size, width - n, text, n);
  }
  text[n++] = value < 0 ? '-' : ' ';
  const Decimal18 decimal = Expand18(std::fabs(value));
  char kept[kSignificantDigits + 1];
  const int count = KeepDigits(decimal, digits, kept);
  int exponent = decimal.exponent;
  if (count > digits) ++exponent;  // 9.96 carried to 10.0: one place up
  text[n++] = kept[0];
  text[n++] = '.';
  std::memcpy(text + n, kept + 1, static_cast<size_t>(digits - 1));
  n += digits - 1;
  text[n++] = 'E';
  text[n++] = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  for (int place = 1000; place >= 1; place /= 10)
    text[n++] = static_cast<char>('0' + magnitude / place % 10);
  return Emit(buffer, size, 0, text, n);
}

void WriteScientific(TextStream& out, double value, int digits) {
  char text[kSignificantDigits + 12];
  const int n = FormatScientific(text, sizeof text, value, digits);
  out.Write(std::string_view(text, static_cast<size_t>(std::min<int>(n, sizeof text - 1))));
}

int FormatShortest(char* buffer, size_t size, double value) {
  char text[kShortestMaxLength + 1];
  int n = 0;
  if (std::isnan(value)) {
    std::memcpy(text, "nan", 3);
    n = 3;
  } else {
    // Without a precision, to_chars writes the shortest form that reads back exactly.
    n = static_cast<int>(std::to_chars(text, text + sizeof text, value).ptr - text);
  }
  return Emit(buffer, size, 0, text, n);
}

}  // namespace micropinch
