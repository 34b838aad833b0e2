#include "plotlib/axes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/plot_rig.h"

namespace micropinch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A text as the device drew it: point, string, the justification and direction in
// effect at the time.
struct Text {
  int x, y;
  std::string text;
  int h, v;
  int direction = 0;
  bool operator==(const Text&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Text& t) {
  return os << "(" << t.x << "," << t.y << ",\"" << t.text << "\" just " << t.h << "," << t.v
            << " dir " << t.direction << ")";
}

// What one axis drew into its strip: the unclipped viewport that DrawAxis sets, and the
// lines and texts up to the viewport that restoring the state sets.
struct Strip {
  std::vector<int> viewport;  // x1, y1, x2, y2, clip
  std::vector<std::vector<int>> lines;
  std::vector<Text> texts;

  // Along-axis pixels of the tick marks of the given length (6 major, 3 minor).
  std::vector<int> Ticks(int length) const {
    std::vector<int> along;
    for (const auto& l : lines) {
      if (l[0] == l[2] && std::abs(l[3] - l[1]) == length) along.push_back(l[0]);
      if (l[1] == l[3] && std::abs(l[2] - l[0]) == length) along.push_back(l[1]);
    }
    return along;
  }
  std::vector<int> Majors() const { return Ticks(6); }
  std::vector<int> Minors() const { return Ticks(3); }
  std::vector<std::string> Strings() const {
    std::vector<std::string> s;
    for (const Text& t : texts) s.push_back(t.text);
    return s;
  }
  // The texts drawn with the given justification, in order.
  std::vector<Text> Justified(int h, int v) const {
    std::vector<Text> picked;
    for (const Text& t : texts)
      if (t.h == h && t.v == v) picked.push_back(t);
    return picked;
  }
};

std::vector<Strip> StripsOf(const RecordingDevice& device) {
  std::vector<Strip> strips;
  int h = 0, v = 2, direction = 0;
  bool inside = false;
  for (const auto& c : device.calls) {
    if (c.name == "SetTextJustify") {
      h = c.args[0];
      v = c.args[1];
    } else if (c.name == "SetTextStyle") {
      direction = c.args[1];
    } else if (c.name == "SetViewPort") {
      inside = c.args[4] == 0;
      if (inside) strips.push_back(Strip{c.args, {}, {}});
    } else if (inside && c.name == "Line") {
      strips.back().lines.push_back(c.args);
    } else if (inside && c.name == "OutTextXY") {
      strips.back().texts.push_back(Text{c.args[0], c.args[1], c.text, h, v, direction});
    }
  }
  return strips;
}

// The library open on a 640 x 480 VGA framebuffer with window 1 over the whole screen,
// no frame, and a caption slot on every side unless a test asks for other axis codes:
// plot area 35..604 x 35..444 (W 570, H 410), x axes 569 and y axes 409 pixels long.
// Scale 1, current, runs from 0 to 500 on both axes.
struct AxisRig : PlotOnFramebuffer {
  explicit AxisRig(uint16_t axisCodes = PlotLibrary::PackAxisCodes(2, 2, 2, 2),
                   double rightEdge = 1.0) {
    Open();
    plot.DefineWindow(1, 0.0, 1.0, rightEdge, 0.0, 1, line_style::kSolid, 0,
                      line_style::kNormalWidth, 0, axisCodes, 0, "");
    plot.SelectWindow(1);
    Scale(0, 0, 500, 500);
  }
  void Scale(double xLeft, double yBottom, double xRight, double yTop, int16_t xKind = 1,
             int16_t yKind = 1) {
    plot.DefineScale(1, xLeft, yBottom, xRight, yTop, PlotLibrary::PackScaleKinds(xKind, yKind));
    plot.SelectScale(1);
    device.Clear();
  }
  // One axis of the current scale's limits on the given side, with caption "cap".
  Strip Axis(int16_t orientation, int16_t side, int16_t code = 2) {
    const PlotScale& s = plot.context().scale;
    const bool x = orientation == axis::kX;
    const uint16_t kindBits = x ? s.kinds & 3u : (s.kinds >> 3) & 3u;
    const int16_t kind = kindBits & 2u ? axis::kLogarithmic : axis::kLinear;
    device.Clear();
    DrawAxis(plot, orientation, side, code, kind, x ? s.xLeft : s.yBottom, x ? s.xRight : s.yTop,
             "cap");
    return Only();
  }
  Strip BottomAxis(int16_t code = 2) { return Axis(axis::kX, axis::kBottomOrLeft, code); }
  // The one strip drawn since the log was last cleared.
  Strip Only() {
    const std::vector<Strip> strips = StripsOf(device);
    EXPECT_EQ(strips.size(), 1u);
    return strips.empty() ? Strip{} : strips.front();
  }
  int X(double v) const { return plot.WorldToPixelX(v); }
  int Y(double v) const { return plot.WorldToPixelY(v); }
  int AxisLength() const { return plot.context().right - plot.context().left; }
};

TEST(AxisSlot, GivesEachCodeItsSlotAndNoneToOtherCodes) {
  EXPECT_EQ(AxisSlot(1), (AxisSlotPlace{1, 20}));
  EXPECT_EQ(AxisSlot(2), (AxisSlotPlace{1, 35}));
  EXPECT_EQ(AxisSlot(4), (AxisSlotPlace{20, 40}));
  EXPECT_EQ(AxisSlot(8), (AxisSlotPlace{35, 70}));
  for (int16_t code : {0, 3, 5, 6, 16, -1, -8}) EXPECT_FALSE(AxisSlot(code)) << code;
}

TEST(PrepareAxis, ExponentsStartAndLabelExponentOfTheEdgeCases) {
  struct Case {
    double low, high;
    int16_t kind;
    bool ascending;
    int eMax, eMin, eRange;
    double start;
    int labelExp;
  } cases[] = {
      {0, 500, 1, true, 2, 0, 2, 0, 2},
      {13, 87, 1, true, 1, 1, 1, 10, 1},
      {-5, 500, 1, true, 2, 0, 2, 0, 2},  // start 0: nothing below 0 carries a tick
      {-87, -13, 1, true, 1, 1, 1, -90, 1},
      {500, 0, 1, false, 2, 0, 2, 0, 2},
      // Neighbouring decades with small mantissas take the lower exponent ...
      {20, 500, 1, true, 2, 1, 2, 0, 1},
      {-30, 200, 1, true, 2, 1, 2, -30, 1},
      // ... but not when the mantissa of max or of min reaches 6.
      {20, 600, 1, true, 2, 1, 2, 0, 2},
      {70, 500, 1, true, 2, 1, 2, 0, 2},
      {0.3, 3.3, 1, true, 0, -1, 0, 0, -1},
      {1.5, 1.8, 1, true, 0, 0, -1, 1.5, 0},  // cut to the range's exponent, 0.1
      {0.01, 100, 2, true, 2, -3, 1, 0, 2},   // a power of ten below 1 counts one lower
      {2, 8, 2, true, 0, 0, 0, 2, 0},
  };
  for (const Case& c : cases) {
    const AxisValues a = PrepareAxis(c.kind, c.low, c.high);
    SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
    EXPECT_TRUE(a.tickable);
    EXPECT_EQ(a.ascending, c.ascending);
    EXPECT_EQ(a.min, std::min(c.low, c.high));
    EXPECT_EQ(a.max, std::max(c.low, c.high));
    EXPECT_EQ(a.eMax, c.eMax);
    EXPECT_EQ(a.eMin, c.eMin);
    EXPECT_EQ(a.eRange, c.eRange);
    EXPECT_EQ(a.start, c.start);
    EXPECT_EQ(a.labelExp, c.labelExp);
  }
}

TEST(PrepareAxis, LimitsThatAllowNoTicks) {
  struct Case {
    double low, high;
    int16_t kind;
  } cases[] = {
      {5, 5, 1},     {kNaN, 500, 1},     {500, kNaN, 1}, {0, kInf, 1},
      {-kInf, 0, 1}, {-1e308, 1e308, 1},  // a range beyond the doubles
      {0, 500, 2},   {-10, 500, 2},      {1000, -1, 2},  {kNaN, kNaN, 2},
  };
  for (const Case& c : cases) {
    const AxisValues a = PrepareAxis(c.kind, c.low, c.high);
    EXPECT_FALSE(a.tickable) << c.low << " .. " << c.high << " kind " << c.kind;
    EXPECT_EQ(a.start, 0);
    EXPECT_EQ(a.eMax, 0);
  }
}

// Every side drawn from the same 0..500 axis in its caption slot (code 2): the strip
// 34 pixels deep (h), text 9 pixels high (th), x axes 569 pixels long and y axes 409.
TEST(DrawAxis, SideGeometryOfAllFourSides) {
  struct Case {
    const char* name;
    int16_t orientation, side;
    std::vector<int> viewport, axisLine, firstMajor;
    Text caption, firstLabel, multiplier, exponent;
  } cases[] = {
      {"bottom",
       axis::kX,
       0,
       {35, 445, 604, 479, 0},
       {0, 0, 569, 0},
       {0, 0, 0, 6},
       {284, 22, "cap", 1, 2, 0},
       {0, 11, "0.0", 1, 2, 0},
       {570, 11, "*10", 2, 2, 0},
       {570, 7, "2", 0, 2, 0}},
      {"top",
       axis::kX,
       1,
       {35, 0, 604, 34, 0},
       {0, 34, 569, 34},
       {0, 34, 0, 28},
       {284, 8, "cap", 1, 0, 0},
       {0, 25, "0.0", 1, 0, 0},
       {570, 25, "*10", 2, 0, 0},
       {570, 21, "2", 0, 0, 0}},
      // y axes: 0 at the bottom (row 410 of the strip, one past its last), 500 at row 0.
      {"left",
       axis::kY,
       0,
       {0, 35, 34, 444, 0},
       {34, 0, 34, 409},
       {34, 410, 28, 410},
       {11, 204, "cap", 2, 1, 1},
       {25, 410, "0.0", 2, 1, 1},
       {25, 0, "*10", 2, 2, 1},
       {21, 0, "2", 2, 0, 1}},
      {"right",
       axis::kY,
       1,
       {605, 35, 639, 444, 0},
       {0, 0, 0, 409},
       {0, 410, 6, 410},
       {31, 204, "cap", 2, 1, 1},
       {21, 410, "0.0", 2, 1, 1},
       {21, 0, "*10", 2, 2, 1},
       {17, 0, "2", 2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AxisRig rig;
    const Strip s = rig.Axis(c.orientation, c.side);
    EXPECT_EQ(s.viewport, c.viewport);
    ASSERT_GE(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0], c.axisLine);
    EXPECT_EQ(s.lines[1], c.firstMajor);
    ASSERT_GE(s.texts.size(), 4u);
    EXPECT_EQ(s.texts.front(), c.caption);
    EXPECT_EQ(s.texts[1], c.firstLabel);
    EXPECT_EQ(s.texts[s.texts.size() - 2], c.multiplier);
    EXPECT_EQ(s.texts.back(), c.exponent);
    // The minor ticks half way are 3 pixels long and point the same way.
    ASSERT_GE(s.lines.size(), 3u);
    const std::vector<int>& minor = s.lines[2];
    EXPECT_EQ(std::abs(minor[2] - minor[0]) + std::abs(minor[3] - minor[1]), 3);
    EXPECT_TRUE(minor[0] == c.firstMajor[0] || minor[1] == c.firstMajor[1]);
  }
}

TEST(DrawAxis, TheSlotsOfOneSide) {
  struct Case {
    int16_t packedFrom, code;
    int stripTop, stripBottom;  // absolute rows below the plot area's bottom row
    bool caption;
  } cases[] = {
      {8, 2, 1, 35, true},                          // inner slot with caption
      {8, 8, 35, 70, true},                         // outer slot with caption
      {8, 1, 1, 20, false},  {4, 1, 1, 20, false},  // inner slot without caption
      {4, 4, 20, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "packed from " << c.packedFrom << ", code " << c.code);
    AxisRig rig(PlotLibrary::PackAxisCodes(c.packedFrom, 0, 0, 0));
    const int bottom = rig.plot.context().bottom;
    const Strip s = rig.BottomAxis(c.code);
    ASSERT_EQ(s.viewport.size(), 5u);
    EXPECT_EQ(s.viewport[1], bottom + c.stripTop);
    EXPECT_EQ(s.viewport[3], bottom + c.stripBottom);
    EXPECT_EQ(s.viewport[4], 0);  // not clipped
    const int th = 9;
    const bool hasCaption = !s.texts.empty() && s.texts.front().text == "cap";
    EXPECT_EQ(hasCaption, c.caption);
    if (hasCaption) {
      EXPECT_EQ(s.texts.front().y, th + 13);
    }
  }
}

TEST(DrawAxis, ASideAcceptsTheCodesItsPackingAllows) {
  struct Case {
    int16_t packedFrom;
    std::vector<int16_t> accepted;
  } cases[] = {{8, {1, 2, 8}}, {4, {1, 4}}, {2, {1, 2}}, {1, {1}}, {0, {}}};
  for (const Case& c : cases) {
    for (int sideIndex = 0; sideIndex < 4; ++sideIndex) {
      int16_t packed[4] = {0, 0, 0, 0};
      packed[sideIndex] = c.packedFrom;
      AxisRig rig(PlotLibrary::PackAxisCodes(packed[0], packed[1], packed[2], packed[3]));
      // Code 3 shares bits with the groups packed from 2 and 8 but is no slot.
      for (int16_t code : {0, 1, 2, 3, 4, 8, 16, -1}) {
        const bool expected =
            std::find(c.accepted.begin(), c.accepted.end(), code) != c.accepted.end();
        rig.device.Clear();
        const int16_t orientation = static_cast<int16_t>(sideIndex / 2);
        DrawAxis(rig.plot, orientation, static_cast<int16_t>(sideIndex % 2), code, axis::kLinear, 0,
                 500, "cap");
        EXPECT_EQ(StripsOf(rig.device).size(), expected ? 1u : 0u)
            << "side " << sideIndex << " packed from " << c.packedFrom << ", code " << code;
      }
    }
  }
}

// Bottom axes of 569 pixels; the labels in order of the walk, the exponent of "*10".
TEST(DrawAxis, LinearEdgeCases) {
  struct Case {
    double low, high;
    double start, step;  // of the walk, for the ticks expected
    std::vector<std::string> labels;
    std::string exponent;
  } cases[] = {
      // Labels v / 100: steps 8 to 30 leave fewer pixels than the probe label " 0.0"
      // (29) and 10 more need; 40 gives 46.
      {0,
       500,
       0,
       40,
       {"0.0", "0.4", "0.8", "1.2", "1.6", "2.0", "2.4", "2.8", "3.2", "3.6", "4.0", "4.4"},
       "2"},
      // The candidate 10 lies below 13: no tick, no label; the step 6 holds " 1.0".
      {13,
       87,
       10,
       6,
       {"1.6", "2.2", "2.8", "3.4", "4.0", "4.6", "5.2", "5.8", "6.4", "7.0", "7.6"},
       "1"},
      // The walk starts at 0: the part below it carries no ticks.
      {-5,
       500,
       0,
       40,
       {"0.0", "0.4", "0.8", "1.2", "1.6", "2.0", "2.4", "2.8", "3.2", "3.6", "4.0", "4.4"},
       "2"},
      {-87,
       -13,
       -90,
       6,
       {"-8.4", "-7.8", "-7.2", "-6.6", "-6.0", "-5.4", "-4.8", "-4.2", "-3.6", "-3.0", "-2.4"},
       "1"},
      // Descending: the minimum 0 is the high end, and no label stands within one step
      // of it, where the multiplier goes.
      {500,
       0,
       0,
       40,
       {"0.4", "0.8", "1.2", "1.6", "2.0", "2.4", "2.8", "3.2", "3.6", "4.0", "4.4", "4.8"},
       "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
    AxisRig rig;
    rig.Scale(c.low, 0, c.high, 500);
    const Strip s = rig.BottomAxis();
    std::vector<std::string> labels;
    for (const Text& t : s.Justified(text_justify::kCentre, text_justify::kTop))
      if (t.text != "cap") labels.push_back(t.text);
    EXPECT_EQ(labels, c.labels);
    // Labels and major ticks at the same points, every step; minor ticks half way.
    const std::vector<int> majors = s.Majors(), minors = s.Minors();
    const double lowest = std::min(c.low, c.high), highest = std::max(c.low, c.high);
    for (const Text& t : s.Justified(text_justify::kCentre, text_justify::kTop)) {
      if (t.text == "cap") continue;
      EXPECT_NE(std::find(majors.begin(), majors.end(), t.x), majors.end()) << t;
    }
    std::vector<int> wantMajors, wantMinors;
    for (double v = c.start; v <= highest; v += c.step) {
      if (v >= lowest) wantMajors.push_back(rig.X(v));
      if (v + c.step / 2 >= lowest && v + c.step / 2 <= highest)
        wantMinors.push_back(rig.X(v + c.step / 2));
    }
    EXPECT_EQ(majors, wantMajors);
    EXPECT_EQ(minors, wantMinors);
    // "*10" right-justified at the high end, its exponent left-justified beside it.
    ASSERT_GE(s.texts.size(), 2u);
    EXPECT_EQ(s.texts[s.texts.size() - 2], (Text{rig.X(c.high), 11, "*10", 2, 2, 0}));
    EXPECT_EQ(s.texts.back(), (Text{rig.X(c.high), 7, c.exponent, 0, 2, 0}));
  }
}

TEST(DrawAxis, LabelsRoundLikeEveryOtherNumberOfTheProgram) {
  // -850 / 100 with no decimals is a tie: away from zero it is "-9" (printf's
  // binary rounding, ties to even, would write "-8").
  AxisRig rig;
  rig.Scale(-850, 0, 13, 500);
  const Strip s = rig.BottomAxis();
  ASSERT_GE(s.texts.size(), 3u);
  EXPECT_EQ(s.texts[1].text, "-9");
  EXPECT_EQ(s.texts[1].x, 0);
  EXPECT_EQ(s.texts[2].text, "-8");  // -780 / 100
}

TEST(ChooseTickStep, TheFirstStepWhosePixelsHoldTheProbeLabel) {
  struct Case {
    double low, high;
    int16_t orientation;
    double step;
  } cases[] = {
      {0, 500, axis::kX, 40},
      {0, 500, axis::kY, 50},  // 409 pixels: 50 is the first to give 41
      // t = 3 / 10 is cut to one digit on its decimal digits: 0.3, where the binary
      // 0.3 / 0.1 = 2.9999999999999996 would give 0.2.
      {0.3, 3.3, axis::kX, 0.3},
      {13, 87, axis::kX, 6},
  };
  for (const Case& c : cases) {
    AxisRig rig;
    rig.Scale(c.low, c.low, c.high, c.high);
    rig.device.SetTextStyle(text_font::kSmall, c.orientation, 4);
    const int length = c.orientation == axis::kX ? 569 : 409;
    const AxisValues a = PrepareAxis(axis::kLinear, c.low, c.high);
    EXPECT_EQ(ChooseTickStep(rig.plot, a, c.orientation, length), c.step)
        << c.low << " .. " << c.high;
  }
  // Fewer than three labels' room: half the range.
  AxisRig rig;
  rig.device.SetTextStyle(text_font::kSmall, 0, 4);
  const AxisValues a = PrepareAxis(axis::kLinear, 0, 500);
  EXPECT_EQ(ChooseTickStep(rig.plot, a, axis::kX, 29), 250);
  EXPECT_EQ(ChooseTickStep(rig.plot, a, axis::kX, 0), 250);
  EXPECT_EQ(ChooseTickStep(rig.plot, a, axis::kX, -40), 250);
}

// The room of a decade label is a probe of letters "H": "10", the exponent's digits, a
// minus sign when the lowest decade is negative, and spare. Lengths at both ends of a
// fit tell a probe of the right length from one a letter longer or shorter.
TEST(DecadeLabelInterval, LabelledDecadesByTheFitOfTheProbe) {
  AxisRig rig;
  rig.device.SetTextStyle(text_font::kSmall, text_font::kHorizontal, 4);
  auto size = [&](int letters) {
    const std::string probe(static_cast<size_t>(letters), 'H');
    return std::max(rig.device.TextWidth(probe), rig.device.TextHeight(probe)) + 10;
  };
  struct Case {
    int eLow, eHigh, letters, fit, skip;
  } cases[] = {
      {0, 6, 5, 10, 1},  // 7 decades
      {0, 6, 5, 3, 2},   // q = 2
      {0, 6, 5, 2, 4},   // q = 3, odd: one more
      {0, 6, 5, 1, 8},   // q = 7
      {0, 0, 5, 1, 1},   // q = 0
      {-3, 2, 6, 2, 4},  // 6 decades; the widest exponent 3 has one digit
      {-3, 2, 6, 6, 1},    {-300, 300, 8, 6, 100},  // 601 decades, three exponent digits
      {-12, -10, 7, 1, 4},                          // q = 3
  };
  for (const Case& c : cases) {
    const int lengths[] = {c.fit * size(c.letters), (c.fit + 1) * size(c.letters) - 1};
    for (int length : lengths)
      EXPECT_EQ(DecadeLabelInterval(rig.plot, length, c.eLow, c.eHigh), c.skip)
          << c.eLow << ".." << c.eHigh << " on " << length << " pixels";
  }
  // Too short for one probe: every decade in one interval, so only the first is labelled.
  EXPECT_EQ(DecadeLabelInterval(rig.plot, size(5) - 1, 0, 6), 7);
  EXPECT_EQ(DecadeLabelInterval(rig.plot, 0, 0, 2), 3);
  EXPECT_EQ(DecadeLabelInterval(rig.plot, -100, -3, 2), 6);
}

// A bottom axis whose length holds the given number of probes "HHHHH" and a half.
struct LogRig {
  explicit LogRig(double probes) {
    AxisRig sizing;
    sizing.device.SetTextStyle(text_font::kSmall, text_font::kHorizontal, 4);
    const int size = sizing.device.TextWidth("HHHHH") + 10;
    const int length = static_cast<int>(probes * size);
    // Bottom slot only: left and right margins of 20.
    rig = std::make_unique<AxisRig>(PlotLibrary::PackAxisCodes(2, 0, 0, 0),
                                    (length + 40 + 0.5) / 639.0);
    EXPECT_EQ(rig->AxisLength(), length);
  }
  std::unique_ptr<AxisRig> rig;
};

std::vector<Text> DecadeLabels(const Strip& s) {
  std::vector<Text> picked;
  for (const Text& t : s.texts)
    if (t.text == "10") picked.push_back(t);
  return picked;
}

TEST(DrawAxis, LogarithmicAxisOverSevenDecades) {
  struct Case {
    double probes;
    std::vector<int> labelled;    // decades with "10" and their exponent
    std::vector<int> unlabelled;  // decades with a major tick only
  } cases[] = {
      {3.5, {0, 2, 4, 6}, {1, 3, 5}},  // skip 2: a tick half way
      {2.5, {0, 4}, {2, 6}},           // q = 3 is odd: skip 4
      {10.5, {0, 1, 2, 3, 4, 5, 6}, {}},
      {0.5, {0}, {3}},  // no probe fits: the first decade alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.probes << " probes");
    LogRig log(c.probes);
    AxisRig& rig = *log.rig;
    rig.Scale(1, 0, 1e6, 500, axis::kLogarithmic, axis::kLinear);
    const Strip s = rig.BottomAxis();
    std::vector<Text> want;
    std::vector<int> wantMajors;
    for (int d : c.labelled) {
      const int x = rig.X(std::pow(10.0, d));
      want.push_back(Text{x, 11, "10", 2, 2, 0});
      want.push_back(Text{x, 7, std::to_string(d), 0, 2, 0});
      wantMajors.push_back(x);
    }
    for (int d : c.unlabelled) wantMajors.push_back(rig.X(std::pow(10.0, d)));
    std::sort(wantMajors.begin(), wantMajors.end());
    std::vector<Text> got(s.texts.begin() + 1, s.texts.end());  // after the caption
    EXPECT_EQ(got, want);
    std::vector<int> majors = s.Majors();
    std::sort(majors.begin(), majors.end());
    EXPECT_EQ(majors, wantMajors);
    // Minor ticks 2 to 9 only where every decade is labelled.
    EXPECT_EQ(s.Minors().size(), c.unlabelled.empty() && c.labelled.size() == 7 ? 48u : 0u);
  }
}

TEST(DrawAxis, LogarithmicAxisInsideOneDecadeHasDigitsAndAMultiplier) {
  AxisRig rig;
  rig.Scale(2, 0, 8, 500, axis::kLogarithmic, axis::kLinear);
  const Strip s = rig.BottomAxis();
  std::vector<Text> want = {{284, 22, "cap", 1, 2, 0}};
  std::vector<int> minors;
  for (int k = 2; k <= 8; ++k) {
    want.push_back(Text{rig.X(k), 11, std::to_string(k), 2, 2, 0});
    minors.push_back(rig.X(k));
  }
  want.push_back(Text{rig.X(8), 11, "*10", 2, 2, 0});
  want.push_back(Text{rig.X(8), 7, "0", 0, 2, 0});
  EXPECT_EQ(s.texts, want);  // no "10": the decade 1 lies below the axis
  EXPECT_EQ(s.Minors(), minors);
  EXPECT_TRUE(s.Majors().empty());
}

TEST(DrawAxis, MinorDigitsOnlyWhenTheAxisSpansAtMostOneDecade) {
  struct Case {
    double low, high;
    size_t digits;  // texts "2" .. "9"
    std::vector<std::string> exponents;
  } cases[] = {
      {2, 80, 15, {"1"}},       // 2..9 and 20..80
      {2, 800, 0, {"1", "2"}},  // two decades: ticks without digits
      {0.05, 0.5, 9, {"-1"}},   // 5..9 hundredths, 2..5 tenths; 0.1 is the decade -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
    AxisRig rig;
    rig.Scale(c.low, 0, c.high, 500, axis::kLogarithmic, axis::kLinear);
    const Strip s = rig.BottomAxis();
    size_t digits = 0;
    std::vector<std::string> exponents;
    for (const Text& t : s.texts) {
      if (t.text.size() == 1 && t.text[0] >= '2' && t.text[0] <= '9' && t.v == 2 && t.h == 2)
        ++digits;
      if (t.h == 0 && t.v == 2) exponents.push_back(t.text);
    }
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(exponents, c.exponents);
    // No multiplier: the limits lie in different decades.
    for (const Text& t : s.texts) EXPECT_NE(t.text, "*10");
  }
}

TEST(DrawAxis, DescendingLogarithmicAxisRunsFromTheRight) {
  AxisRig rig;
  rig.Scale(1e3, 0, 1, 500, axis::kLogarithmic, axis::kLinear);
  const Strip s = rig.BottomAxis();
  const std::vector<Text> labels = DecadeLabels(s);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0].x, 570);  // 10^0 at the right end
  EXPECT_EQ(labels[3].x, 0);    // 10^3 at the left end
}

TEST(DrawAxis, LimitsThatAllowNoTicksDrawTheLineAndTheCaptionOnly) {
  struct Case {
    const char* name;
    int16_t kind;
    double low, high;
    bool logScale;  // of the current scale's x axis
  } cases[] = {
      {"equal", axis::kLinear, 5, 5, false},
      {"NaN", axis::kLinear, kNaN, 500, false},
      {"infinite", axis::kLinear, 0, kInf, false},
      {"beyond the doubles", axis::kLinear, -1e308, 1e308, false},
      {"log from 0", axis::kLogarithmic, 0, 500, false},
      {"log from below 0", axis::kLogarithmic, -10, 500, false},
      {"ends without a pixel", axis::kLinear, -5, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AxisRig rig;
    if (c.logScale) rig.Scale(1, 0, 1000, 500, axis::kLogarithmic, axis::kLinear);
    DrawAxis(rig.plot, axis::kX, 0, 2, c.kind, c.low, c.high, "cap");
    const Strip s = rig.Only();
    EXPECT_EQ(s.lines, (std::vector<std::vector<int>>{{0, 0, 569, 0}}));
    EXPECT_EQ(s.Strings(), std::vector<std::string>{"cap"});
  }
}

TEST(DrawAxis, WalksStayBoundedOverAbsurdRanges) {
  struct Case {
    const char* name;
    int16_t kind;
    double low, high;
  } cases[] = {
      {"a range that underflows its powers", axis::kLinear, 0, 1e-320},
      {"a range beyond the pixels", axis::kLinear, 0, 1e300},
      {"steps below the resolution of the values", axis::kLinear, 1e17, 1e17 + 64},
      {"six hundred decades", axis::kLogarithmic, 1e-300, 1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AxisRig rig;
    DrawAxis(rig.plot, axis::kX, 0, 2, c.kind, c.low, c.high, "cap");
    const Strip s = rig.Only();
    EXPECT_LT(s.lines.size(), 600u);
    EXPECT_LT(s.texts.size(), 200u);
    for (const Text& t : s.texts) EXPECT_EQ(t.text.find("NaN"), std::string::npos) << t;
  }
  // Six hundred decades labelled every hundredth. The walk counts from the decade below
  // the lowest limit, a power of ten below 1 (its exponent is -301), so 10^-301 falls
  // outside the axis and the labels stand at -201, -101, ...
  AxisRig rig;
  rig.Scale(1e-300, 0, 1e300, 500, axis::kLogarithmic, axis::kLinear);
  std::vector<std::string> exponents;
  for (const Text& t : rig.BottomAxis().texts)
    if (t.h == 0) exponents.push_back(t.text);
  EXPECT_EQ(exponents, (std::vector<std::string>{"-201", "-101", "-1", "99", "199", "299"}));
}

TEST(DrawAxis, SavesTheStateFirstAndRestoresItLast) {
  AxisRig rig;
  // A framed window, so that restoring it shows in the log as its frame redrawn.
  rig.plot.DefineWindow(2, 0.0, 1.0, 1.0, 0.0, 1, line_style::kSolid, 0, 1, 9,
                        PlotLibrary::PackAxisCodes(2, 2, 2, 2), 0, "");
  rig.plot.SelectWindow(2);
  rig.device.SetColor(14);
  rig.device.SetLineStyle(line_style::kDotted, 0, line_style::kThickWidth);
  rig.device.SetTextStyle(text_font::kTriplex, text_font::kVertical, 2);
  rig.device.SetTextJustify(text_justify::kLeft, text_justify::kBottom);
  const TextSettings text = rig.device.GetTextSettings();
  const LineSettings line = rig.device.GetLineSettings();
  const PlotContext before = rig.plot.context();
  rig.device.Clear();

  DrawAxis(rig.plot, axis::kX, 0, 2, axis::kLinear, 0, 500, "cap");

  const auto& calls = rig.device.calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().ToString(), "SetLineStyle(0,0,1)");  // solid and thin, first
  // The axis line is drawn whole in the current colour, one pixel deep, in the row
  // below the plot area; between the ticks at 0 and 40 the rows beside it stay dark.
  const int lineRow = before.bottom + 1;
  for (int x = before.left; x <= before.right; ++x)
    EXPECT_EQ(rig.framebuffer.PixelAt(x, lineRow), 14) << x;
  EXPECT_EQ(rig.framebuffer.PixelAt(before.left + 11, lineRow - 1), 0);
  EXPECT_EQ(rig.framebuffer.PixelAt(before.left + 11, lineRow + 1), 0);
  // Restoring reselects the window, frame first, and ends on the old settings.
  size_t lastAxisText = 0, frame = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name == "OutTextXY") lastAxisText = i;
    if (calls[i].name == "Rectangle") frame = i;
  }
  EXPECT_GT(frame, lastAxisText);
  EXPECT_EQ(rig.device.GetTextSettings(), text);
  EXPECT_EQ(rig.device.GetLineSettings(), line);
  EXPECT_EQ(rig.device.GetColor(), 14);
  const PlotContext& after = rig.plot.context();
  EXPECT_EQ(after.currentWindow, 2);
  EXPECT_EQ(after.currentScale, 1);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.bottom, before.bottom);
  const auto viewports = rig.device.Only({"SetViewPort"});
  EXPECT_EQ(viewports.back().args,
            (std::vector<int>{before.left, before.top, before.right, before.bottom, 1}));

  // An axis the window does not take saves and restores all the same, and draws nothing.
  rig.device.Clear();
  DrawAxis(rig.plot, axis::kX, 0, 3, axis::kLinear, 0, 500, "cap");
  EXPECT_TRUE(StripsOf(rig.device).empty());
  EXPECT_TRUE(rig.device.Only({"Line", "OutTextXY"}).empty());
  EXPECT_FALSE(rig.device.Only({"Rectangle"}).empty());
  EXPECT_EQ(rig.device.GetTextSettings(), text);
}

TEST(DrawAxes, TheYAxisFirstThenTheXAxisEachOfItsScaleKind) {
  AxisRig rig;
  rig.Scale(1, 0, 1000, 500, axis::kLogarithmic, axis::kLinear);
  DrawAxes(rig.plot, 2, 0, 2, 1, "time", "current");
  std::vector<Strip> strips = StripsOf(rig.device);
  ASSERT_EQ(strips.size(), 2u);
  // The right y axis, linear: vertical text and a multiplier.
  EXPECT_EQ(strips[0].viewport, (std::vector<int>{605, 35, 639, 444, 0}));
  EXPECT_EQ(strips[0].texts.front().text, "current");
  EXPECT_EQ(strips[0].texts.front().direction, 1);
  EXPECT_EQ(strips[0].texts[strips[0].texts.size() - 2].text, "*10");
  // The bottom x axis, logarithmic: decades 10^0 to 10^3.
  EXPECT_EQ(strips[1].viewport, (std::vector<int>{35, 445, 604, 479, 0}));
  EXPECT_EQ(strips[1].texts.front().text, "time");
  EXPECT_EQ(strips[1].texts.front().direction, 0);
  EXPECT_EQ(DecadeLabels(strips[1]).size(), 4u);

  // xCode 0 draws only the y axis.
  rig.device.Clear();
  DrawAxes(rig.plot, 0, 0, 2, 0, "time", "current");
  strips = StripsOf(rig.device);
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_EQ(strips[0].viewport, (std::vector<int>{0, 35, 34, 444, 0}));
}

TEST(LabelExtent, IsTheLargerOfWidthAndHeight) {
  AxisRig rig;
  rig.device.SetTextStyle(text_font::kSmall, text_font::kHorizontal, 4);
  EXPECT_EQ(LabelExtent(rig.plot, "H"), 9);
  EXPECT_EQ(LabelExtent(rig.plot, "."), 9);  // narrower than it is high
  EXPECT_EQ(LabelExtent(rig.plot, "0.00"), rig.device.TextWidth("0.00"));
  EXPECT_GT(LabelExtent(rig.plot, "0.00"), 9);
}

}  // namespace

}  // namespace micropinch
