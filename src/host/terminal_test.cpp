/*
 * Checks the key mapping as a pure function of the code, without starting curses, both for keys
 * that have a PC equivalent and for codes that must give nothing.
 */
#include "host/terminal.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace micropinch {

namespace {

struct CursesCase {
  int curses;
  unsigned char character;
  unsigned char scan;
};

TEST(PcKeyFromCurses, MapsTerminalKeysToPcCodes) {
  // Extended keys carry character 0 and a scan code, the others a character and scan 0. KEY_F(5)
  // gives 59 + 4 = 63.
  const CursesCase cases[] = {
      {KEY_UP, 0, 72},    {KEY_DOWN, 0, 80},     {KEY_LEFT, 0, 75},  {KEY_RIGHT, 0, 77},
      {KEY_HOME, 0, 71},  {KEY_END, 0, 79},      {KEY_PPAGE, 0, 73}, {KEY_NPAGE, 0, 81},
      {KEY_IC, 0, 82},    {KEY_DC, 0, 83},       {KEY_F(1), 0, 59},  {KEY_F(5), 0, 63},
      {KEY_F(10), 0, 68}, {KEY_BACKSPACE, 8, 0}, {127, 8, 0},        {KEY_ENTER, 13, 0},
      {'\n', 13, 0},      {'\r', 13, 0},         {27, 27, 0},        {'a', 'a', 0},
      {3, 3, 0},          {26, 26, 0},
  };
  for (const CursesCase& c : cases) {
    std::optional<PcKey> key = PcKeyFromCurses(c.curses);
    // Stops the test here, since the next lines dereference the optional.
    ASSERT_TRUE(key.has_value()) << c.curses;
    EXPECT_EQ(key->character, c.character) << c.curses;
    EXPECT_EQ(key->scan, c.scan) << c.curses;
  }
}

TEST(PcKeyFromCurses, KeysAPcKeyboardLacksGiveNothing) {
  EXPECT_FALSE(PcKeyFromCurses(KEY_F(11)).has_value());
  EXPECT_FALSE(PcKeyFromCurses(KEY_MOUSE).has_value());
  EXPECT_FALSE(PcKeyFromCurses(KEY_RESIZE).has_value());
  // Zero lies just below the accepted character range, 1 to 255.
  EXPECT_FALSE(PcKeyFromCurses(0).has_value());
}

}  // namespace

}  // namespace micropinch
