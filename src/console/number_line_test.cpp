/*
 * Checks how the first word of an input line is classified and which value it yields. A table
 * drives one parameterised test over accepted and rejected spellings, a second test looks at the
 * word handed back, and a loop feeds pseudo-random lines to the parser to see that an accepted
 * number is finite.
 */
#include "console/number_line.h"

#include <gtest/gtest.h>

#include <cmath>

namespace micropinch {

namespace {

// The value is compared only for kNumber; the other rows carry a 0 that is not used.
struct NumberCase {
  const char* line;
  NumberWord kind;
  double value;
};

class ParseNumberWordTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberWordTest, ReadsTheFirstWord) {
  const NumberCase& c = GetParam();
  // No row expects -999, so finding it afterwards shows that a rejected line left the caller's
  // variable alone.
  double value = -999;
  EXPECT_EQ(ParseNumberWord(c.line, &value), c.kind) << c.line;
  if (c.kind == NumberWord::kNumber) {
    EXPECT_EQ(value, c.value) << c.line;
  } else {
    EXPECT_EQ(value, -999) << "value must not change for " << c.line;
  }
}

// The range limits differ: 1e-400 is too small and reads as 0, while 1e999 would be infinite and
// is rejected. The whole word must fit the grammar, so "12abc" is not taken as 12.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseNumberWordTest,
    testing::Values(
        NumberCase{"12", NumberWord::kNumber, 12},
        NumberCase{"  -2.5  ", NumberWord::kNumber, -2.5}, NumberCase{"+3", NumberWord::kNumber, 3},
        NumberCase{".5", NumberWord::kNumber, 0.5}, NumberCase{"2.", NumberWord::kNumber, 2},
        NumberCase{"1e5", NumberWord::kNumber, 1e5},
        NumberCase{"1.5E-6", NumberWord::kNumber, 1.5e-6},
        NumberCase{"-4e+2 junk after", NumberWord::kNumber, -400},
        NumberCase{"\t7\tx", NumberWord::kNumber, 7}, NumberCase{"0.1", NumberWord::kNumber, 0.1},
        NumberCase{"1e-400", NumberWord::kNumber, 0}, NumberCase{"", NumberWord::kNoWord, 0},
        NumberCase{"    ", NumberWord::kNoWord, 0}, NumberCase{"abc", NumberWord::kNotNumber, 0},
        NumberCase{"1,5", NumberWord::kNotNumber, 0},
        NumberCase{"12abc 3", NumberWord::kNotNumber, 0},
        NumberCase{"e5", NumberWord::kNotNumber, 0}, NumberCase{"1e", NumberWord::kNotNumber, 0},
        NumberCase{"1e+", NumberWord::kNotNumber, 0}, NumberCase{"-", NumberWord::kNotNumber, 0},
        NumberCase{".", NumberWord::kNotNumber, 0}, NumberCase{"+-1", NumberWord::kNotNumber, 0},
        NumberCase{"inf", NumberWord::kNotNumber, 0}, NumberCase{"nan", NumberWord::kNotNumber, 0},
        NumberCase{"0x10", NumberWord::kNotNumber, 0},
        NumberCase{"1e999", NumberWord::kNotNumber, 0}));

TEST(ParseNumberWord, GivesTheWordThatWasRead) {
  double value = 0;
  std::string_view word;
  // The word is handed back even though it is no number, so a caller can quote what was typed.
  EXPECT_EQ(ParseNumberWord("  twelve 12", &value, &word), NumberWord::kNotNumber);
  EXPECT_EQ(word, "twelve");
}

TEST(ParseNumberWord, SurvivesArbitraryBytes) {
  // Whatever arrives on an input line, the parser answers without reading past it.
  unsigned seed = 12345;
  for (int n = 0; n < 20000; ++n) {
    // The line gets no NUL; its length, 0 to 23, goes along in the string_view.
    char line[24];
    int length = static_cast<int>(seed % sizeof line);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      const char alphabet[] = "0123456789+-.eE \t x";
      // About one character in three is an arbitrary byte; the others come from the 19 characters
      // of the alphabet, without its NUL, so that many words get far into the number grammar.
      line[i] = (seed >> 16) % 3 == 0 ? static_cast<char>(seed >> 8) : alphabet[(seed >> 16) % 19];
    }
    seed = seed * 1103515245u + 12345u;
    double value = 0;
    NumberWord kind = ParseNumberWord(std::string_view(line, length), &value);
    if (kind == NumberWord::kNumber) {
      EXPECT_TRUE(std::isfinite(value));
    }
  }
}

}  // namespace

}  // namespace micropinch
