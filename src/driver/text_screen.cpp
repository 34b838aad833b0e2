/*
 * Keeps a grid of character cells with a cursor confined to a window, and counts changes. Write
 * stores plain characters itself and hands control characters, and the one at the window's right
 * edge, to Put. Put and NewLine go on to LineFeed, which moves down a row or, on the bottom one,
 * scrolls the window.
 */
#include "driver/text_screen.h"

#include <algorithm>

TextScreen::TextScreen() {
  cells_.fill(ScreenCell{});
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  // The old position may lie outside the new window, and the writing code relies on a cursor
  // inside it.
  cursorColumn_ = left_;
  cursorRow_ = top_;
  ++changes_;
}

void TextScreen::ClearWindow() {
  for (int row = top_; row <= bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) {
      cells_[Index(column, row)] = ScreenCell{' ', attribute_};
    }
  }
  cursorColumn_ = left_;
  cursorRow_ = top_;
  ++changes_;
}

void TextScreen::PlaceCursor(int column, int row) {
  // In a window whose corner is column 1, row 5, place (3, 2) becomes column 3, row 6.
  int absColumn = left_ + column - 1;
  int absRow = top_ + row - 1;
  if (column < 1 || row < 1 || absColumn > right_ || absRow > bottom_) return;
  cursorColumn_ = absColumn;
  cursorRow_ = absRow;
  ++changes_;
}

void TextScreen::Write(std::string_view text) {
  // Put counts again for the characters passed to it, so the counter shows that something changed,
  // not how much.
  ++changes_;
  for (char c : text) {
    // The common case, a printable character short of the window's edge, inline.
    if (static_cast<unsigned char>(c) >= 32 && cursorColumn_ < right_) {
      cells_[Index(cursorColumn_++, cursorRow_)] = ScreenCell{c, attribute_};
    } else {
      Put(c);
    }
  }
}

void TextScreen::Put(char c) {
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
  if (static_cast<unsigned char>(c) < 32) return;  // bell and other controls: no cell
  cells_[Index(cursorColumn_, cursorRow_)] = ScreenCell{c, attribute_};
  if (cursorColumn_ < right_) {
    ++cursorColumn_;
  } else {
    // The wrap comes at once, so filling the bottom row scrolls before another character arrives.
    cursorColumn_ = left_;
    LineFeed();
  }
}

void TextScreen::NewLine() {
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

void TextScreen::ScrollUp() {
  // Goes from the top down, so that each row is copied before it is overwritten. A window of one
  // row skips the loop and is only blanked.
  for (int row = top_; row < bottom_; ++row) {
    std::copy_n(&cells_[Index(left_, row + 1)], right_ - left_ + 1, &cells_[Index(left_, row)]);
  }
  std::fill_n(&cells_[Index(left_, bottom_)], right_ - left_ + 1, ScreenCell{' ', attribute_});
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (int column = 1; column <= kScreenColumns; ++column) text += Cell(column, row).character;
  // In a blank row nothing is found, and npos + 1 wraps to 0, which erases the whole text.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

ScreenView TextScreen::View() const {
  return ScreenView{cells_.data(), cursorColumn_ - 1, cursorRow_ - 1};
}
