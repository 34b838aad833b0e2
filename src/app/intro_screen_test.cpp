/*
 * Runs the intro screen on a scripted console and compares the resulting rows, colours, transcript
 * and leftover keys with what is expected.
 */
#include "app/intro_screen.h"

#include <gtest/gtest.h>

#include "support/scripted_console.h"

namespace micropinch {

namespace {

class IntroScreenTest : public testing::Test, protected ScriptedConsole {
 protected:
  // The key must be queued before this call, since ShowIntroScreen reads one before it returns.
  char Show() {
    TextStream out(&console);
    return ShowIntroScreen(console, out);
  }
};

TEST_F(IntroScreenTest, ShowsSevenLinesFromRowFourAndThePromptOnRow24) {
  keys.Key('x');
  EXPECT_EQ(Show(), 'X');
  const char* expected[] = {
      "",
      "",
      "",
      "     This is a program which calculates the dynamics of the",
      "     micropinching process in a (Z-pinch)-like device. It is",
      "     based on a simple plasma pinch dynamics model designed by",
      "     the authors of the zero-dimensional pinch model, extended with",
      "     equations describing radiative energy losses from the",
      "     plasma column in case of radiation trapping.",
      "                          micropinch, 2026",
  };
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(Row(row), expected[row - 1]) << row;
  for (int row = 11; row <= 23; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(Row(24), "press any key to continue ...X");
  // Ending the line after the echoed key moves the cursor from row 24 to 25.
  EXPECT_EQ(console.screen().CursorRow(), 25);
  EXPECT_EQ(console.screen().Cell(1, 4).attribute, TextScreen::kBrightWhiteAttribute);
  // Nothing is written in this corner, so its colour shows that the clearing used bright white.
  EXPECT_EQ(console.screen().Cell(80, 25).attribute, TextScreen::kBrightWhiteAttribute);
}

TEST_F(IntroScreenTest, ACursorKeyEndsTheWaitWithEscAndLeavesItsScanCode) {
  keys.Extended(scan::kUp);
  // 27 is ESC, which leaves no visible mark in the row checked next.
  EXPECT_EQ(Show(), 27);
  EXPECT_EQ(Row(24), "press any key to continue ...");
  // The second half of the cursor key is still queued and is read as a separate character.
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_EQ(console.GetKeyChar(), 72);  // read as 'H' by the menu
}

TEST_F(IntroScreenTest, LowerCaseIsWrittenUpperCase) {
  keys.Key('q');
  EXPECT_EQ(Show(), 'Q');
  // The transcript must hold the upper-case echo and the line end too, not just the screen.
  EXPECT_NE(sink.transcript.find("continue ...Q\n"), std::string::npos);
}

}  // namespace

}  // namespace micropinch
