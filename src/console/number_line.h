#pragma once

#include <string_view>

namespace micropinch {

// How a line of number input was understood.
enum class NumberWord {
  kNumber,     // the first word is a decimal number
  kNotNumber,  // the first word is not a decimal number
  kNoWord,     // the line holds only blanks
};

// Reads the first blank-delimited word of a line as a decimal number: optional sign,
// digits with an optional fraction (".5", "2." and "2.5" are numbers), an optional
// exponent with E or e and its own optional sign. The rest of the line is ignored. A
// number beyond the double range is not a number; one below it reads as the nearest
// double (possibly zero). `value` is set only for kNumber;
// `word` (may be null) receives the first word.
NumberWord ParseNumberWord(std::string_view line, double* value, std::string_view* word = nullptr);

}  // namespace micropinch
