/*
 * Checks the software framebuffer from the caller's side: open a mode with InitGraph, draw or
 * change settings, then read back pixels, settings or the visual picture. Screen opens a device in
 * its constructor and turns stretches of the active page into strings of '#' and '.', so a test
 * can spell out the picture it expects. Order matters to the device: a call before InitGraph or
 * after CloseGraph throws ProgramExit, and one helper compares its exit code and text for a shared
 * list of calls. The font tests give the device their own directories and tell from a text's
 * width, or from the error message, which file was tried or used.
 */
#include "graphics/framebuffer_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/program_exit.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// A VGA screen in graphics mode, with verbs to read back what was drawn.
struct Screen {
  FramebufferDevice device;
  // InitGraph takes driver and mode by reference and writes back what it chose, so after
  // construction they hold the detected adapter and its mode (9 and 2 for the VGA), no longer the
  // request.
  int driver = graphics_driver::kDetect;
  int mode = 0;
  Screen() { device.InitGraph(driver, mode, ""); }
  explicit Screen(int adapter) : device(adapter) { device.InitGraph(driver, mode, ""); }

  // The lit pixels of row y between x1 and x2 as '#' and '.'.
  std::string Row(int y, int x1, int x2) const {
    // PixelAt takes absolute pixels of the active page, so a viewport does not shift what is read.
    // Pixels outside the screen give 0 and show as '.', which lets a test look one step past an
    // edge.
    std::string s;
    for (int x = x1; x <= x2; ++x) s += device.PixelAt(x, y) ? '#' : '.';
    return s;
  }
  std::string Column(int x, int y1, int y2) const {
    std::string s;
    for (int y = y1; y <= y2; ++y) s += device.PixelAt(x, y) ? '#' : '.';
    return s;
  }
  // Counts over the full 640 x 480 whatever the mode. In a lower mode such as 640 x 350 the extra
  // rows lie outside the screen and add nothing.
  int LitPixels() const {
    int n = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) n += device.PixelAt(x, y) != 0;
    return n;
  }
  // Keeps the colour numbers, not just lit or unlit, so comparing two snapshots also notices a
  // pixel that came back in the wrong colour.
  std::vector<uint8_t> Snapshot() const {
    std::vector<uint8_t> v;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) v.push_back(device.PixelAt(x, y));
    return v;
  }
};

TEST(FramebufferDevice, DetectionFindsTheVga) {
  Screen s;
  EXPECT_EQ(s.driver, 9);
  EXPECT_EQ(s.mode, 2);
  EXPECT_EQ(s.device.GetMaxMode(), 2);
  EXPECT_EQ(s.device.GetMaxX(), 639);
  EXPECT_EQ(s.device.GetMaxY(), 479);
  EXPECT_EQ(s.device.GetMaxColor(), 15);
}

TEST(FramebufferDevice, UnknownDriverOrModeLeavesTheDeviceWithoutGraphics) {
  FramebufferDevice device;
  // No adapter answers to driver 11. InitGraph does not throw for it; it reports the failure by
  // writing a negative number into driver.
  int driver = 11, mode = 0;
  device.InitGraph(driver, mode, "");
  EXPECT_LT(driver, 0);
  EXPECT_FALSE(device.InGraphicsMode());
  // The failed call has overwritten driver, so it must be set again before the next attempt. The
  // VGA's modes run from 0 to 2, which makes 3 the first invalid one.
  driver = graphics_driver::kVga;
  mode = 3;
  device.InitGraph(driver, mode, "");
  EXPECT_LT(driver, 0);
  // Neither attempt opened the device, so a drawing or query call still ends the program.
  EXPECT_THROW(device.GetMaxX(), ProgramExit);
}

// Every kind of call that needs the device, for the two error paths.
const std::vector<std::pair<const char*, std::function<void(GraphicsDevice&)>>> kCalls = {
    {"GetMaxX", [](GraphicsDevice& d) { d.GetMaxX(); }},
    {"GetMaxMode", [](GraphicsDevice& d) { d.GetMaxMode(); }},
    {"SetGraphMode", [](GraphicsDevice& d) { d.SetGraphMode(0); }},
    {"CloseGraph", [](GraphicsDevice& d) { d.CloseGraph(); }},
    {"Line", [](GraphicsDevice& d) { d.Line(0, 0, 1, 1); }},
    {"SetViewPort", [](GraphicsDevice& d) { d.SetViewPort(0, 0, 1, 1, 1); }},
    {"SetColor", [](GraphicsDevice& d) { d.SetColor(1); }},
    {"GetPalette", [](GraphicsDevice& d) { d.GetPalette(); }},
    {"SetTextStyle", [](GraphicsDevice& d) { d.SetTextStyle(1, 0, 1); }},
    {"TextWidth", [](GraphicsDevice& d) { d.TextWidth("A"); }},
    {"OutTextXY", [](GraphicsDevice& d) { d.OutTextXY(0, 0, "A"); }},
};

// Runs one call that must throw ProgramExit with code 1 and exactly this message. Returning
// normally is recorded as a failure under the call's name and the caller's loop goes on; an
// exception of another type is not caught here.
void ExpectExit(FramebufferDevice& device, const char* name,
                const std::function<void(GraphicsDevice&)>& call, const std::string& message) {
  try {
    call(device);
    ADD_FAILURE() << name << " did not end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.exitCode(), 1) << name;
    EXPECT_EQ(std::string(e.what()), message) << name;
  }
}

TEST(FramebufferDevice, CallsBeforeInitGraphEndTheProgram) {
  for (const auto& call : kCalls) {
    // A new device for each call, so that no call can profit from state left by the one before.
    FramebufferDevice device;
    ExpectExit(device, call.first, call.second,
               "BGI Error: Graphics not initialized (use InitGraph)");
  }
}

TEST(FramebufferDevice, CallsAfterCloseGraphEndTheProgram) {
  for (const auto& call : kCalls) {
    // CloseGraph is itself in the list, so this loop also covers closing a second time.
    Screen s;
    s.device.CloseGraph();
    EXPECT_FALSE(s.device.InGraphicsMode());
    // The comparison is exact: the two spaces after the colon belong to the expected text.
    ExpectExit(s.device, call.first, call.second, "BGI Error:  Not in graphics mode");
  }
}

TEST(FramebufferDevice, InitGraphAfterCloseGraphOpensAgain) {
  Screen s;
  s.device.CloseGraph();
  // driver and mode still hold the results of the first detection, so this asks for driver 9 in
  // mode 2 by number instead of detecting again.
  s.device.InitGraph(s.driver, s.mode, "");
  EXPECT_EQ(s.device.GetMaxX(), 639);
  EXPECT_EQ(s.LitPixels(), 0);
}

struct LineCase {
  int x1, y1, x2, y2;
};

TEST(FramebufferDeviceLines, EndPointsAreDrawnAndEveryStepIsOnePixel) {
  const LineCase cases[] = {{10, 10, 20, 10}, {20, 10, 10, 10}, {10, 10, 10, 30}, {10, 30, 10, 10},
                            {10, 10, 30, 20}, {30, 20, 10, 10}, {10, 10, 14, 30}, {14, 30, 10, 10},
                            {10, 10, 25, 25}, {25, 10, 10, 25}, {50, 60, 50, 60}};
  for (const LineCase& c : cases) {
    Screen s;
    s.device.Line(c.x1, c.y1, c.x2, c.y2);
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    EXPECT_EQ(s.device.PixelAt(c.x1, c.y1), 15);
    EXPECT_EQ(s.device.PixelAt(c.x2, c.y2), 15);
    // One pixel per step along the longer axis, plus the first: (10,10) to (14,30) gives max(4,
    // 20) + 1 = 21, and a line whose ends coincide gives 1. The count covers the whole screen,
    // hence the new Screen for each case.
    EXPECT_EQ(s.LitPixels(), std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);
  }
}

TEST(FramebufferDeviceLines, CoordinatesAreRelativeToTheViewport) {
  Screen s;
  s.device.SetViewPort(100, 50, 300, 200, 1);
  s.device.Line(0, 0, 4, 0);
  // The viewport's origin is at (100,50), so the line covers absolute x = 100 to 104; the read
  // takes in one dark pixel on either side.
  EXPECT_EQ(s.Row(50, 99, 105), ".#####.");
  s.device.Rectangle(10, 10, 12, 12);
  // The rectangle's corners land on (110,60) and (112,62). Row 61 lies between top and bottom and
  // meets only the two sides, which shows that the inside is not filled.
  EXPECT_EQ(s.Row(61, 109, 113), ".#.#.");
}

TEST(FramebufferDeviceLines, ClippedViewportStopsAtItsEdgesUnclippedOnlyAtTheScreen) {
  Screen clipped;
  clipped.device.SetViewPort(100, 100, 109, 109, 1);
  clipped.device.Line(-5, 3, 20, 3);
  clipped.device.Line(4, -600, 4, 600);
  EXPECT_EQ(clipped.Row(103, 98, 111), "..##########..");
  EXPECT_EQ(clipped.Column(104, 98, 111), "..##########..");
  // Ten pixels of each line survive the clipping and they share the crossing at (104,103): 10 + 10
  // - 1 = 19.
  EXPECT_EQ(clipped.LitPixels(), 19);

  Screen unclipped;
  unclipped.device.SetViewPort(100, 100, 109, 109, 0);
  unclipped.device.Line(-5, 3, 20, 3);
  unclipped.device.Line(4, -600, 4, 600);
  // Without clipping the whole line from x = 100 - 5 = 95 to 100 + 20 = 120 is drawn, 26 pixels.
  // The vertical line runs from -500 to 700 and is cut only by the screen, so it fills the column.
  EXPECT_EQ(unclipped.Row(103, 93, 122), "..##########################..");
  EXPECT_EQ(unclipped.Column(104, 0, 479), std::string(480, '#'));
}

TEST(FramebufferDeviceLines, StylesRepeatTheirPatternLeastSignificantBitFirstFromALitPixel) {
  // The patterns written out bit 0 first: CCCCh = 0011 0011 ..., F1F8h = 0001 1111
  // 1000 1111, F8F8h = 0001 1111 0001 1111, 9249h = 1001 0010 0100 1001; a line
  // starts at the first lit bit, so that a line of one or two pixels shows.
  struct StyleCase {
    int style;
    uint16_t pattern;
    const char* sixteen;
  } cases[] = {
      {line_style::kSolid, 0, "################"},
      {line_style::kDotted, 0, "##..##..##..##.."},
      {line_style::kCentre, 0, "######...####..."},
      {line_style::kDashed, 0, "#####...#####..."},
      {line_style::kUser, 0x9249, "#..#..#..#..#..#"},
      {line_style::kUser, 0x8000, "#..............."},
  };
  for (const StyleCase& c : cases) {
    Screen s;
    s.device.SetLineStyle(c.style, c.pattern, 1);
    s.device.Line(10, 10, 41, 10);
    // The line is 32 pixels long, so the 16-bit pattern must come round exactly twice. For 8000h
    // only bit 15 is lit; starting there gives one lit pixel followed by bits 0 to 14, all dark.
    EXPECT_EQ(s.Row(10, 10, 41), std::string(c.sixteen) + c.sixteen) << c.style;
    // Along a vertical line, and starting afresh at a line's first point.
    s.device.Line(100, 40, 100, 25);
    // The line is drawn upwards from y = 40 but the column is read downwards, so the string is
    // reversed to follow the drawing order.
    std::string up = s.Column(100, 25, 40);
    EXPECT_EQ(std::string(up.rbegin(), up.rend()), c.sixteen) << c.style;
    // A line of a single pixel.
    s.device.Line(200, 5, 200, 5);
    EXPECT_EQ(s.Row(5, 199, 201), ".#.") << c.style;
  }
  Screen empty;  // a user pattern without a lit bit draws nothing
  empty.device.SetLineStyle(line_style::kUser, 0, 1);
  empty.device.Line(0, 0, 20, 0);
  EXPECT_EQ(empty.LitPixels(), 0);
}

TEST(FramebufferDeviceLines, ClippingKeepsThePatternInPhase) {
  Screen s;
  s.device.SetViewPort(20, 0, 639, 479, 1);
  s.device.SetLineStyle(line_style::kCentre, 0, 1);
  s.device.Line(-20, 5, 11, 5);  // starts at x = 0, 20 pixels left of the viewport
  // The first visible pixel is the 21st of the line, at pattern position 20 mod 16 = 4. In
  // "######...####..." that leaves two lit pixels before the gap; a pattern restarted at the
  // viewport's edge would show six.
  EXPECT_EQ(s.Row(5, 16, 31), "....##...####...");
}

// A dotted curve of short segments: each segment goes on in the pattern where the one
// before stopped (their shared point drawn alike by both), also into the next polyline
// of a curve sent in chunks. Restarting every segment would lose every segment of two
// pixels or less.
TEST(FramebufferDeviceLines, PolylinesCarryThePatternFromSegmentToSegment) {
  Screen s;
  s.device.SetLineStyle(line_style::kDotted, 0, 1);
  // Segments one or two pixels long, all on row 3, so the result must look like a single dotted
  // line from x = 0 to 9.
  const PolyPoint steps[] = {{0, 3}, {1, 3}, {2, 3}, {4, 3}, {5, 3}, {7, 3}, {8, 3}, {9, 3}};
  s.device.DrawPoly(8, steps);
  EXPECT_EQ(s.Row(3, 0, 10), "##..##..##.");
  const PolyPoint chunk1[] = {{0, 8}, {3, 8}, {5, 8}}, chunk2[] = {{5, 8}, {6, 8}, {11, 8}};
  s.device.DrawPoly(3, chunk1);
  // This starts at (5,8), where the first chunk ended, with nothing drawn in between, so the
  // pattern runs on. The shared pixel is drawn twice at the same position in the pattern.
  s.device.DrawPoly(3, chunk2);
  EXPECT_EQ(s.Row(8, 0, 12), "##..##..##...");
  // A polyline that starts elsewhere, or after something else was drawn, starts lit.
  const PolyPoint a[] = {{0, 12}, {2, 12}}, b[] = {{2, 12}, {5, 12}};
  s.device.DrawPoly(2, a);
  // A single pixel far away is enough: it moves the drawing generation on, so the next polyline no
  // longer counts as a continuation.
  s.device.Line(0, 20, 0, 20);
  s.device.DrawPoly(2, b);
  // The second polyline starts lit at x = 2. Had it carried on from the first, the row would read
  // "##..##." instead.
  EXPECT_EQ(s.Row(12, 0, 6), "####...");
  // A steep zigzag keeps the phase along the path, the turning points included.
  Screen zig;
  zig.device.SetLineStyle(line_style::kDotted, 0, 1);
  const PolyPoint z[] = {{10, 10}, {10, 12}, {11, 12}, {11, 10}};
  zig.device.DrawPoly(4, z);
  // Along the path the pixels run lit, lit, dark, dark, lit, lit. The turn at y = 12 takes both
  // dark ones, and since the second column is walked upwards, both columns read alike from the
  // top.
  EXPECT_EQ(zig.Column(10, 10, 12), "##.");
  EXPECT_EQ(zig.Column(11, 10, 12), "##.");
}

TEST(FramebufferDeviceLines, ThickLinesAddOnePixelEachSideAcrossTheMajorAxis) {
  Screen s;
  s.device.SetLineStyle(line_style::kSolid, 0, line_style::kThickWidth);
  s.device.Line(10, 10, 20, 10);
  EXPECT_EQ(s.Column(15, 8, 12), ".###.");
  EXPECT_EQ(s.Row(10, 9, 21), ".###########.");
  s.device.Line(100, 10, 103, 30);  // steep: copies beside it
  EXPECT_EQ(s.Row(30, 101, 105), ".###.");
  // The copies lie beside the line only; thickness does not lengthen it beyond its end point at y
  // = 30.
  EXPECT_EQ(s.Column(103, 31, 31), ".");
  s.device.Line(200, 10, 210, 20);  // diagonal counts as x-major
  EXPECT_EQ(s.Column(205, 14, 16), "###");
  EXPECT_EQ(s.Row(15, 203, 207), ".###.");  // copies of the neighbours
  // Three copies of 11, 21 and 11 pixels. The sum also shows that the copies of one line do not
  // overlap, the diagonal included.
  EXPECT_EQ(s.LitPixels(), 33 + 63 + 33);
}

TEST(FramebufferDeviceLines, ThickPatternedLinesCarryThePatternOnEveryCopy) {
  Screen s;
  s.device.SetLineStyle(line_style::kDotted, 0, line_style::kThickWidth);
  s.device.Line(0, 1, 7, 1);
  // All three rows must agree: each copy uses the same position in the pattern, not a running one.
  for (int y = 0; y <= 2; ++y) EXPECT_EQ(s.Row(y, 0, 7), "##..##..");
}

TEST(FramebufferDeviceLines, XorDrawingTwiceRestoresTheScreen) {
  Screen s;
  s.device.SetColor(9);
  s.device.Line(0, 0, 639, 479);
  s.device.SetColor(4);
  s.device.Rectangle(100, 100, 300, 200);
  const auto before = s.Snapshot();
  // The last point differs from the first, so drawing the polyline again starts the pattern afresh
  // and hits the same pixels as before, which undoing by XOR depends on.
  const PolyPoint poly[] = {{50, 50}, {400, 120}, {380, 300}, {60, 250}};
  s.device.SetWriteMode(kWriteXor);
  s.device.SetColor(7);
  for (int thickness : {1, 3}) {
    s.device.SetLineStyle(line_style::kDashed, 0, thickness);
    s.device.Line(10, 400, 600, 30);
    s.device.Rectangle(120, 110, 500, 330);
    s.device.DrawPoly(4, poly);
  }
  s.device.SetLineStyle(line_style::kSolid, 0, 1);
  s.device.Line(300, 150, 310, 150);  // across the red rectangle's right side
  // None of the earlier shapes passes through this stretch, so the values are simple: 4 ^ 7 = 3 on
  // the red side, and 0 ^ 7 = 7 on the dark pixel next to it.
  EXPECT_EQ(s.device.PixelAt(300, 150), 4 ^ 7);
  EXPECT_EQ(s.device.PixelAt(301, 150), 7);
  EXPECT_NE(s.Snapshot(), before);
  // From here the same shapes are drawn again, each with the style and thickness it had. The order
  // may differ from the first round because XOR gives the same result in any order.
  s.device.Line(300, 150, 310, 150);
  for (int thickness : {1, 3}) {
    s.device.SetLineStyle(line_style::kDashed, 0, thickness);
    s.device.Line(10, 400, 600, 30);
    s.device.Rectangle(120, 110, 500, 330);
    s.device.DrawPoly(4, poly);
  }
  EXPECT_EQ(s.Snapshot(), before);
}

TEST(FramebufferDeviceLines, DrawPolyConnectsItsPointsInOrder) {
  Screen s;
  const PolyPoint points[] = {{10, 10}, {20, 10}, {20, 15}};
  s.device.DrawPoly(3, points);
  EXPECT_EQ(s.Row(10, 9, 21), ".###########.");
  EXPECT_EQ(s.Column(20, 9, 16), ".######.");
  // 11 pixels across and 6 down share the corner (20,10): 11 + 6 - 1 = 16.
  EXPECT_EQ(s.LitPixels(), 16);
  Screen none;
  // A single point makes no segment and draws nothing, unlike Line, which draws a pixel when both
  // ends coincide.
  none.device.DrawPoly(1, points);
  none.device.DrawPoly(0, points);
  EXPECT_EQ(none.LitPixels(), 0);
}

TEST(FramebufferDevice, ClearViewPortFillsTheViewportWithTheBackgroundColour) {
  Screen s;
  // Clipping is off here, yet clearing must stay within the rectangle. Both corners belong to it:
  // x = 10 to 19 and y = 20 to 24.
  s.device.SetViewPort(10, 20, 19, 24, 0);
  s.device.SetBkColor(3);
  s.device.ClearViewPort();
  EXPECT_EQ(s.device.PixelAt(10, 20), 3);
  EXPECT_EQ(s.device.PixelAt(19, 24), 3);
  EXPECT_EQ(s.device.PixelAt(9, 20), 0);
  EXPECT_EQ(s.device.PixelAt(20, 24), 0);
  EXPECT_EQ(s.device.PixelAt(10, 25), 0);
  EXPECT_EQ(s.device.GetBkColor(), 3);
}

TEST(FramebufferDevice, SettingsAreGivenBackWhole) {
  Screen s;
  GraphicsDevice& d = s.device;
  d.SetLineStyle(line_style::kUser, 0x1234, 3);
  EXPECT_EQ(d.GetLineSettings(), (LineSettings{4, 0x1234, 3}));
  d.SetFillStyle(7, 5);
  EXPECT_EQ(d.GetFillSettings(), (FillSettings{7, 5}));
  const FillPattern pattern{1, 2, 3, 4, 5, 6, 7, 0x80};
  d.SetFillPattern(pattern, 9);
  EXPECT_EQ(d.GetFillPattern(), pattern);
  // SetFillPattern also changes the fill settings: the style becomes 12 and the colour 9,
  // replacing the 7 and 5 set above. That is why the earlier pair is checked first.
  EXPECT_EQ(d.GetFillSettings(), (FillSettings{12, 9}));
  Palette palette = d.GetPalette();
  palette.colours[3] = 42;
  d.SetAllPalette(palette);
  EXPECT_EQ(d.GetPalette(), palette);
  d.SetColor(6);
  EXPECT_EQ(d.GetColor(), 6);
  d.SetBkColor(2);
  EXPECT_EQ(d.GetBkColor(), 2);
  d.SetTextStyle(2, 1, 7);
  d.SetTextJustify(1, 2);
  EXPECT_EQ(d.GetTextSettings(), (TextSettings{2, 1, 7, 1, 2}));
}

TEST(FramebufferDevice, OutOfRangeArgumentsChangeNothing) {
  Screen s;
  GraphicsDevice& d = s.device;
  // Each bad argument comes with valid ones: style 5 is one past the user style (4), and thickness
  // 2 is neither 1 nor 3. The call must be dropped whole, so the settings still equal the
  // defaults.
  d.SetLineStyle(5, 0, 1);
  d.SetLineStyle(0, 0, 2);
  EXPECT_EQ(d.GetLineSettings(), LineSettings{});
  d.SetTextStyle(3, 0, 1);
  d.SetTextStyle(1, 2, 1);
  d.SetTextJustify(3, 0);
  EXPECT_EQ(d.GetTextSettings(), TextSettings{});
  d.SetColor(99);  // colours above the highest are reduced to it
  EXPECT_EQ(d.GetColor(), 15);
  // Had this viewport been accepted, the origin would have moved to (10,10) and the line below
  // would miss the pixel (0,0).
  d.SetViewPort(10, 10, 5, 20, 1);   // inverted
  d.SetViewPort(0, 0, 640, 479, 1);  // past the screen
  d.Line(0, 0, 0, 0);
  EXPECT_EQ(s.device.PixelAt(0, 0), 15);
  d.SetActivePage(1);  // the VGA's 640 x 480 mode has one page
  d.Line(1, 0, 1, 0);
  EXPECT_EQ(s.device.PixelAt(1, 0), 15);
}

TEST(FramebufferDevice, PaletteEntriesOfMinusOneStayAsTheyAre) {
  Screen s;
  Palette p;
  // -1 means "keep this entry", so only entry 1 is really set. Entries 6 and 15 must still hold
  // the 20 and 63 of the standard palette.
  p.colours.fill(-1);
  p.colours[1] = 63;
  s.device.SetAllPalette(p);
  const Palette now = s.device.GetPalette();
  EXPECT_EQ(now.size, 16);
  EXPECT_EQ(now.colours[1], 63);
  EXPECT_EQ(now.colours[6], 20);
  EXPECT_EQ(now.colours[15], 63);
}

TEST(FramebufferDevice, StandardPaletteShowsTheSixteenColours) {
  Screen s;
  // The view is valid only until the next drawing call, so nothing is drawn while it is in use.
  const PictureView v = s.device.VisualPicture();
  EXPECT_EQ(v.colours[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(v.colours[1], (Rgb{0, 0, 0xAA}));
  EXPECT_EQ(v.colours[6], (Rgb{0xAA, 0x55, 0}));  // brown
  EXPECT_EQ(v.colours[7], (Rgb{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(v.colours[8], (Rgb{0x55, 0x55, 0x55}));
  EXPECT_EQ(v.colours[12], (Rgb{0xFF, 0x55, 0x55}));
  EXPECT_EQ(v.colours[14], (Rgb{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(v.colours[15], (Rgb{0xFF, 0xFF, 0xFF}));
}

TEST(FramebufferDevice, SetGraphModeClearsTheScreenAndResetsTheState) {
  Screen s;
  GraphicsDevice& d = s.device;
  // Every setting checked below is first moved off its default, so that a reset which forgets one
  // is noticed.
  d.Line(0, 0, 100, 0);
  d.SetColor(3);
  d.SetBkColor(4);
  d.SetLineStyle(1, 0, 3);
  d.SetWriteMode(kWriteXor);
  d.SetTextStyle(1, 1, 5);
  d.SetViewPort(10, 10, 20, 20, 0);
  d.SetGraphMode(1);
  EXPECT_EQ(d.GetMaxY(), 349);
  EXPECT_EQ(s.LitPixels(), 0);
  EXPECT_EQ(d.GetColor(), 15);
  EXPECT_EQ(d.GetBkColor(), 0);
  EXPECT_EQ(d.GetLineSettings(), LineSettings{});
  EXPECT_EQ(d.GetTextSettings(), TextSettings{});
  d.Line(0, 0, 0, 0);  // copy mode again, viewport the whole screen
  // The second line tells the write modes apart: in XOR mode it would cancel the first and leave
  // 0, while copying leaves 15. A viewport still starting at (10,10) would leave this pixel dark
  // as well.
  d.Line(0, 0, 0, 0);
  EXPECT_EQ(s.device.PixelAt(0, 0), 15);
  d.SetGraphMode(7);  // no such mode: nothing changes
  EXPECT_EQ(d.GetMaxY(), 349);
}

TEST(FramebufferDevice, PagesAreSeparateScreens) {
  Screen s;
  s.device.SetGraphMode(1);  // 640 x 350, two pages
  s.device.SetActivePage(1);
  s.device.Line(0, 0, 9, 0);
  EXPECT_EQ(s.device.PixelAt(5, 0), 15);
  s.device.SetActivePage(0);
  // PixelAt follows the active page and VisualPicture the visual one. The line went to page 1, so
  // it is seen through PixelAt only while that page is active, and in the picture only once
  // SetVisualPage selects it.
  EXPECT_EQ(s.device.PixelAt(5, 0), 0);
  EXPECT_EQ(s.device.VisualPicture().At(5, 0), 0);
  s.device.SetVisualPage(1);
  EXPECT_EQ(s.device.VisualPicture().At(5, 0), 15);
}

TEST(FramebufferDevice, DrawingGenerationMovesWithEveryPictureChange) {
  Screen s;
  uint64_t g = s.device.DrawingGeneration();
  s.device.SetColor(3);
  // Choosing a colour affects later drawing, not what is on the screen, so the generation stays
  // put.
  EXPECT_EQ(s.device.DrawingGeneration(), g);
  s.device.Line(0, 0, 1, 1);
  EXPECT_NE(s.device.DrawingGeneration(), g);
  g = s.device.DrawingGeneration();
  // Setting the very same palette still counts: the generation says that the picture may have
  // changed, not that it did.
  s.device.SetAllPalette(s.device.GetPalette());
  EXPECT_NE(s.device.DrawingGeneration(), g);
}

}  // namespace

namespace {

// A scratch directory for font files, removed afterwards.
struct FontFolder {
  TempDirectory directory;
  // Refers into directory, so it can be used only as long as the folder object lives.
  const std::filesystem::path& path = directory.path;
  explicit FontFolder(const char* name) : directory(std::string("fonts-") + name) {}
  void Put(const char* file, const std::string& text) const { WriteWholeFile(path / file, text); }
};

// Opens a device with both font directories chosen by the test: driverPath, given to InitGraph, is
// searched first and systemDir, given to the constructor, second.
struct FontScreen {
  FramebufferDevice device;
  FontScreen(const std::string& driverPath, std::string systemDir)
      : device(graphics_driver::kVga, std::move(systemDir)) {
    int driver = 0, mode = 0;
    device.InitGraph(driver, mode, driverPath);
  }
  // The style must be set before measuring, because TextWidth uses the current font and size. A
  // font is loaded on first use and then kept by the device, so a different set of files needs a
  // new FontScreen.
  int SmallWidth(const char* text) {
    device.SetTextStyle(text_font::kSmall, 0, 4);
    return device.TextWidth(text);
  }
};

TEST(FramebufferDeviceFonts, TheDriverDirectoryIsLookedInFirst) {
  FontFolder mine("first");
  // Each line holds a glyph number, a count of coordinate pairs and the pairs, the first giving
  // the left and right edges as distances from 'R'. The first glyph is the space, the second '!':
  // A is -17 and Z is +8, hence 25 units.
  mine.Put("rowmans.jhf", "    1  1JZ\n    2  2AZRF\n");  // '!' 25 units wide
  FontScreen s(mine.path.string(), FramebufferDevice::SystemFontDirectory());
  EXPECT_EQ(s.SmallWidth("!"), 11);  // 25 * 9 / 21 = 10.7
}

TEST(FramebufferDeviceFonts, AMissingOrDamagedFileFallsBackToTheSystemCopy) {
  FontFolder empty("empty");
  FontScreen missing(empty.path.string(), FramebufferDevice::SystemFontDirectory());
  // Needs the Hershey fonts installed in the system's font directory, as do the other two checks
  // in this test.
  EXPECT_EQ(missing.SmallWidth("H"), 9);
  FontFolder damaged("damaged");
  // The glyph announces nine pairs but only one follows, so the file exists and opens, yet cannot
  // be read as a font. The search must go on to the next directory.
  damaged.Put("rowmans.jhf", "    1  9JZ");
  FontScreen fallback(damaged.path.string(), FramebufferDevice::SystemFontDirectory());
  EXPECT_EQ(fallback.SmallWidth("H"), 9);
  FontScreen noPath("", FramebufferDevice::SystemFontDirectory());
  EXPECT_EQ(noPath.SmallWidth("H"), 9);
}

TEST(FramebufferDeviceFonts, NoReadableFontEndsTheProgramNamingTheFile) {
  FontFolder first("none1"), system("none2");
  // The two directories fail in different ways: the first has no such file, the second has one
  // that cannot be parsed.
  system.Put("rowmant.jhf", "garbage");
  FontScreen s(first.path.string(), system.path.string());
  try {
    s.device.SetTextStyle(text_font::kTriplex, 0, 1);
    ADD_FAILURE() << "no error";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.exitCode(), 1);
    const std::string message = e.what();
    // rfind with position 0 matches only at the start, so this tests the beginning of the message
    // and leaves the rest free for the checks below.
    EXPECT_EQ(message.rfind("BGI Error: Font file not found (rowmant.jhf", 0), 0u) << message;
    EXPECT_NE(message.find(first.path.string()), std::string::npos) << message;
    // For the damaged copy the message must carry its full path and the glyph at which reading
    // failed.
    EXPECT_NE(message.find(system.path.string() + "/rowmant.jhf: glyph 1"), std::string::npos)
        << message;
  }
  // The style stays as it was; lines still draw.
  EXPECT_EQ(s.device.GetTextSettings().font, text_font::kDefault);
  // Must not throw: a font error leaves the device in graphics mode, so a caller that catches it
  // can go on drawing.
  s.device.Line(0, 0, 0, 0);
}

}  // namespace

}  // namespace micropinch
