#include "plotlib/curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "graphics/framebuffer_device.h"
#include "graphics/png_writer.h"
#include "host/termination_handlers.h"
#include "support/plot_rig.h"
#include "support/png_read_back.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 1-based series of the given values (element 0 unused).
std::vector<double> SeriesOf(std::vector<double> values) {
  values.insert(values.begin(), 0.0);
  return values;
}

// 1, 2, ..., n.
std::vector<double> Counting(int n) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return SeriesOf(v);
}

// The library open on a VGA framebuffer, window 0, a scale of one world unit a pixel
// (x to the right, y downward from the top) unless a test chooses another.
struct CurveRig : PlotOnFramebuffer {
  CurveRig() {
    Open();
    Scale(0, 480, 640, 0, 9);
  }
  void Scale(double xLeft, double yBottom, double xRight, double yTop, uint16_t kinds) {
    plot.DefineScale(1, xLeft, yBottom, xRight, yTop, kinds);
    plot.SelectScale(1);
    device.Clear();
  }
  std::vector<RecordingDevice::Call> Polylines() const { return device.Only({"DrawPoly"}); }
};

std::vector<int> Xs(const RecordingDevice::Call& polyline) {
  std::vector<int> xs;
  for (const PolyPoint& p : polyline.points) xs.push_back(p.x);
  return xs;
}

TEST(DrawCurve, LongCurvesGoInChunksOf100PointsOverlappingByOne) {
  struct Case {
    int points;
    std::vector<int> chunks;  // the sizes of the polylines sent
  } cases[] = {
      {1, {1}},
      {2, {2}},
      {99, {99}},
      {100, {100, 1}},
      {101, {100, 2}},
      {199, {100, 100, 1}},
      {250, {100, 100, 52}},
  };
  for (const Case& c : cases) {
    CurveRig rig;
    const std::vector<double> xs = Counting(c.points), ys = Counting(c.points);
    DrawCurve(rig.plot, 1, static_cast<int16_t>(c.points), 1, xs, ys);
    const auto polylines = rig.Polylines();
    std::vector<int> sizes;
    for (const auto& p : polylines) sizes.push_back(static_cast<int>(p.points.size()));
    EXPECT_EQ(sizes, c.chunks) << c.points << " points";
    // Every chunk after the first starts at the point the previous one ended with.
    int expectedStart = 1;
    for (const auto& p : polylines) {
      ASSERT_FALSE(p.points.empty());
      EXPECT_EQ(p.points.front().x, expectedStart) << c.points << " points";
      expectedStart = p.points.back().x;
    }
    EXPECT_EQ(expectedStart, c.points);
  }
}

TEST(DrawCurve, SendsThePixelsOfTheMappingAndAnEmptyPolylineForAnEmptyRange) {
  CurveRig rig;
  rig.Scale(0, 0, 10, 10, 9);  // 64 x 48 pixels a unit, y upward
  const std::vector<double> xs = SeriesOf({1, 2, 3, 4}), ys = SeriesOf({0, 5, 10, 2.5, 7.5});
  DrawCurve(rig.plot, 2, 4, 3, xs, ys);  // x from element 2, y from element 3
  auto polylines = rig.Polylines();
  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_EQ(polylines[0].ToString(), "DrawPoly(3,128 0,192 360,256 120)");

  rig.device.Clear();
  DrawCurve(rig.plot, 4, 3, 1, xs, ys);
  polylines = rig.Polylines();
  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_EQ(polylines[0].ToString(), "DrawPoly(0)");
}

TEST(DrawCurve, PointsWithoutAPixelBreakTheCurveAndNothingRunsToThem) {
  CurveRig rig;
  rig.Scale(0, 1, 10, 1000, PlotLibrary::PackScaleKinds(1, 2));  // logarithmic y
  // A zero and a negative power, as the last sample of a run or an exact zero in a
  // power series gives them, and a NaN in x.
  const std::vector<double> xs = SeriesOf({1, 2, 3, 4, 5, 6, 7, 8});
  const std::vector<double> ys = SeriesOf({10, 20, 0, 40, 50, -1, 70, 80});
  DrawCurve(rig.plot, 1, 8, 1, xs, ys);
  auto polylines = rig.Polylines();
  ASSERT_EQ(polylines.size(), 3u);
  EXPECT_EQ(Xs(polylines[0]), (std::vector<int>{64, 128}));
  EXPECT_EQ(Xs(polylines[1]), (std::vector<int>{256, 320}));
  EXPECT_EQ(Xs(polylines[2]), (std::vector<int>{448, 512}));

  rig.device.Clear();
  const std::vector<double> xn = SeriesOf({1, 2, kNaN, 4, 5}), yn = SeriesOf({10, 20, 30, 40, 50});
  DrawCurve(rig.plot, 1, 5, 1, xn, yn);
  polylines = rig.Polylines();
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(Xs(polylines[0]), (std::vector<int>{64, 128}));
  EXPECT_EQ(Xs(polylines[1]), (std::vector<int>{256, 320}));

  // A lone point between two gaps draws nothing; indexes beyond the series are gaps.
  rig.device.Clear();
  const std::vector<double> yl = SeriesOf({0, 20, 0});
  DrawCurve(rig.plot, 1, 5, 1, xs, yl);
  for (const auto& p : rig.Polylines()) EXPECT_LE(p.points.size(), 1u);
}

// The pixels of the framebuffer's active page that have a colour.
std::vector<std::pair<int, int>> LitPixels(const FramebufferDevice& fb) {
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (fb.PixelAt(x, y) != 0) lit.emplace_back(x, y);
  return lit;
}

TEST(DrawCurve, SegmentsBeyondTheSixteenBitRangeAreClippedAlongTheirLine) {
  CurveRig rig;  // one unit a pixel, y downward
  // From a point on the screen to one 200 000 pixels below and 50 000 to the right:
  // the visible part runs along that line to the bottom edge.
  const std::vector<double> xs = SeriesOf({100, 50100, 300}), ys = SeriesOf({40, 200040, 40});
  DrawCurve(rig.plot, 1, 3, 1, xs, ys);
  const auto polylines = rig.Polylines();
  ASSERT_GE(polylines.size(), 2u);
  for (const auto& p : polylines)
    for (const PolyPoint& q : p.points) {
      EXPECT_GE(q.y, -10);
      EXPECT_LE(q.y, 490);
    }
  const auto lit = LitPixels(rig.framebuffer);
  ASSERT_FALSE(lit.empty());
  bool reachesBottom = false;
  for (const auto& [x, y] : lit) {
    // Every lit pixel lies on one of the two lines, within a pixel.
    const double down = 100 + (y - 40) * 0.25;                  // to the far point
    const double back = 300 + (y - 40) * (49800.0 / 200000.0);  // and back up
    EXPECT_TRUE(std::abs(x - down) <= 1.0 || std::abs(x - back) <= 1.0) << x << "," << y;
    reachesBottom = reachesBottom || y == 479;
  }
  EXPECT_TRUE(reachesBottom);
}

TEST(DrawCurve, AClippedLineCoversThePixelsOfTheUnclippedOne) {
  // Ends that a 32-bit line can still take: the framebuffer draws the reference line
  // whole; the curve through the 16-bit polylines must light the same pixels.
  struct Case {
    double x1, y1, x2, y2;
  } cases[] = {{10, 10, 40000, 30000}, {-35000, 200, 600, 300}, {320, -50000, 330, 50000}};
  for (const Case& c : cases) {
    CurveRig clipped, reference;
    const std::vector<double> xs = SeriesOf({c.x1, c.x2}), ys = SeriesOf({c.y1, c.y2});
    DrawCurve(clipped.plot, 1, 2, 1, xs, ys);
    reference.framebuffer.Line(static_cast<int>(c.x1), static_cast<int>(c.y1),
                               static_cast<int>(c.x2), static_cast<int>(c.y2));
    const auto got = LitPixels(clipped.framebuffer), want = LitPixels(reference.framebuffer);
    ASSERT_FALSE(want.empty());
    size_t near = 0;
    for (const auto& [x, y] : got) {
      for (const auto& [wx, wy] : want)
        if (std::abs(wx - x) <= 1 && std::abs(wy - y) <= 1) {
          ++near;
          break;
        }
    }
    EXPECT_EQ(near, got.size()) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(want.size()), 2.0);
  }
}

TEST(WorldLine, MapsBothEndsAndDrawsNothingToAPointWithoutAPixel) {
  CurveRig rig;
  rig.Scale(0, 0, 10, 10, 9);
  WorldLine(rig.plot, 0, 0, 10, 10);
  WorldLine(rig.plot, 0, 0, kNaN, 10);
  auto lines = rig.device.Only({"Line"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ToString(), "Line(0,480,640,0)");

  rig.Scale(1, 1, 10, 10, PlotLibrary::PackScaleKinds(2, 2));
  WorldLine(rig.plot, 1, 1, 0, 10);      // log of 0
  WorldLine(rig.plot, 1, 10, -5, 10);    // log of a negative value
  WorldLine(rig.plot, 1, 10, 1e300, 1);  // 192 000 pixels to the right: clipped
  lines = rig.device.Only({"Line"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].args[0], 0);
  EXPECT_EQ(lines[0].args[1], 0);
  EXPECT_GT(lines[0].args[2], 639);  // past the right edge, by the border only
  EXPECT_LT(lines[0].args[2], 660);
  // The clipped end lies on the line to (192000, 480), the far point's pixel.
  EXPECT_EQ(lines[0].args[3], std::lround(480.0 * lines[0].args[2] / 192000.0));
}

TEST(DrawSeriesMarkers, EveryStepthPointFromTheFirstAndNoneForAStepBelowOne) {
  CurveRig rig;
  const std::vector<double> xs = Counting(12), ys = Counting(12);
  DrawMarkedCurve(rig.plot, 2, 11, 2, xs, ys, 3, 6);  // ten samples, step 3
  const auto texts = rig.device.Only({"OutTextXY"});
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].ToString(), "OutTextXY(2,2,\"X\")");
  EXPECT_EQ(texts[1].ToString(), "OutTextXY(5,5,\"X\")");
  EXPECT_EQ(texts[2].ToString(), "OutTextXY(8,8,\"X\")");
  ASSERT_EQ(rig.Polylines().size(), 1u);
  EXPECT_EQ(rig.Polylines()[0].points.size(), 10u);

  rig.device.Clear();
  DrawSeriesMarkers(rig.plot, 1, 12, 1, xs, ys, 0, 6);
  DrawSeriesMarkers(rig.plot, 1, 12, 1, xs, ys, -2, 6);
  DrawSeriesMarkers(rig.plot, 5, 4, 1, xs, ys, 1, 6);
  EXPECT_TRUE(rig.device.calls.empty());
}

TEST(DrawMarker, CodesDrawTheirCharactersFirstNamedFirstAndLeaveTheTextAsItWas) {
  const std::vector<std::string> drawn[] = {
      {},         {"*"},      {"#"},      {"O"},      {"+"},      {"-"},
      {"X"},      {"O", "*"}, {"O", "#"}, {"O", "+"}, {"O", "-"}, {"O", "X"},
      {"X", "*"}, {"X", "#"}, {"X", "+"}, {"X", "-"},
  };
  for (int16_t code = -1; code <= 16; ++code) {
    CurveRig rig;
    rig.device.SetTextStyle(text_font::kTriplex, text_font::kVertical, 2);
    rig.device.SetTextJustify(text_justify::kRight, text_justify::kTop);
    const TextSettings before = rig.device.GetTextSettings();
    rig.device.Clear();
    DrawMarker(rig.plot, 100, 200, code);
    std::vector<std::string> texts;
    for (const auto& c : rig.device.Only({"OutTextXY"})) {
      texts.push_back(c.text);
      EXPECT_EQ(c.args, (std::vector<int>{100, 200}));
    }
    const std::vector<std::string> none;
    EXPECT_EQ(texts, code >= 0 && code <= 15 ? drawn[code] : none) << "code " << code;
    // Small font, size 4, the direction kept, centred both ways; then all restored.
    ASSERT_GE(rig.device.calls.size(), 4u);
    EXPECT_EQ(rig.device.calls[0].ToString(), "SetTextStyle(2,1,4)");
    EXPECT_EQ(rig.device.calls[1].ToString(), "SetTextJustify(1,1)");
    EXPECT_TRUE(rig.device.GetTextSettings() == before) << "code " << code;
  }
}

TEST(DrawMarker, MarkerElevenIsAnOWithAnXDrawnOnIt) {
  CurveRig rig;
  rig.framebuffer.SetColor(15);
  DrawMarker(rig.plot, 320, 240, 11);
  CurveRig o, x;
  o.framebuffer.SetColor(15);
  x.framebuffer.SetColor(15);
  DrawMarker(o.plot, 320, 240, 3);
  DrawMarker(x.plot, 320, 240, 6);
  int both = 0;
  for (int py = 220; py < 260; ++py)
    for (int px = 300; px < 340; ++px) {
      const bool lit = o.framebuffer.PixelAt(px, py) || x.framebuffer.PixelAt(px, py);
      EXPECT_EQ(rig.framebuffer.PixelAt(px, py) != 0, lit) << px << "," << py;
      both += lit;
    }
  EXPECT_GT(both, 20);
}

TEST(DrawMarker, NoMarkerWhereThePointHasNoPixel) {
  CurveRig rig;
  rig.Scale(1, 1, 100, 100, PlotLibrary::PackScaleKinds(2, 2));
  DrawMarker(rig.plot, 0, 10, 3);
  DrawMarker(rig.plot, 10, kNaN, 3);
  DrawMarker(rig.plot, 1e200, 10, 3);  // beyond the 16-bit range
  EXPECT_TRUE(rig.device.calls.empty());
  DrawMarker(rig.plot, 10, 10, 3);
  EXPECT_EQ(rig.device.Only({"OutTextXY"}).size(), 1u);
}

TEST(SeriesMinMax, TheExtremesOfARange) {
  const std::vector<double> s = SeriesOf({3, -1, 7, 2, kNaN, 9, -4});
  struct Case {
    int16_t first, last;
    double min, max;
  } cases[] = {
      {1, 1, 3, 3},                   // a single element
      {1, 4, -1, 7},  {2, 7, -4, 9},  // a NaN after the first is passed over
      {3, 2, 7, 7},                   // first > last: element first twice
      {6, 99, -4, 9},                 // a last beyond the series stops at its end
      {0, 3, 0, 0},                   // a first outside the series
  };
  for (const Case& c : cases) {
    const auto [min, max] = SeriesMinMax(c.first, c.last, s);
    EXPECT_EQ(min, c.min) << c.first << ".." << c.last;
    EXPECT_EQ(max, c.max) << c.first << ".." << c.last;
    EXPECT_EQ(SeriesMin(c.first, c.last, s), c.min);
    EXPECT_EQ(SeriesMax(c.first, c.last, s), c.max);
  }
}

// A framed, captioned window with axis margins, a damped oscillation drawn as a marked
// curve and a dotted straight line, compared pixel for pixel with the picture in
// testdata/ (looked at when it was made). MICROPINCH_WRITE_GOLDEN=DIR writes the
// picture drawn now into DIR, to look at it or to renew the file.
TEST(CurvePicture, MatchesTheGoldenPicture) {
  CurveRig rig;
  rig.plot.DefineWindow(1, 0.05, 0.95, 0.95, 0.05, 1, line_style::kSolid, 0,
                        line_style::kNormalWidth, 15, PlotLibrary::PackAxisCodes(2, 0, 2, 0), 14,
                        "Damped current");
  rig.plot.DefineScale(2, 0, -1.2, 10, 1.2, 9);
  rig.plot.SelectWindow(1);
  rig.plot.SelectScale(2);
  std::vector<double> t, i;
  for (int k = 0; k < 200; ++k) {
    t.push_back(k * 0.05);
    i.push_back(std::exp(-0.25 * k * 0.05) * std::cos(2.0 * k * 0.05));
  }
  const std::vector<double> ts = SeriesOf(t), is = SeriesOf(i);
  rig.framebuffer.SetColor(11);
  DrawMarkedCurve(rig.plot, 1, 200, 1, ts, is, 20, 3);
  rig.plot.SetPlotLineStyle(line_style::kDotted, 0, line_style::kNormalWidth);
  rig.framebuffer.SetColor(12);
  WorldLine(rig.plot, 0, 0, 10, 0);

  const PictureView picture = rig.framebuffer.VisualPicture();
  if (const char* dir = std::getenv("MICROPINCH_WRITE_GOLDEN")) {
    std::string error;
    ASSERT_TRUE(WritePalettePng(std::string(dir) + "/curve_window.png", picture, &error)) << error;
  }
  const ReadBackPng golden =
      ReadPngFile(std::string(MICROPINCH_SOURCE_DIR) + "/src/plotlib/testdata/curve_window.png");
  ASSERT_TRUE(golden.ok);
  ASSERT_EQ(golden.width, picture.width);
  ASSERT_EQ(golden.height, picture.height);
  int differ = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) differ += golden.At(x, y) != (picture.At(x, y) & 15);
  EXPECT_EQ(differ, 0) << "pixels differ from testdata/curve_window.png";
}

}  // namespace

}  // namespace micropinch
