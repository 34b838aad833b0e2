#include "console/number_line.h"

#include <cmath>
#include <string>

#include "model/classic_format.h"

namespace micropinch {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Checks the grammar of a decimal number word exactly; from_chars alone would also
// take "inf", "nan" and hexadecimal forms.
bool IsDecimalNumber(std::string_view w) {
  size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  size_t digits = 0;
  while (i < w.size() && IsDigit(w[i])) ++i, ++digits;
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && IsDigit(w[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
    ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < w.size() && IsDigit(w[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == w.size();
}

}  // namespace

NumberWord ParseNumberWord(std::string_view line, double* value, std::string_view* word) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  std::string_view w = line.substr(start, end - start);
  if (word) *word = w;
  if (w.empty()) return NumberWord::kNoWord;
  if (!IsDecimalNumber(w)) return NumberWord::kNotNumber;

  // from_chars takes no leading '+'.
  std::string_view digits = w;
  if (digits.front() == '+') digits.remove_prefix(1);
  // Too small is a number close to zero; too large is no number at all.
  double parsed = 0;
  const char* last = digits.data() + digits.size();
  if (ReadClassicDouble(digits.data(), last, &parsed) != last || std::isinf(parsed))
    return NumberWord::kNotNumber;
  *value = parsed;
  return NumberWord::kNumber;
}

}  // namespace micropinch
