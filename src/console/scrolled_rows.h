#pragma once

#include <array>
#include <vector>

#include "host/screen_sink.h"

namespace micropinch {

// The rows that scrolled out of the top of a text window, oldest first, so that they
// can be shown again; and, while they are, the window's rows as written. The store is
// obtained whole when it is made: keeping a row costs a copy of its cells and no
// allocation, so the run loop may scroll into it. When it is full, the oldest row gives
// way to the newest.
class ScrolledRows {
 public:
  explicit ScrolledRows(int capacity);

  // Keeps `count` cells (at most kScreenColumns; fewer are padded with blanks).
  void Push(const ScreenCell* cells, int count);

  int size() const { return size_; }
  // The i-th row kept, 0 the oldest: kScreenColumns cells. REQUIRES: 0 <= i < size().
  const ScreenCell* Row(int i) const { return &cells_[Slot(i) * kScreenColumns]; }

  // A window row as written, held while earlier rows are shown in its place.
  // REQUIRES: 0 <= i < kScreenRows; `count` as for Push.
  void Hold(int i, const ScreenCell* cells, int count);
  const ScreenCell* Held(int i) const { return held_[i].data(); }

 private:
  int Slot(int i) const { return (first_ + i) % capacity_; }

  int capacity_;
  std::vector<ScreenCell> cells_;  // room for capacity_ rows of kScreenColumns cells
  int first_ = 0;                  // the slot of the oldest row
  int size_ = 0;
  std::array<std::array<ScreenCell, kScreenColumns>, kScreenRows> held_;
};

}  // namespace micropinch
