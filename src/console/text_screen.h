#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/scrolled_rows.h"
#include "host/screen_sink.h"

namespace micropinch {

// The 80 x 25 text screen as the user sees it: the single truth of what is on the
// screen. Columns and rows count from 1. A text window confines writing, clearing and
// scrolling; the cursor is kept in absolute coordinates and placed relative to the
// window.
class TextScreen {
 public:
  static constexpr uint8_t kNormalAttribute = 7;        // light grey on black
  static constexpr uint8_t kBrightWhiteAttribute = 15;  // high-intensity white on black

  TextScreen();

  // Later text, clearing and scrolling stay inside these absolute corners. Corners
  // outside the screen or crossed leave the window as it was. The cursor goes to the
  // window's top-left corner.
  void SetWindow(int left, int top, int right, int bottom);
  // Blanks the window in the current attribute; the cursor goes to its top-left corner.
  void ClearWindow();
  // Column and row relative to the window; a place outside the window is ignored.
  void PlaceCursor(int column, int row);
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  uint8_t attribute() const { return attribute_; }

  // Writes printable text at the cursor. A character in the window's last column
  // moves the cursor to the start of the next row; past the bottom row the window
  // scrolls up by one. '\r' returns to the window's first column, '\n' moves down a
  // row (scrolling at the bottom), '\b' moves one column left within the row; the
  // bell and other control characters leave the screen as it is. A byte beyond ASCII
  // (a part of a UTF-8 character typed into a line) takes its cell as '?': a terminal
  // would show a multi-byte character in fewer cells, or a stray byte in several, and
  // what it shows would no longer be this screen.
  void Write(std::string_view text);
  void Put(char c);
  // Carriage return and line feed: the start of the next row, scrolling at the bottom.
  void NewLine();

  const ScreenCell& Cell(int column, int row) const { return cells_[Index(column, row)]; }
  // The characters of a row, absolute, with trailing blanks removed.
  std::string RowText(int row) const;
  // Cursor, absolute and relative to the window (both from 1).
  int CursorColumn() const { return cursorColumn_; }
  int CursorRow() const { return cursorRow_; }
  int WhereX() const { return cursorColumn_ - left_ + 1; }
  int WhereY() const { return cursorRow_ - top_ + 1; }
  int windowLeft() const { return left_; }
  int windowTop() const { return top_; }
  int windowRight() const { return right_; }
  int windowBottom() const { return bottom_; }

  // From now on each row that scrolls out of the top of the window is kept in `rows`
  // (nullptr: no longer), which must outlive its use here.
  void KeepScrolledRows(ScrolledRows* rows) {
    ShowRowsAsWritten();
    scrolled_ = rows;
  }
  // Shows in the window's rows above the cursor's row what they held `back` rows
  // earlier, reaching into the kept rows, for reading again what has scrolled away;
  // the cursor's row, the rows below it and the cursor stay. 0 shows the rows as
  // written again. `back` is limited to the rows kept; returns the `back` now shown.
  // Writing, clearing, placing the cursor or setting the window first shows the rows
  // as written.
  int ShowRowsBack(int back);
  int rowsBack() const { return rowsBack_; }

  ScreenView View() const;
  // Counts every change of the cells or the cursor, so a backend can tell whether the
  // screen needs presenting again.
  unsigned long changes() const { return changes_; }
  // Takes the cells, window, cursor and attribute of `saved` (a copy of this screen made
  // earlier), and counts it as a change, so the next present shows it.
  // The rows kept by KeepScrolledRows stay kept; `saved` is shown as it was written.
  void RestoreFrom(const TextScreen& saved) {
    ShowRowsBack(0);
    const unsigned long changes = changes_;
    ScrolledRows* const scrolled = scrolled_;
    *this = saved;
    changes_ = changes + 1;
    scrolled_ = scrolled;
    rowsBack_ = 0;
  }

 private:
  int Index(int column, int row) const { return rowOf_[row - 1] * kScreenColumns + (column - 1); }
  void LineFeed();
  void ScrollUp();
  // Before anything is written: the rows as written, when earlier ones are shown.
  void ShowRowsAsWritten() {
    if (rowsBack_ != 0) ShowRowsBack(0);
  }
  bool OutsideColumnsAlike() const;

  std::array<ScreenCell, kScreenColumns * kScreenRows> cells_;
  // Where each row of the screen is kept in cells_: scrolling a window whose rows hold
  // the same cells outside it (the results table's window beside a blank column 80)
  // only turns this table, instead of copying the window's cells up by a row.
  std::array<uint8_t, kScreenRows> rowOf_;
  int left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
  int cursorColumn_ = 1, cursorRow_ = 1;
  uint8_t attribute_ = kNormalAttribute;
  unsigned long changes_ = 0;
  ScrolledRows* scrolled_ = nullptr;
  int rowsBack_ = 0;  // how far back the rows above the cursor's row are shown
};

}  // namespace micropinch
