/*
 * Keeps a character screen as a grid of cells and writes text into one rectangular window of it,
 * wrapping and scrolling there. Write stores runs of plain characters itself and hands the rest to
 * Put; a line feed on the window's bottom row ends in ScrollUp, which passes the departing row to
 * scrolled_ if there is one. rowOf_ maps screen rows to rows of cells_, so a scroll can often
 * reorder indices instead of copying cells. ShowRowsBack overwrites the window's cells with kept
 * rows, so the public writing, window and cursor methods call ShowRowsAsWritten first.
 */
#include "console/text_screen.h"

#include <algorithm>
#include <cstddef>

namespace micropinch {

namespace {

// A printable ASCII character, one cell on every terminal.
bool IsPlainAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 32 && byte < 128;
}

}  // namespace

TextScreen::TextScreen() {
  cells_.fill(ScreenCell{});
  for (int row = 0; row < kScreenRows; ++row) rowOf_[row] = static_cast<uint8_t>(row);
}

// Bounds are 1-based and inclusive. Bad bounds leave window and cursor as they were; good ones
// move the cursor to the top left corner and keep the cells.
void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  ShowRowsAsWritten();
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursorColumn_ = left_;
  cursorRow_ = top_;
  ++changes_;
}

void TextScreen::ClearWindow() {
  ShowRowsAsWritten();
  for (int row = top_; row <= bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) {
      cells_[Index(column, row)] = ScreenCell{' ', attribute_};
    }
  }
  cursorColumn_ = left_;
  cursorRow_ = top_;
  ++changes_;
}

// Takes 1-based positions relative to the window: with left_ 11, column 5 is screen column 15. A
// position outside the window is ignored.
void TextScreen::PlaceCursor(int column, int row) {
  ShowRowsAsWritten();
  int absColumn = left_ + column - 1;
  int absRow = top_ + row - 1;
  if (column < 1 || row < 1 || absColumn > right_ || absRow > bottom_) return;
  cursorColumn_ = absColumn;
  cursorRow_ = absRow;
  ++changes_;
}

void TextScreen::Write(std::string_view text) {
  ShowRowsAsWritten();
  ++changes_;
  const char* next = text.data();
  const char* const end = next + text.size();
  while (next != end) {
    // The common case inline: printable characters short of the window's last column,
    // stored straight into the cursor's row.
    ScreenCell* cell = &cells_[Index(cursorColumn_, cursorRow_)];
    // Stops short of the last column, which Put must fill because it wraps. With right_ 80, the
    // cursor at 78 and five characters left, two are stored here, Put takes the third, and the
    // loop goes on in the next row.
    const char* const stop = next + std::min<std::ptrdiff_t>(end - next, right_ - cursorColumn_);
    const char* const start = next;
    while (next != stop && IsPlainAscii(*next)) *cell++ = ScreenCell{*next++, attribute_};
    cursorColumn_ += static_cast<int>(next - start);
    if (next != end) Put(*next++);  // a control character, or the last column
  }
}

void TextScreen::Put(char c) {
  ShowRowsAsWritten();
  ++changes_;
  switch (c) {
    case '\r':
      cursorColumn_ = left_;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      if (cursorColumn_ > left_) --cursorColumn_;
      return;
    default:
      break;
  }
  // The cast keeps bytes from 128 up out of this test where char is signed, so they become '?'
  // instead of vanishing.
  if (static_cast<unsigned char>(c) < 32) return;  // bell and other controls: no cell
  if (!IsPlainAscii(c)) c = '?';
  cells_[Index(cursorColumn_, cursorRow_)] = ScreenCell{c, attribute_};
  if (cursorColumn_ < right_) {
    ++cursorColumn_;
  } else {
    // Wraps as soon as the last column is filled, so a line feed right after a full row leaves an
    // empty row.
    cursorColumn_ = left_;
    LineFeed();
  }
}

void TextScreen::NewLine() {
  ShowRowsAsWritten();
  ++changes_;
  cursorColumn_ = left_;
  LineFeed();
}

void TextScreen::LineFeed() {
  if (cursorRow_ < bottom_) {
    ++cursorRow_;
  } else {
    ScrollUp();
  }
}

// True when every row of the window holds the same cells outside the window's columns,
// so whole rows can move without moving anything outside the window.
bool TextScreen::OutsideColumnsAlike() const {
  if (left_ == 1 && right_ == kScreenColumns) return true;
  const ScreenCell& first = Cell(left_ > 1 ? 1 : kScreenColumns, top_);
  for (int row = top_; row <= bottom_; ++row) {
    for (int column = 1; column < left_; ++column) {
      if (!(Cell(column, row) == first)) return false;
    }
    for (int column = right_ + 1; column <= kScreenColumns; ++column) {
      if (!(Cell(column, row) == first)) return false;
    }
  }
  return true;
}

void TextScreen::ScrollUp() {
  // Must come before the cells move or are blanked, as the top row is lost below.
  if (scrolled_) scrolled_->Push(&cells_[Index(left_, top_)], right_ - left_ + 1);
  if (OutsideColumnsAlike()) {
    // The old top row's storage becomes the bottom row, so it is blanked only after the rotation.
    std::rotate(&rowOf_[top_ - 1], &rowOf_[top_], &rowOf_[bottom_]);
    std::fill_n(&cells_[Index(left_, bottom_)], right_ - left_ + 1, ScreenCell{' ', attribute_});
    return;
  }
  // Goes from the top down so that each row is copied before it is overwritten.
  for (int row = top_; row < bottom_; ++row) {
    std::copy_n(&cells_[Index(left_, row + 1)], right_ - left_ + 1, &cells_[Index(left_, row)]);
  }
  std::fill_n(&cells_[Index(left_, bottom_)], right_ - left_ + 1, ScreenCell{' ', attribute_});
}

int TextScreen::ShowRowsBack(int back) {
  const int shownRows = cursorRow_ - top_;  // the window's rows above the cursor's
  if (scrolled_ == nullptr || shownRows <= 0) return 0;
  const int width = right_ - left_ + 1;
  const int earlier = scrolled_->size();
  back = std::clamp(back, 0, earlier);
  // Only the step away from the written view saves the rows; later the window holds earlier rows,
  // and saving those would lose the written text.
  if (rowsBack_ == 0) {
    if (back == 0) return 0;
    for (int i = 0; i < shownRows; ++i) scrolled_->Hold(i, &cells_[Index(left_, top_ + i)], width);
  }
  // Row i of the window shows line earlier - back + i of the kept rows followed by the
  // rows as written.
  for (int i = 0; i < shownRows; ++i) {
    const int line = earlier - back + i;
    const ScreenCell* cells =
        line < earlier ? scrolled_->Row(line) : scrolled_->Held(line - earlier);
    std::copy_n(cells, width, &cells_[Index(left_, top_ + i)]);
  }
  rowsBack_ = back;
  ++changes_;
  return back;
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (int column = 1; column <= kScreenColumns; ++column) text += Cell(column, row).character;
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

ScreenView TextScreen::View() const {
  ScreenView view;
  // The view points into cells_ and copies nothing, so later writes show through it, while a later
  // rotation of rowOf_ leaves its row order outdated.
  for (int row = 0; row < kScreenRows; ++row)
    view.rows[row] = &cells_[rowOf_[row] * kScreenColumns];
  view.cursorColumn = cursorColumn_ - 1;
  view.cursorRow = cursorRow_ - 1;
  return view;
}

}  // namespace micropinch
