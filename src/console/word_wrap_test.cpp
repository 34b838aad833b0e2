#include "console/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace micropinch {

namespace {

TEST(WrapAtWords, BreaksAtTheBlanksBetweenWords) {
  struct Case {
    const char* text;
    int width, indent;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"abc def", 10, 2, {"abc def"}},
      {"aaa bbb ccc", 7, 2, {"aaa bbb", "  ccc"}},
      {"aaaa bbbb", 9, 2, {"aaaa bbbb"}},         // exactly the width
      {"aaaa bbbbb", 9, 2, {"aaaa", "  bbbbb"}},  // one more
      {"  aaa bbb", 7, 4, {"  aaa", "    bbb"}},  // own blanks kept, then the indent
      {"a  b   c", 4, 0, {"a  b", "c"}},          // blanks dropped at the break only
      {"abc   ", 10, 2, {"abc"}},                 // trailing blanks
      {"", 10, 2, {""}},
      {"abcdefghij", 4, 1, {"abcd", " efg", " hij"}},  // a word wider than a line
      {"xy abcdefgh", 5, 0, {"xy", "abcde", "fgh"}},   // such a word after another
      {"ab cd", 2, 5, {"ab", " c", " d"}},             // an indent that leaves no room
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapAtWords(c.text, c.width, c.indent), c.lines)
        << '"' << c.text << "\" in " << c.width;
  }
}

// Long sentences: every line fits, and the lines joined again give the text.
TEST(WrapAtWords, KeepsEveryWordWholeWithinTheWidth) {
  const std::string text =
      "  Bz = 1e+06 G: the first step of the run is undefined: the pressure of the axial "
      "field, 9.7e+04 times that of the gas, drives the column apart so fast that in one "
      "step its kinetic energy exceeds its energy; it comes from mb1, ksi1, mb2, ksi2, P, R";
  for (int width : {20, 40, 79}) {
    const std::vector<std::string> lines = WrapAtWords(text, width, 4);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), static_cast<size_t>(width)) << lines[i];
      EXPECT_NE(lines[i].back(), ' ') << lines[i];
      if (i > 0) joined += ' ';  // appended: " " + a string draws GCC 12's false -Wrestrict
      joined += i == 0 ? std::string_view(lines[i]) : std::string_view(lines[i]).substr(4);
    }
    EXPECT_EQ(joined, text) << width;
  }
}

}  // namespace

}  // namespace micropinch
