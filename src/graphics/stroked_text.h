#pragma once

#include <string_view>

#include "graphics/hershey_font.h"

namespace micropinch {

// Pixel scale of a stroked font: num / den pixels per font unit.
struct TextScale {
  int num = 1;
  int den = 1;
};

// Scale of font (0 default, 1 triplex, 2 small) at charSize 1..10. Capitals of the
// triplex font are 31 pixels high at size 4, those of the small font 9; sizes 1 to 10
// multiply that by 3/5, 2/3, 3/4, 1, 4/3, 5/3, 2, 5/2, 3, 4. The default font is
// 8 * charSize pixels high.
TextScale StrokedTextScale(int font, int charSize);
// units scaled to pixels, rounded to nearest, halves away from zero.
int ScaleTextUnits(int units, TextScale scale);
// Capital height in pixels, truncated: the same for every string.
int StrokedTextHeight(TextScale scale);
// Sum of the scaled advance widths; characters the font lacks take no room.
int StrokedTextWidth(const HersheyFont& font, TextScale scale, std::string_view text);

// Where a string's baseline starts (its first glyph's left margin on the baseline) for
// the text point (x, y), the text's width and height in pixels, the direction (0
// horizontal, 1 vertical reading upwards) and the justification codes. Justification
// works on the screen axes: horizontal on x, vertical on y, whatever the direction.
// Horizontal text: left, centre, right place the text's left edge, middle or right
// edge at x; bottom, centre, top put the baseline, the middle of the capitals or their
// top at y. Vertical text is `height` wide on the screen, its baseline on the right:
// left puts the tops of the capitals at x, right the baseline; bottom puts the start of
// the text at y, top its end.
struct TextOrigin {
  int x = 0;
  int y = 0;
};
TextOrigin JustifiedTextOrigin(int x, int y, int width, int height, int direction, int horizontal,
                               int vertical);

// Hands the strokes of the text, starting at origin, to segment(x1, y1, x2, y2) as
// screen-pixel line segments.
template <typename Segment>
void StrokeText(const HersheyFont& font, TextScale scale, int direction, TextOrigin origin,
                std::string_view text, Segment&& segment) {
  int pen = 0;  // pixels along the text from the origin
  for (unsigned char c : text) {
    const HersheyGlyph* glyph = font.Find(c);
    if (!glyph) continue;
    auto place = [&](const HersheyPoint& p, int* sx, int* sy) {
      int along = pen + ScaleTextUnits(p.x - glyph->left, scale);
      int up = ScaleTextUnits(kHersheyBaseline - p.y, scale);
      if (direction == 1) {
        *sx = origin.x - up;
        *sy = origin.y - along;
      } else {
        *sx = origin.x + along;
        *sy = origin.y - up;
      }
    };
    for (const auto& stroke : glyph->strokes) {
      int x0, y0;
      place(stroke.front(), &x0, &y0);
      if (stroke.size() == 1) segment(x0, y0, x0, y0);
      for (size_t i = 1; i < stroke.size(); ++i) {
        int x1, y1;
        place(stroke[i], &x1, &y1);
        segment(x0, y0, x1, y1);
        x0 = x1;
        y0 = y1;
      }
    }
    pen += ScaleTextUnits(glyph->Advance(), scale);
  }
}

}  // namespace micropinch
