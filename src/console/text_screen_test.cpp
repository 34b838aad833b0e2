#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace micropinch {

namespace {

TEST(TextScreen, StartsBlankWithTheCursorHome) {
  TextScreen s;
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(s.RowText(row), "");
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 1);
}

TEST(TextScreen, WritingAtTheRightEdgeWrapsToTheNextRow) {
  TextScreen s;
  s.PlaceCursor(78, 2);
  s.Write("abcd");
  EXPECT_EQ(s.RowText(2), std::string(77, ' ') + "abc");
  EXPECT_EQ(s.RowText(3), "d");
  EXPECT_EQ(s.CursorColumn(), 2);
  EXPECT_EQ(s.CursorRow(), 3);
}

TEST(TextScreen, CursorPlacementIsRelativeToTheWindow) {
  TextScreen s;
  s.SetWindow(1, 5, 79, 25);
  s.PlaceCursor(3, 2);
  EXPECT_EQ(s.CursorColumn(), 3);
  EXPECT_EQ(s.CursorRow(), 6);
  EXPECT_EQ(s.WhereY(), 2);
  s.PlaceCursor(80, 1);  // outside the window: ignored
  EXPECT_EQ(s.CursorColumn(), 3);
  s.PlaceCursor(1, 22);
  EXPECT_EQ(s.CursorRow(), 6);
}

TEST(TextScreen, ScrollingStaysInsideTheWindow) {
  TextScreen s;
  s.PlaceCursor(1, 3);
  s.Write("header");
  s.PlaceCursor(80, 10);
  s.Write("#");  // column 80, outside the window set below
  s.SetWindow(1, 5, 79, 25);
  for (int i = 1; i <= 22; ++i) {
    s.Write("row " + std::to_string(i));
    s.NewLine();
  }
  EXPECT_EQ(s.RowText(3), "header");  // above the window: untouched
  EXPECT_EQ(s.RowText(4), "");
  EXPECT_EQ(s.RowText(5), "row 3");  // rows 1 and 2 scrolled out of the window
  EXPECT_EQ(s.RowText(23), "row 21");
  EXPECT_EQ(s.RowText(24), "row 22");
  EXPECT_EQ(s.Cell(79, 10).character, ' ');
  EXPECT_EQ(s.RowText(25), "");
  EXPECT_EQ(s.Cell(80, 10).character, '#');  // column 80 does not scroll with the window
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(TextScreen, ScrollingBesideABlankColumnAndThenBesideAMarkedOne) {
  // With column 80 blank the window's rows move whole; once column 80 holds a mark they
  // are copied cell by cell. Either way only the window moves.
  TextScreen s;
  s.PlaceCursor(1, 2);
  s.Write("above");
  s.SetWindow(1, 5, 79, 25);
  for (int i = 1; i <= 30; ++i) {
    s.Write("line " + std::to_string(i));
    s.NewLine();
  }
  EXPECT_EQ(s.RowText(2), "above");
  EXPECT_EQ(s.RowText(5), "line 11");  // 30 lines in 21 rows, the last line end scrolled too
  EXPECT_EQ(s.RowText(24), "line 30");
  EXPECT_EQ(s.RowText(25), "");
  s.SetWindow(1, 1, 80, 25);
  s.PlaceCursor(80, 7);
  s.Write("#");
  s.SetWindow(1, 5, 79, 25);
  s.PlaceCursor(1, 21);
  for (int i = 31; i <= 33; ++i) {
    s.Write("line " + std::to_string(i));
    s.NewLine();
  }
  EXPECT_EQ(s.RowText(5), "line 14");
  EXPECT_EQ(s.RowText(7), "line 16" + std::string(72, ' ') + "#");  // the mark did not move
  EXPECT_EQ(s.RowText(22), "line 31");
  EXPECT_EQ(s.RowText(24), "line 33");
  EXPECT_EQ(s.RowText(25), "");
}

TEST(TextScreen, WrapOnTheBottomRowScrolls) {
  TextScreen s;
  s.SetWindow(1, 5, 79, 25);
  s.PlaceCursor(1, 21);
  s.Write(std::string(79, 'x'));
  EXPECT_EQ(s.RowText(24), std::string(79, 'x'));
  EXPECT_EQ(s.RowText(25), "");
  EXPECT_EQ(s.CursorRow(), 25);
}

TEST(TextScreen, ClearBlanksOnlyTheWindowAndHomesTheCursor) {
  TextScreen s;
  s.PlaceCursor(1, 3);
  s.Write("keep");
  s.PlaceCursor(1, 10);
  s.Write("gone");
  s.SetWindow(1, 5, 79, 25);
  s.SetAttribute(TextScreen::kBrightWhiteAttribute);
  s.ClearWindow();
  EXPECT_EQ(s.RowText(3), "keep");
  EXPECT_EQ(s.RowText(10), "");
  EXPECT_EQ(s.Cell(1, 10).attribute, TextScreen::kBrightWhiteAttribute);
  EXPECT_EQ(s.Cell(1, 3).attribute, TextScreen::kNormalAttribute);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 5);
}

TEST(TextScreen, ControlCharacters) {
  TextScreen s;
  s.Write("abc\rX");
  EXPECT_EQ(s.RowText(1), "Xbc");
  s.Write("\b\bY");
  EXPECT_EQ(s.RowText(1), "Ybc");
  s.Write("\a\x1b");  // bell and ESC leave no mark
  EXPECT_EQ(s.RowText(1), "Ybc");
  EXPECT_EQ(s.CursorColumn(), 2);
  s.Write("\n");
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorColumn(), 2);
}

struct WriteCase {
  const char* text;
  const char* row;  // what the row shows
  int cursorColumn;
};

TEST(TextScreen, EveryByteBeyondAsciiTakesOneCellAsAQuestionMark) {
  const WriteCase cases[] = {
      {"\xc3\xa9.", "??.", 4},     // e acute in UTF-8, then an ASCII character
      {"\xef\xbc\x95", "???", 4},  // a fullwidth digit five
      {"a\x80z\xff", "a?z?", 5},   // lone bytes at both ends of the range
      {"~\x7f", "~\x7f", 3},       // the last ASCII codes stay as they are
  };
  for (const WriteCase& c : cases) {
    TextScreen written;
    written.Write(c.text);
    EXPECT_EQ(written.RowText(1), c.row) << c.text;
    EXPECT_EQ(written.CursorColumn(), c.cursorColumn) << c.text;
    TextScreen put;  // one character at a time, as the line input echoes
    for (const char* p = c.text; *p != '\0'; ++p) put.Put(*p);
    EXPECT_EQ(put.RowText(1), c.row) << c.text;
  }
}

// The results table's window below a header, with `lines` lines written into it and
// a prompt on the row after them.
void FillTableWindow(TextScreen& s, int lines) {
  s.PlaceCursor(1, 3);
  s.Write("header");
  s.SetWindow(1, 5, 79, 25);
  for (int i = 1; i <= lines; ++i) {
    s.Write("row " + std::to_string(i));
    s.NewLine();
  }
  s.Write("prompt ? ");
}

struct BackCase {
  int asked;
  int shown;          // the rows back that the screen then shows
  const char* row5;   // the window's first row
  const char* row24;  // the row above the prompt
};

TEST(TextScreen, RowsThatScrolledOutOfTheWindowAreShownAgainAboveTheCursorsRow) {
  // 40 lines in the 21 rows: 20 scrolled away, rows 21..40 on rows 5..24, the prompt on
  // row 25. Each case asks from the rows as written.
  const BackCase cases[] = {
      {5, 5, "row 16", "row 35"}, {20, 20, "row 1", "row 20"}, {1000, 20, "row 1", "row 20"},
      {0, 0, "row 21", "row 40"}, {-3, 0, "row 21", "row 40"},
  };
  for (const BackCase& c : cases) {
    TextScreen s;
    ScrolledRows kept(100);
    s.KeepScrolledRows(&kept);
    FillTableWindow(s, 40);
    ASSERT_EQ(kept.size(), 20);
    EXPECT_EQ(s.ShowRowsBack(c.asked), c.shown) << c.asked;
    EXPECT_EQ(s.rowsBack(), c.shown) << c.asked;
    EXPECT_EQ(s.RowText(5), c.row5) << c.asked;
    EXPECT_EQ(s.RowText(24), c.row24) << c.asked;
    EXPECT_EQ(s.RowText(25), "prompt ?") << c.asked;
    EXPECT_EQ(s.RowText(3), "header") << c.asked;
    EXPECT_EQ(s.CursorRow(), 25);
    EXPECT_EQ(s.CursorColumn(), 10);
  }
}

TEST(TextScreen, BackAndForthEndsOnTheRowsAsWrittenAndWritingShowsThemFirst) {
  TextScreen s;
  ScrolledRows kept(100);
  s.KeepScrolledRows(&kept);
  FillTableWindow(s, 40);
  TextScreen written = s;
  s.ShowRowsBack(20);
  s.ShowRowsBack(7);
  EXPECT_EQ(s.RowText(5), "row 14");
  s.ShowRowsBack(0);
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(s.RowText(row), written.RowText(row));
  s.ShowRowsBack(12);
  s.Write("Y");
  EXPECT_EQ(s.rowsBack(), 0);
  EXPECT_EQ(s.RowText(5), "row 21");
  EXPECT_EQ(s.RowText(24), "row 40");
  EXPECT_EQ(s.RowText(25), "prompt ? Y");
  EXPECT_EQ(kept.size(), 20);  // showing them kept no row twice
  s.ShowRowsBack(3);
  s.KeepScrolledRows(nullptr);  // no longer kept: the rows as written come back first
  EXPECT_EQ(s.RowText(5), "row 21");
  EXPECT_EQ(s.rowsBack(), 0);
}

TEST(TextScreen, AFullStoreKeepsTheNewestRows) {
  TextScreen s;
  ScrolledRows kept(30);
  s.KeepScrolledRows(&kept);
  FillTableWindow(s, 60);  // 40 scrolled away, the last 30 of them kept
  EXPECT_EQ(s.ShowRowsBack(1000), 30);
  EXPECT_EQ(s.RowText(5), "row 11");
  EXPECT_EQ(s.RowText(24), "row 30");
}

TEST(TextScreen, NothingToShowBackWithoutAStoreOrWithAWindowThatNeverScrolled) {
  TextScreen without;
  FillTableWindow(without, 40);
  EXPECT_EQ(without.ShowRowsBack(5), 0);
  EXPECT_EQ(without.RowText(5), "row 21");

  TextScreen unscrolled;
  ScrolledRows kept(100);
  unscrolled.KeepScrolledRows(&kept);
  FillTableWindow(unscrolled, 10);
  EXPECT_EQ(unscrolled.ShowRowsBack(5), 0);
  EXPECT_EQ(unscrolled.RowText(5), "row 1");
  EXPECT_EQ(unscrolled.RowText(15), "prompt ?");
}

TEST(TextScreen, AnInvalidWindowIsIgnored) {
  TextScreen s;
  s.SetWindow(10, 5, 5, 25);
  s.SetWindow(0, 1, 80, 25);
  s.SetWindow(1, 1, 81, 25);
  EXPECT_EQ(s.windowLeft(), 1);
  EXPECT_EQ(s.windowRight(), 80);
  EXPECT_EQ(s.windowBottom(), 25);
}

}  // namespace

}  // namespace micropinch
