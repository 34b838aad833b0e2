#pragma once

#include <cstdint>
#include <string_view>

namespace micropinch {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// One character cell of the text screen; attribute as on a PC: low nibble foreground
// colour (7 light grey, 15 bright white), high nibble background.
struct ScreenCell {
  char character = ' ';
  uint8_t attribute = 7;
  bool operator==(const ScreenCell&) const = default;
};

// A read-only look at the whole screen: kScreenRows rows of kScreenColumns cells, top
// row first, each row contiguous.
struct ScreenView {
  const ScreenCell* rows[kScreenRows] = {};
  int cursorColumn = 0;  // 0-based, absolute
  int cursorRow = 0;     // 0-based, absolute

  const ScreenCell& At(int row, int column) const { return rows[row][column]; }  // 0-based
};

// What the console tells its backend. A screen backend (the terminal) mirrors the
// screen in Present; a stream backend (the transcript) keeps the text and line ends.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  virtual void Text(std::string_view) {}
  virtual void LineEnd() {}
  virtual void CursorMoved() {}  // cursor placed or window cleared: a new place to write
  virtual void Bell() {}
  virtual void Present(const ScreenView&) {}
};

}  // namespace micropinch
