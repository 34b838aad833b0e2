/*
 * Checks the .jhf parser with small hand-written fonts, damaged and random text, and real font
 * files. The hand-written cases pin exact margins, strokes and messages, while the cut and random
 * ones check only what must hold whatever the input. The real-file tests need rowmans.jhf and
 * rowmant.jhf in the system font directory.
 */
#include "graphics/hershey_font.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "graphics/framebuffer_device.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// Three glyphs: a blank, an "L" in two strokes and a dot; coordinates are char - 'R'.
const std::string kSmallFont =
    "    1  1JZ\n"
    "    2  6IZNFN[ RN[V[\n"
    "    3  3MWRYRY\n";

HersheyFont Parse(const std::string& text) {
  HersheyFont font;
  std::string error;
  EXPECT_TRUE(ParseHersheyFont(text, &font, &error)) << error;
  return font;
}

TEST(HersheyFont, ReadsMarginsAndStrokesWithPenUps) {
  const HersheyFont font = Parse(kSmallFont);
  ASSERT_EQ(font.glyphs.size(), 3u);
  EXPECT_EQ(font.glyphs[0].Advance(), 16);  // 'Z' - 'J'
  EXPECT_TRUE(font.glyphs[0].strokes.empty());
  // The margin pair IZ gives 'I' - 'R' = -9 and 'Z' - 'R' = 8. The count of 6 includes that pair
  // and the pen lift, leaving four points in two strokes.
  const HersheyGlyph& l = *font.Find('!');
  EXPECT_EQ(l.left, -9);
  EXPECT_EQ(l.right, 8);
  ASSERT_EQ(l.strokes.size(), 2u);
  ASSERT_EQ(l.strokes[0].size(), 2u);
  EXPECT_EQ(l.strokes[0][0].x, -4);
  EXPECT_EQ(l.strokes[0][0].y, -12);
  EXPECT_EQ(l.strokes[0][1].y, 9);
  EXPECT_EQ(l.strokes[1][1].x, 4);
  ASSERT_NE(font.Find('"'), nullptr);
  EXPECT_EQ(font.Find('"')->strokes.size(), 1u);
  // Three glyphs cover codes 32 to 34, so '#' (35) is past the end; a line end is below 32 and has
  // no index.
  EXPECT_EQ(font.Find('#'), nullptr);
  EXPECT_EQ(font.Find('\n'), nullptr);
}

TEST(HersheyFont, RecordsMayRunOverSeveralLines) {
  // The pair count of 6 ends the first glyph, not a line end, even where one directly follows the
  // pen lift.
  const HersheyFont font = Parse("    1  6IZNF\nN[ R\r\nN[V[\n    2  1JZ\n");
  ASSERT_EQ(font.glyphs.size(), 2u);
  EXPECT_EQ(font.glyphs[0].strokes.size(), 2u);
  EXPECT_EQ(font.glyphs[1].Advance(), 16);
}

TEST(HersheyFont, GlyphWithoutAdvanceGetsARightMarginFromItsStrokes) {
  // Left margin 2 units left of the strokes (x -6 .. 6): the right one goes 2 right of them.
  const HersheyFont font = Parse(" 3010  3JJLFX[\n");
  EXPECT_EQ(font.glyphs[0].left, -8);
  EXPECT_EQ(font.glyphs[0].right, 8);
}

TEST(HersheyFont, DamagedTextIsRefusedWithTheGlyphNamed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "no glyphs"},
      {"    1  4JZNFN", "glyph 1: cut short"},
      {"    1  1JZ\n    2  xJZ\n", "glyph 2: no coordinate count"},
      {"    1  0JZ\n", "glyph 1: no coordinate count"},
      {"abcde  1JZ\n", "glyph 1: no glyph number"},
      {"    1  2JZN\x01\n", "glyph 1: bad coordinate character"},
  };
  for (const Case& c : cases) {
    HersheyFont font;
    std::string error;
    EXPECT_FALSE(ParseHersheyFont(c.text, &font, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    // In the second case glyph 1 is already stored when glyph 2 fails, so a refusal must also drop
    // earlier glyphs.
    EXPECT_TRUE(font.glyphs.empty());
  }
}

TEST(HersheyFont, EveryCutOfARealFileParsesOrFailsCleanly) {
  const std::string path = FramebufferDevice::SystemFontDirectory() + "/rowmans.jhf";
  const std::string text = ReadWholeFile(path);
  HersheyFont whole;
  std::string error;
  ASSERT_TRUE(ParseHersheyFont(text, &whole, &error)) << error;
  // The pair count stands ahead of the pairs, so a cut inside a record is refused rather than
  // yielding a shortened glyph.
  for (size_t n = 0; n < text.size(); ++n) {
    HersheyFont font;
    if (ParseHersheyFont(std::string_view(text).substr(0, n), &font, &error)) {
      // A cut after a whole record keeps the glyphs before it, unchanged.
      ASSERT_LE(font.glyphs.size(), whole.glyphs.size()) << n;
      EXPECT_EQ(font.glyphs.back().strokes.size(),
                whole.glyphs[font.glyphs.size() - 1].strokes.size())
          << n;
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(HersheyFont, RandomBytesNeverCrashTheParser) {
  // The fixed seed gives the same texts on each run. About a quarter of the bytes are drawn from
  // characters that records use, to get some texts further into the parser.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 80, '\0');
    for (char& c : text)
      c = static_cast<char>(random() % 4 == 0 ? "0123456789 RN\n"[random() % 14] : random());
    HersheyFont font;
    std::string error;
    if (!ParseHersheyFont(text, &font, &error)) {
      EXPECT_TRUE(font.glyphs.empty());
    }
  }
}

TEST(HersheyFont, TheDebianRomanFontsHoldThePrintableCharacters) {
  for (const char* name : {"rowmans.jhf", "rowmant.jhf"}) {
    HersheyFont font;
    std::string error;
    ASSERT_TRUE(
        LoadHersheyFont(FramebufferDevice::SystemFontDirectory() + "/" + name, &font, &error))
        << error;
    EXPECT_EQ(font.glyphs.size(), 96u);
    // The loop skips the blank, which needs no strokes. The triplex 'J' has a positive advance
    // only because RepairMargins moves its right margin.
    for (unsigned char c = 33; c < 127; ++c) {
      ASSERT_NE(font.Find(c), nullptr);
      EXPECT_FALSE(font.Find(c)->strokes.empty()) << name << " " << c;
      EXPECT_GT(font.Find(c)->Advance(), 0) << name << " " << c;
    }
  }
}

TEST(HersheyFont, MissingFileIsReportedByName) {
  HersheyFont font;
  std::string error;
  EXPECT_FALSE(LoadHersheyFont("/nonexistent/rowmant.jhf", &font, &error));
  EXPECT_EQ(error, "/nonexistent/rowmant.jhf: cannot be read: No such file or directory");
}

}  // namespace

}  // namespace micropinch
