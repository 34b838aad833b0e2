#include "graphics/stroked_text.h"

#include <algorithm>

namespace micropinch {

namespace {

struct Ratio {
  int num, den;
};
// Size multipliers of charSize 1..10; size 4 is the font's own size.
constexpr Ratio kSizeRatio[10] = {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                  {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};
constexpr int kTriplexHeight = 31;  // pixels of capital height at size 4
constexpr int kSmallHeight = 9;
constexpr int kDefaultCell = 8;  // pixels per size step of the default font

}  // namespace

TextScale StrokedTextScale(int font, int charSize) {
  charSize = std::clamp(charSize, 1, 10);
  if (font == 0) return TextScale{kDefaultCell * charSize, kHersheyCapHeight};
  const Ratio r = kSizeRatio[charSize - 1];
  const int height = font == 1 ? kTriplexHeight : kSmallHeight;
  return TextScale{height * r.num, kHersheyCapHeight * r.den};
}

int ScaleTextUnits(int units, TextScale scale) {
  const long long n = static_cast<long long>(units) * scale.num;
  const long long twiceDen = 2LL * scale.den;
  const long long q = n >= 0 ? (2 * n + scale.den) / twiceDen : -((-2 * n + scale.den) / twiceDen);
  return static_cast<int>(q);
}

int StrokedTextHeight(TextScale scale) {
  return kHersheyCapHeight * scale.num / scale.den;
}

int StrokedTextWidth(const HersheyFont& font, TextScale scale, std::string_view text) {
  int width = 0;
  for (unsigned char c : text) {
    if (const HersheyGlyph* glyph = font.Find(c)) width += ScaleTextUnits(glyph->Advance(), scale);
  }
  return width;
}

TextOrigin JustifiedTextOrigin(int x, int y, int width, int height, int direction, int horizontal,
                               int vertical) {
  TextOrigin o;
  if (direction == 1) {
    // Screen x: the text's capitals point left, the baseline is the box's right edge.
    const int boxLeft = horizontal == 0 ? x : horizontal == 1 ? x - height / 2 : x - height;
    o.x = boxLeft + height;
    // Screen y: the text runs upwards from its start at the box's bottom edge.
    const int boxTop = vertical == 0 ? y - width : vertical == 1 ? y - width / 2 : y;
    o.y = boxTop + width;
  } else {
    o.x = horizontal == 0 ? x : horizontal == 1 ? x - width / 2 : x - width;
    const int boxTop = vertical == 0 ? y - height : vertical == 1 ? y - height / 2 : y;
    o.y = boxTop + height;
  }
  return o;
}

}  // namespace micropinch
