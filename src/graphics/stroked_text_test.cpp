#include "graphics/stroked_text.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/framebuffer_device.h"

namespace micropinch {

namespace {

// Text metrics worked out by hand from the Debian files' margins: in the small font
// (rowmans) 'H' is "G]" (22 units wide), 'A' "I[" (18), the blank "JZ" (16); in the
// triplex (rowmant) 'H' "F^" (24), 'A' "H\" (20), the blank 16.
struct TextScreen {
  FramebufferDevice device;
  TextScreen() {
    int driver = 0, mode = 0;
    device.InitGraph(driver, mode, "");
  }
  int Width(int font, int size, const char* text) {
    device.SetTextStyle(font, text_font::kHorizontal, size);
    return device.TextWidth(text);
  }
  int Height(int font, int size, const char* text = "A") {
    device.SetTextStyle(font, text_font::kHorizontal, size);
    return device.TextHeight(text);
  }
  // Bounding box of the lit pixels.
  struct Box {
    int left = 10000, top = 10000, right = -1, bottom = -1;
  };
  Box Lit() const {
    Box b;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (device.PixelAt(x, y)) {
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
};

TEST(StrokedText, HeightFollowsTheSizeMultipliers) {
  // 31 and 9 pixels at size 4, times 3/5, 2/3, 3/4, 1, 4/3, 5/3, 2, 5/2, 3, 4, truncated.
  const int triplex[10] = {18, 20, 23, 31, 41, 51, 62, 77, 93, 124};
  const int small[10] = {5, 6, 6, 9, 12, 15, 18, 22, 27, 36};
  TextScreen s;
  for (int size = 1; size <= 10; ++size) {
    EXPECT_EQ(s.Height(1, size), triplex[size - 1]) << size;
    EXPECT_EQ(s.Height(2, size), small[size - 1]) << size;
    EXPECT_EQ(s.Height(0, size), 8 * size) << size;
  }
}

TEST(StrokedText, HeightIsTheSameForEveryString) {
  TextScreen s;
  for (const char* text : {"", "x", "gjpqy", "Hello, World", "|"})
    EXPECT_EQ(s.Height(1, 4, text), 31);
}

TEST(StrokedText, WidthSumsTheRoundedAdvances) {
  TextScreen s;
  // small size 4: 22*9/21 = 9.43 -> 9, 18*9/21 = 7.71 -> 8, 16*9/21 = 6.86 -> 7
  EXPECT_EQ(s.Width(2, 4, "H"), 9);
  EXPECT_EQ(s.Width(2, 4, "HA H"), 9 + 8 + 7 + 9);
  // triplex size 4: 24*31/21 = 35.43 -> 35, 20*31/21 = 29.52 -> 30
  EXPECT_EQ(s.Width(1, 4, "HA"), 65);
  // triplex size 1: 24*93/105 = 21.26 -> 21, 20*93/105 = 17.71 -> 18
  EXPECT_EQ(s.Width(1, 1, "HA"), 39);
  // small size 10: 22*36/21 = 37.71 -> 38
  EXPECT_EQ(s.Width(2, 10, "H"), 38);
  EXPECT_EQ(s.Width(2, 4, ""), 0);
  EXPECT_EQ(s.Width(2, 4, "H\x01\xE9"), 9);  // characters the font lacks take no room
}

TEST(StrokedText, SizeZeroIsTheFontsOwnSizeAndLargeSizesStopAtTen) {
  TextScreen s;
  EXPECT_EQ(s.Height(1, 0), 31);
  EXPECT_EQ(s.device.GetTextSettings().charSize, 4);
  EXPECT_EQ(s.Height(1, 25), 124);
}

TEST(StrokedText, ScaledUnitsRoundHalvesAwayFromZero) {
  const TextScale half{1, 2};
  EXPECT_EQ(ScaleTextUnits(1, half), 1);
  EXPECT_EQ(ScaleTextUnits(-1, half), -1);
  EXPECT_EQ(ScaleTextUnits(3, half), 2);
  EXPECT_EQ(ScaleTextUnits(-3, half), -2);
  EXPECT_EQ(ScaleTextUnits(4, TextScale{1, 3}), 1);
  EXPECT_EQ(ScaleTextUnits(5, TextScale{1, 3}), 2);
}

TEST(StrokedText, JustificationPlacesTheTextBoxAroundThePoint) {
  // A text 40 wide and 9 high at (100, 200); results are the baseline's start.
  struct Case {
    int direction, horizontal, vertical, x, y;
  } cases[] = {
      {0, 0, 0, 100, 200},
      {0, 1, 0, 80, 200},
      {0, 2, 0, 60, 200},
      {0, 0, 1, 100, 205},
      {0, 0, 2, 100, 209},
      {0, 2, 2, 60, 209},
      // Vertical: the box is 9 wide on the screen with the baseline on its right, and
      // the text runs upwards from its start.
      {1, 0, 0, 109, 200},
      {1, 1, 0, 105, 200},
      {1, 2, 0, 100, 200},
      {1, 0, 1, 109, 220},
      {1, 0, 2, 109, 240},
      {1, 1, 1, 105, 220},
  };
  for (const Case& c : cases) {
    const TextOrigin o =
        JustifiedTextOrigin(100, 200, 40, 9, c.direction, c.horizontal, c.vertical);
    EXPECT_EQ(o.x, c.x) << c.direction << c.horizontal << c.vertical;
    EXPECT_EQ(o.y, c.y) << c.direction << c.horizontal << c.vertical;
  }
}

TEST(StrokedText, HorizontalTextStandsOnItsBaseline) {
  // The small 'I' (margins "NV", one stroke at x 0 from y -12 to the baseline 9): 4 units
  // from its left margin -> 2 pixels, 21 units high -> 9 pixels.
  TextScreen s;
  s.device.SetTextStyle(2, 0, 4);
  s.device.SetTextJustify(0, 0);
  s.device.OutTextXY(100, 100, "I");
  const auto b = s.Lit();
  EXPECT_EQ(b.left, 102);
  EXPECT_EQ(b.right, 102);
  EXPECT_EQ(b.top, 91);
  EXPECT_EQ(b.bottom, 100);
}

TEST(StrokedText, VerticalTextReadsUpwards) {
  // Rotated a quarter turn counter-clockwise: the capital's top points left.
  TextScreen s;
  s.device.SetTextStyle(2, 1, 4);
  s.device.SetTextJustify(0, 0);  // box left at x, text starting at y
  s.device.OutTextXY(100, 100, "I");
  const auto b = s.Lit();
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.right, 109);
  EXPECT_EQ(b.top, 98);
  EXPECT_EQ(b.bottom, 98);
  // "II": the second 'I' lies above the first, one advance (8 units -> 3 pixels) up.
  TextScreen two;
  two.device.SetTextStyle(2, 1, 4);
  two.device.SetTextJustify(0, 0);
  two.device.OutTextXY(100, 100, "II");
  EXPECT_EQ(two.Lit().top, 95);
}

TEST(StrokedText, TextIsViewportRelativeAndClipped) {
  TextScreen s;
  s.device.SetViewPort(200, 100, 300, 105, 1);
  s.device.SetTextStyle(2, 0, 4);
  s.device.SetTextJustify(0, 0);
  s.device.OutTextXY(0, 9, "I");  // baseline 4 rows below the viewport's bottom
  const auto b = s.Lit();
  EXPECT_EQ(b.left, 202);
  EXPECT_EQ(b.top, 100);
  EXPECT_EQ(b.bottom, 105);
}

TEST(StrokedText, TextIgnoresTheXorWriteModeAndTheLineStyle) {
  TextScreen s;
  s.device.SetWriteMode(kWriteXor);
  s.device.SetLineStyle(line_style::kDotted, 0, line_style::kThickWidth);
  s.device.SetTextStyle(2, 0, 4);
  s.device.SetTextJustify(0, 0);
  s.device.OutTextXY(100, 100, "I");
  s.device.OutTextXY(100, 100, "I");
  const auto b = s.Lit();
  EXPECT_EQ(b.left, 102);
  EXPECT_EQ(b.right, 102);
  EXPECT_EQ(b.top, 91);
}

}  // namespace

}  // namespace micropinch
