#include "graphics/hershey_font.h"

#include <algorithm>

#include "host/file_read.h"

namespace micropinch {

namespace {

// Reads the characters of a glyph record, skipping line ends inside it.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {}
  bool AtEnd() {
    SkipLineEnds();
    return pos_ >= text_.size();
  }
  // Next character of the current record, stepping over line ends; false at the end.
  bool Next(char* c) {
    SkipLineEnds();
    if (pos_ >= text_.size()) return false;
    *c = text_[pos_++];
    return true;
  }
  // Skips the rest of the current line (trailing blanks or text after a record).
  void EndRecord() {
    while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
  }
  size_t position() const { return pos_; }

 private:
  void SkipLineEnds() {
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
  }
  std::string_view text_;
  size_t pos_ = 0;
};

bool ReadNumberField(RecordReader& in, int width, int* value) {
  int v = 0;
  bool digits = false;
  for (int i = 0; i < width; ++i) {
    char c;
    if (!in.Next(&c)) return false;
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      digits = true;
    } else if (c != ' ' || digits) {
      return false;
    }
  }
  *value = v;
  return digits;
}

bool IsCoordinate(char c) {
  return c >= ' ' && c <= '~';
}

// A glyph with strokes but no advance (the triplex 'J' of the Debian files has its right
// margin equal to its left one) would be overprinted by the next character: its right
// margin is put as far right of its strokes as the left margin lies left of them.
void RepairMargins(HersheyGlyph& glyph) {
  if (glyph.right > glyph.left || glyph.strokes.empty()) return;
  int minX = glyph.strokes.front().front().x, maxX = minX;
  for (const auto& stroke : glyph.strokes) {
    for (const HersheyPoint& p : stroke) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
    }
  }
  glyph.right = maxX + std::max(0, minX - glyph.left);
  if (glyph.right <= glyph.left) glyph.right = glyph.left + 1;
}

}  // namespace

const HersheyGlyph* HersheyFont::Find(unsigned char c) const {
  if (c < 32) return nullptr;
  size_t i = c - 32u;
  return i < glyphs.size() ? &glyphs[i] : nullptr;
}

bool ParseHersheyFont(std::string_view text, HersheyFont* font, std::string* error) {
  font->glyphs.clear();
  RecordReader in(text);
  while (!in.AtEnd()) {
    const size_t number = font->glyphs.size() + 1;
    auto fail = [&](const std::string& what) {
      *error = "glyph " + std::to_string(number) + ": " + what;
      font->glyphs.clear();
      return false;
    };
    int id = 0, pairs = 0;
    if (!ReadNumberField(in, 5, &id)) return fail("no glyph number");
    if (!ReadNumberField(in, 3, &pairs) || pairs < 1) return fail("no coordinate count");
    HersheyGlyph glyph;
    bool penUp = true;
    for (int i = 0; i < pairs; ++i) {
      char cx, cy;
      if (!in.Next(&cx) || !in.Next(&cy)) return fail("cut short");
      if (!IsCoordinate(cx) || !IsCoordinate(cy)) return fail("bad coordinate character");
      int x = cx - 'R', y = cy - 'R';
      if (i == 0) {
        glyph.left = x;
        glyph.right = y;
      } else if (cx == ' ' && cy == 'R') {
        penUp = true;
      } else {
        if (penUp) glyph.strokes.emplace_back();
        penUp = false;
        glyph.strokes.back().push_back(HersheyPoint{x, y});
      }
    }
    in.EndRecord();
    RepairMargins(glyph);
    font->glyphs.push_back(std::move(glyph));
  }
  if (font->glyphs.empty()) {
    *error = "no glyphs";
    return false;
  }
  return true;
}

bool LoadHersheyFont(const std::string& path, HersheyFont* font, std::string* error) {
  std::string text, reason;
  if (!ReadFileContents(path, &text, &reason)) {
    *error = path + ": cannot be read: " + reason;
    return false;
  }
  if (!ParseHersheyFont(text, font, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace micropinch
