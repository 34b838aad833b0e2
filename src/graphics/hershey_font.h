#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace micropinch {

// A Hershey vector font read from the .jhf text format:
//
//   columns 0-4  glyph number (ignored)
//   columns 5-7  count of coordinate pairs that follow, the margin pair included
//   then         the pairs, two characters each, value = character - 'R':
//                first the left and right margins, then stroke points (x right,
//                y down); the pair " R" lifts the pen.
//
// A glyph's pairs may run on over several lines (line ends inside them are skipped).
// Glyphs follow in character order from the blank (32) on. In the roman fonts capitals
// reach from y = -12 to the baseline at y = 9: 21 units high.
struct HersheyPoint {
  int x = 0;
  int y = 0;
};

struct HersheyGlyph {
  int left = 0;   // left margin, x units
  int right = 0;  // right margin; the advance width is right - left
  std::vector<std::vector<HersheyPoint>> strokes;
  int Advance() const { return right - left; }
};

struct HersheyFont {
  std::vector<HersheyGlyph> glyphs;  // glyphs[c - 32] for character c
  // The glyph of character c, or null when the font has none.
  const HersheyGlyph* Find(unsigned char c) const;
};

inline constexpr int kHersheyBaseline = 9;    // y of the baseline in file units
inline constexpr int kHersheyCapHeight = 21;  // capital height in file units

// Parses the text of a .jhf file. On failure returns false with *error naming the
// glyph and what is wrong with it.
bool ParseHersheyFont(std::string_view text, HersheyFont* font, std::string* error);
// Reads and parses a .jhf file; errors name the file.
bool LoadHersheyFont(const std::string& path, HersheyFont* font, std::string* error);

}  // namespace micropinch
