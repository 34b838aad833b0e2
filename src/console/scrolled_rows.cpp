#include "console/scrolled_rows.h"

#include <algorithm>

namespace micropinch {

namespace {

void CopyRow(const ScreenCell* cells, int count, ScreenCell* row) {
  count = std::clamp(count, 0, kScreenColumns);
  std::copy_n(cells, count, row);
  std::fill(row + count, row + kScreenColumns, ScreenCell{});
}

}  // namespace

ScrolledRows::ScrolledRows(int capacity) : capacity_(std::max(capacity, 1)) {
  // Obtained whole but filled only as rows arrive: a run of a hundred rows touches a
  // fifth of the store, and the memory of the rest is never set up.
  cells_.reserve(static_cast<size_t>(capacity_) * kScreenColumns);
}

void ScrolledRows::Push(const ScreenCell* cells, int count) {
  if (size_ == capacity_) {
    first_ = Slot(1);
    --size_;
  }
  const size_t end = static_cast<size_t>(Slot(size_) + 1) * kScreenColumns;
  if (cells_.size() < end) cells_.resize(end);  // within the reserved store: no allocation
  CopyRow(cells, count, &cells_[Slot(size_) * kScreenColumns]);
  ++size_;
}

void ScrolledRows::Hold(int i, const ScreenCell* cells, int count) {
  CopyRow(cells, count, held_[i].data());
}

}  // namespace micropinch
