/*
 * Formats printf-style text with std::to_chars and reads doubles with std::from_chars, so the
 * decimal sign is a point whatever the locale. The core walks the format once: plain text is
 * copied, and each % is parsed into a Conversion whose type letter picks the helper for its
 * argument. The helpers hand sign and digits to one function that pads them to the width and
 * writes to Output. Output cuts at the buffer's end but counts on, which lets the string version
 * measure first and repeat with enough room.
 */
#include "model/classic_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace micropinch {

namespace {

// The most digits a floating conversion writes after the point: the fixed-point form of
// the smallest subnormal has 751 significant digits, of which those beyond 700 are
// never needed to tell two doubles apart.
constexpr int kMaxFloatPrecision = 700;

// The text so far, cut at the buffer's end as snprintf cuts it; counts the whole length.
class Output {
 public:
  // With a size of 0 the buffer may be null, as neither Put nor Finish then writes to it; the
  // length is still counted.
  Output(char* buffer, size_t size) : buffer_(buffer), size_(size) {}

  void Put(const char* text, size_t n) {
    if (n == 0) return;  // text may then be null
    // One byte is kept for the NUL: with size 8 and 5 characters written, room is 2. The test
    // comes first because the unsigned subtraction would wrap once the text is longer than the
    // buffer.
    if (length_ + 1 < size_) {
      const size_t room = size_ - 1 - length_;
      std::memcpy(buffer_ + length_, text, std::min(room, n));
    }
    length_ += n;
  }
  void Repeat(char c, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(&c, 1);
  }
  // Ends the text with its NUL and returns its whole length.
  int Finish() {
    if (size_ > 0) buffer_[std::min(length_, size_ - 1)] = '\0';
    return static_cast<int>(length_);
  }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

struct Conversion {
  bool left = false;   // '-'
  bool plus = false;   // '+'
  bool blank = false;  // ' '
  bool zero = false;   // '0'
  int width = 0;
  int precision = -1;  // none
  char length = 0;     // 'H' hh, 'h', 'l', 'L' ll, 'j', 'z', 't'
  char conversion = 0;
};

// sign, prefix and digits laid into the field: zeros between the prefix and the digits
// when asked for (`zeroPad`), blanks before or after.
void Field(Output& out, const Conversion& conversion, std::string_view sign,
           std::string_view digits, bool zeroPad) {
  // Width 6 with "-" and "42" gives "-00042" with zeros and three blanks before or after "-42"
  // otherwise; left wins over zeros.
  const size_t used = sign.size() + digits.size();
  const size_t fill = conversion.width > 0 && static_cast<size_t>(conversion.width) > used
                          ? static_cast<size_t>(conversion.width) - used
                          : 0;
  if (!conversion.left && !zeroPad) out.Repeat(' ', fill);
  out.Put(sign.data(), sign.size());
  if (!conversion.left && zeroPad) out.Repeat('0', fill);
  out.Put(digits.data(), digits.size());
  if (conversion.left) out.Repeat(' ', fill);
}

void Integer(Output& out, const Conversion& conversion, uintmax_t magnitude, bool negative) {
  const char c = conversion.conversion;
  const int base = c == 'o' ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
  char digits[72];
  char* end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
  if (c == 'X')
    for (char* p = digits; p < end; ++p) *p = static_cast<char>(std::toupper(*p));
  std::string_view text(digits, static_cast<size_t>(end - digits));
  // A precision is the fewest digits (zero with precision 0 has none), and turns off '0'.
  std::string padded;
  // padded is declared outside this block because text ends up as a view into it.
  if (conversion.precision >= 0) {
    if (conversion.precision == 0 && magnitude == 0) text = {};
    if (text.size() < static_cast<size_t>(conversion.precision)) {
      padded.assign(static_cast<size_t>(conversion.precision) - text.size(), '0');
      padded += text;
      text = padded;
    }
  }
  const bool isSigned = c == 'd' || c == 'i';
  const char* sign = negative                       ? "-"
                     : isSigned && conversion.plus  ? "+"
                     : isSigned && conversion.blank ? " "
                                                    : "";
  // "%08.3d" of 5 is thus 005 after five blanks.
  Field(out, conversion, sign, text, conversion.zero && conversion.precision < 0);
}

void Floating(Output& out, const Conversion& conversion, double value) {
  const char c = static_cast<char>(std::tolower(conversion.conversion));
  const std::chars_format format = c == 'e'   ? std::chars_format::scientific
                                   : c == 'f' ? std::chars_format::fixed
                                              : std::chars_format::general;
  const int precision =
      std::min(conversion.precision < 0 ? 6 : conversion.precision, kMaxFloatPrecision);
  // Sign, the 309 digits of the largest double before the point, the point, the decimals, and room
  // for an exponent.
  char text[1 + 309 + 1 + kMaxFloatPrecision + 8];
  char* end = std::to_chars(text, text + sizeof text, value, format, precision).ptr;
  if (std::isupper(static_cast<unsigned char>(conversion.conversion)))
    for (char* p = text; p < end; ++p) *p = static_cast<char>(std::toupper(*p));
  std::string_view digits(text, static_cast<size_t>(end - text));
  std::string_view sign;
  // The minus is taken from the text and not from a comparison with 0, so that -0.0 keeps its
  // sign; split from the digits, it stays in front of padding zeros.
  if (!digits.empty() && digits.front() == '-') {
    sign = "-";
    digits.remove_prefix(1);
  } else if (conversion.plus) {
    sign = "+";
  } else if (conversion.blank) {
    sign = " ";
  }
  // inf and nan begin with a letter and are padded with blanks even when '0' was given.
  const bool finite = !digits.empty() && std::isdigit(static_cast<unsigned char>(digits.front()));
  Field(out, conversion, sign, digits, conversion.zero && finite);
}

// The text must end with a NUL even when a precision cuts it, as its length is measured first.
void Text(Output& out, const Conversion& conversion, const char* text) {
  if (!text) text = "(null)";
  size_t n = std::strlen(text);
  if (conversion.precision >= 0) n = std::min(n, static_cast<size_t>(conversion.precision));
  Field(out, conversion, {}, std::string_view(text, n), false);
}

// Reads a signed integer argument of the conversion's length.
intmax_t SignedArgument(const Conversion& conversion, va_list& args) {
  // Types shorter than int arrive promoted to int, so they are read as int and narrowed: "%hhd" of
  // 300 gives 44. The list is a reference, so the caller's position moves on.
  switch (conversion.length) {
    case 'H':
      return static_cast<signed char>(va_arg(args, int));
    case 'h':
      return static_cast<short>(va_arg(args, int));
    case 'l':
      return va_arg(args, long);
    case 'L':
      return va_arg(args, long long);
    case 'j':
      return va_arg(args, intmax_t);
    case 'z':
      return static_cast<intmax_t>(va_arg(args, size_t));
    case 't':
      return va_arg(args, ptrdiff_t);
    default:
      return va_arg(args, int);
  }
}

uintmax_t UnsignedArgument(const Conversion& conversion, va_list& args) {
  switch (conversion.length) {
    case 'H':
      return static_cast<unsigned char>(va_arg(args, unsigned));
    case 'h':
      return static_cast<unsigned short>(va_arg(args, unsigned));
    case 'l':
      return va_arg(args, unsigned long);
    case 'L':
      return va_arg(args, unsigned long long);
    case 'j':
      return va_arg(args, uintmax_t);
    case 'z':
      return va_arg(args, size_t);
    case 't':
      return static_cast<uintmax_t>(va_arg(args, ptrdiff_t));
    default:
      return va_arg(args, unsigned);
  }
}

// Without a digit the result is 0 and p stays, so "%.f" has precision 0 and "%d" width 0.
int Digits(const char*& p) {
  int n = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p++ - '0');
  return n;
}

}  // namespace

int FormatClassicV(char* buffer, size_t size, const char* format, va_list args) {
  Output out(buffer, size);
  va_list list;
  // The copy leaves the caller's list where it was, and it is a true va_list object to pass by
  // reference; a va_list parameter may have decayed to a pointer.
  va_copy(list, args);
  for (const char* p = format; *p;) {
    if (*p != '%') {
      const char* next = std::strchr(p, '%');
      const size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
      out.Put(p, n);
      p += n;
      continue;
    }
    const char* start = p++;
    Conversion conversion;
    // A leading 0 is taken here as a flag, so "%08d" has the zero flag and width 8.
    for (;; ++p) {
      if (*p == '-')
        conversion.left = true;
      else if (*p == '+')
        conversion.plus = true;
      else if (*p == ' ')
        conversion.blank = true;
      else if (*p == '0')
        conversion.zero = true;
      else
        break;
    }
    if (*p == '*') {
      ++p;
      conversion.width = va_arg(list, int);
      if (conversion.width < 0) {
        conversion.left = true;
        conversion.width = -conversion.width;
      }
    } else {
      conversion.width = Digits(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        conversion.precision = std::max(va_arg(list, int), -1);
      } else {
        conversion.precision = Digits(p);
      }
    }
    if (*p == 'h' || *p == 'l') {
      conversion.length = *p++;
      if (*p == conversion.length) {
        conversion.length = conversion.length == 'h' ? 'H' : 'L';
        ++p;
      }
    } else if (*p == 'j' || *p == 'z' || *p == 't') {
      conversion.length = *p++;
    }
    // At the end of the format p stays on the NUL, so the loop ends after an unfinished "%5" is
    // written as it stands.
    conversion.conversion = *p ? *p++ : 0;
    switch (conversion.conversion) {
      case 'd':
      case 'i': {
        const intmax_t v = SignedArgument(conversion, list);
        // Negated as unsigned, since -v would overflow for the lowest value; with 64 bits that one
        // gives 2^63.
        const uintmax_t magnitude =
            v < 0 ? uintmax_t{0} - static_cast<uintmax_t>(v) : static_cast<uintmax_t>(v);
        Integer(out, conversion, magnitude, v < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        Integer(out, conversion, UnsignedArgument(conversion, list), false);
        break;
      case 'c': {
        const char c = static_cast<char>(va_arg(list, int));
        Field(out, conversion, {}, std::string_view(&c, 1), false);
        break;
      }
      case 's':
        Text(out, conversion, va_arg(list, const char*));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        Floating(out, conversion, va_arg(list, double));
        break;
      case '%':
        out.Put("%", 1);
        break;
      default:  // not offered: written as it stands
        // Takes no argument of its own, so an argument meant for it would go to the next
        // conversion.
        out.Put(start, static_cast<size_t>(p - start));
        break;
    }
  }
  va_end(list);
  return out.Finish();
}

int FormatClassic(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatClassicV(buffer, size, format, args);
  va_end(args);
  return n;
}

std::string ClassicText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[256];
  const int n = FormatClassicV(small, sizeof small, format, args);
  va_end(args);
  // n leaves out the NUL, so an n of 255 is the longest that fits.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  // The first pass ended the list, so the second starts it anew.
  va_start(args, format);
  FormatClassicV(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(n));
  return text;
}

// Returns the place after the number, or first when there is none, and *value is then left as it
// was. A leading blank or '+' is not accepted.
const char* ReadClassicDouble(const char* first, const char* last, double* value) {
  const std::from_chars_result read = std::from_chars(first, last, *value);
  if (read.ec != std::errc::result_out_of_range) return read.ptr;
  // Beyond the doubles: the wider long double holds almost every such decimal, and its
  // conversion gives the infinity or the zero; past it too, the exponent's sign tells.
  long double wide = 0;
  if (std::from_chars(first, last, wide).ec == std::errc()) {
    *value = static_cast<double>(wide);
  } else {
    // "-1e-99999" has a minus after the e and gives -0.0; "1e99999" gives infinity.
    const std::string_view text(first, static_cast<size_t>(read.ptr - first));
    const size_t e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    const double magnitude = tiny ? 0.0 : HUGE_VAL;
    *value = *first == '-' ? -magnitude : magnitude;
  }
  return read.ptr;
}

}  // namespace micropinch
