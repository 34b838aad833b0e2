/*
 * Exercises the plotting library on a recording framebuffer device and, where a test asks for it,
 * a fake mouse driver. Results are read in three ways: the context and tables the library exposes,
 * the log of device or mouse calls in order, and pixels that were actually drawn. Tests build a
 * fresh rig, usually open graphics, define numbered windows or scales, select them and then
 * inspect the outcome. Definitions work while graphics is closed, but plot areas and mappings
 * exist only once a window or scale is selected, so order matters. Clearing the device log
 * separates the setup calls from those under test.
 */
#include "plotlib/plot_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/plot_rig.h"

namespace micropinch {

namespace {

// NaN compares false with everything, so a range test such as right > 1 or left < 0 lets it
// through. It needs its own rejection, which the window and mapping tests below rely on.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The library on a framebuffer, with the windows and plot areas the tests look at.
struct PlotRig : PlotOnFramebuffer {
  using PlotOnFramebuffer::PlotOnFramebuffer;
  // A window over the whole screen with the given frame, axis codes and caption.
  void FullWindow(int16_t n, int16_t frameColour, int16_t thickness, uint16_t axisCodes,
                  int16_t captionColour, const std::string& caption = "Title") {
    // Top is 1.0 and bottom 0.0 because window fractions count upward from the foot of the screen.
    // A caption colour of 0 suppresses the caption and its title band, so callers can leave the
    // default text in place.
    plot.DefineWindow(n, 0.0, 1.0, 1.0, 0.0, 1, line_style::kSolid, 0, thickness, frameColour,
                      axisCodes, captionColour, caption);
  }
  // The order is left, right, top, bottom, unlike DefineWindow, which takes left, top, right,
  // bottom. W and H count pixels inclusively: 0 to 639 gives W 640. The defaulted comparison lets
  // EXPECT_EQ check a whole area at once.
  struct Area {
    int left, right, top, bottom, W, H;
    bool operator==(const Area&) const = default;
  };
  // Returns a copy of the context's present values, so an area taken before another selection can
  // still be compared afterwards.
  Area PlotArea() const {
    const PlotContext& c = plot.context();
    return {c.left, c.right, c.top, c.bottom, c.W, c.H};
  }
};

// Found by GoogleTest through argument-dependent lookup, so a failed area comparison prints named
// numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const PlotRig::Area& a) {
  return os << "{" << a.left << ", " << a.right << ", " << a.top << ", " << a.bottom << ", W "
            << a.W << ", H " << a.H << "}";
}

TEST(PlotLibraryOpen, TakesTheScreenAndMakesWindowAndScaleZeroCurrent) {
  PlotRig rig;
  const int16_t detect = 0;
  int16_t mode = 0;
  rig.plot.OpenGraphics(detect, mode, "fonts");
  const PlotContext& c = rig.plot.context();
  EXPECT_EQ(detect, 0);
  EXPECT_EQ(mode, 2);  // the VGA's 640 x 480 mode, set by detection
  EXPECT_EQ(c.driver, graphics_driver::kVga);
  EXPECT_EQ(c.highestMode, 2);
  EXPECT_EQ(c.maxX, 639);
  EXPECT_EQ(c.maxY, 479);
  EXPECT_EQ(c.highestColour, 15);
  EXPECT_EQ(c.videoSegment, 0xA000);
  EXPECT_EQ(c.writeMode, 0);
  EXPECT_EQ(c.currentWindow, 0);
  EXPECT_EQ(c.currentScale, 0);
  EXPECT_EQ(rig.PlotArea(), (PlotRig::Area{0, 639, 0, 479, 640, 480}));
  // The order of effects: the device opened, the mode entered, write mode and pages,
  // then scale 0 and window 0 (its viewport the whole screen, text settings kept).
  const std::vector<std::string> expected = {
      "InitGraph(0,0,\"fonts\")",
      "SetGraphMode(2)",
      "SetWriteMode(0)",
      "SetActivePage(0)",
      "SetVisualPage(0)",
      "SetTextJustify(1,0)",
      "SetTextStyle(1,0,1)",
      "SetViewPort(0,0,639,479,1)",
      "SetViewPort(0,0,639,479,1)",
      "SetTextJustify(0,2)",
      "SetTextStyle(0,0,1)",
  };
  // SelectWindow sets the viewport first to the whole window, for frame and caption, and then to
  // the plot area. Window 0 has neither margins nor frame, so the two calls are identical here.
  // Selecting scale 0 only computes numbers and leaves no entry in the log.
  EXPECT_EQ(rig.device.Lines(), expected);
}

// Mode is passed by reference, so the caller sees the mode really entered: 7 becomes 2. The second
// call shows that a permitted mode passes unchanged and that window 0 follows the new screen
// height, 350 rows instead of 480.
TEST(PlotLibraryOpen, ModeIsClampedToTheHighestAndWrittenBack) {
  PlotRig rig;
  rig.Open();
  int16_t mode = 7;
  rig.plot.StartGraphicsMode(mode);
  EXPECT_EQ(mode, 2);
  // Being the first entry means that Open has left no calls of its own in the log, so the clamped
  // number is what the device itself received.
  EXPECT_EQ(rig.device.calls.front().ToString(), "SetGraphMode(2)");
  mode = 1;  // 640 x 350 on the VGA
  rig.plot.StartGraphicsMode(mode);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(rig.plot.context().maxY, 349);
  EXPECT_EQ(rig.PlotArea(), (PlotRig::Area{0, 639, 0, 349, 640, 350}));
}

// Each adapter gets a new rig because the driver is chosen at construction. The IBM 8514 is the
// exception in the table: its segment is 0, so code using the segment must not take it for a
// usable address.
TEST(PlotLibraryOpen, VideoSegmentOfEachAdapter) {
  struct Case {
    int driver;
    uint16_t segment;
  } cases[] = {
      {graphics_driver::kCga, 0xB800},      {graphics_driver::kMcga, 0xB800},
      {graphics_driver::kEga, 0xA000},      {graphics_driver::kEga64, 0xA000},
      {graphics_driver::kEgaMono, 0xA000},  {graphics_driver::kIbm8514, 0},
      {graphics_driver::kHercMono, 0xB000}, {graphics_driver::kAtt400, 0xB800},
      {graphics_driver::kVga, 0xA000},      {graphics_driver::kPc3270, 0xB800},
  };
  for (const Case& c : cases) {
    PlotRig rig(c.driver);
    rig.Open();
    EXPECT_EQ(rig.plot.context().driver, c.driver);
    EXPECT_EQ(rig.plot.context().videoSegment, c.segment) << "driver " << c.driver;
  }
}

// The failure shows in two places, the false return and the negative driver number in the context.
// The log must hold the InitGraph call alone, because a further call on an unstarted device would
// end the program.
TEST(PlotLibraryOpen, ADeviceThatCannotStartIsCalledNoFurther) {
  PlotRig rig;
  const int16_t noSuchDriver = 42;
  int16_t mode = 0;
  EXPECT_FALSE(rig.plot.OpenGraphics(noSuchDriver, mode, ""));
  EXPECT_LT(rig.plot.context().driver, 0);
  EXPECT_EQ(rig.device.Lines(), (std::vector<std::string>{"InitGraph(42,0)"}));
  rig.plot.SaveGraphState();  // no save areas: nothing happens, nothing ends the program
  EXPECT_EQ(rig.device.calls.size(), 1u);
}

// Opening on this adapter leaves the mouse's video-mode byte at 6, and closing must set it to 7.
// The last check makes sure the device has also left graphics mode.
TEST(PlotLibraryOpen, CloseOnHerculesGivesTheMouseItsVideoModeByteBack) {
  PlotRig rig(graphics_driver::kHercMono, /*withMouse=*/true);
  rig.Open();
  EXPECT_EQ(rig.mouseDriver.videoMode, 6);
  rig.plot.CloseGraphics();
  EXPECT_EQ(rig.mouseDriver.videoMode, 7);
  EXPECT_FALSE(rig.framebuffer.InGraphicsMode());
}

// Codes 0, 1, 2, 4, 8 become nibbles 0, 1, 3, 5, B. For (1, 2, 4, 8) the bottom gives 1, the top 3
// in bits 4-7, the left 5 in bits 8-11 and the right B in bits 12-15: 0xB531. The last case
// reverses the codes to catch swapped sides.
TEST(PlotLibraryWindows, PackAxisCodesGivesTheNibblesOfTheFourSides) {
  EXPECT_EQ(PlotLibrary::PackAxisCodes(2, 0, 8, 8), 0xBB03);
  EXPECT_EQ(PlotLibrary::PackAxisCodes(1, 2, 4, 8), 0xB531);
  EXPECT_EQ(PlotLibrary::PackAxisCodes(0, 0, 0, 0), 0);
  EXPECT_EQ(PlotLibrary::PackAxisCodes(8, 4, 2, 1), 0x135B);
}

TEST(PlotLibraryWindows, FramedCaptionedWindowOnA640x350Screen) {
  // Axis codes 0xBB03 reserve 70 pixels left and right and 35 at the bottom; the top gets 20
  // because side codes are present. With a 1-pixel frame and a 25-row title band, left is 1 + 70 =
  // 71, right 639 - 71 = 568, top 1 + 20 + 25 = 46 and bottom 349 - 1 - 35 = 313.
  PlotRig rig(graphics_driver::kEga);
  rig.Open();
  rig.FullWindow(1, 15, line_style::kNormalWidth, PlotLibrary::PackAxisCodes(2, 0, 8, 8), 15,
                 "Current");
  // Colour 7 differs from the frame and caption colour 15, so the log shows it being put back
  // after each of them. It is set before the log is cleared to keep this call out of the expected
  // list.
  rig.device.SetColor(7);
  rig.device.Clear();
  rig.plot.SelectWindow(1);
  EXPECT_EQ(rig.PlotArea(), (PlotRig::Area{71, 568, 46, 313, 498, 268}));
  EXPECT_EQ(rig.plot.context().axisCodes, 0xBB03);
  const int captionY = 18;  // TextHeight("A") in font 1 size 1: 3/5 of 31 pixels
  const std::vector<std::string> expected = {
      "SetTextJustify(1,0)",
      "SetTextStyle(1,0,1)",
      "SetLineStyle(0,0,1)",
      "SetColor(15)",
      "SetViewPort(0,0,639,349,1)",
      "Rectangle(0,0,639,349)",
      "Line(0,24,640,24)",
      "SetColor(7)",
      "SetLineStyle(0,65535,1)",
      "SetColor(15)",
      "OutTextXY(319," + std::to_string(captionY) + ",\"Current\")",
      "SetColor(7)",
      "SetViewPort(71,46,568,313,1)",
      "SetTextJustify(0,2)",
      "SetTextStyle(0,0,1)",
  };
  // The line settings return to solid with pattern 65535 once the frame is drawn, and the text
  // settings come back last. The caption is centred on column 319, half of 639 truncated, and
  // drawn before the viewport shrinks to the plot area, where the title band would lie outside it.
  EXPECT_EQ(rig.device.Lines(), expected);
  // The frame is on the screen's edge, the separator under the title band.
  EXPECT_EQ(rig.framebuffer.PixelAt(0, 200), 15);
  EXPECT_EQ(rig.framebuffer.PixelAt(639, 349), 15);
  EXPECT_EQ(rig.framebuffer.PixelAt(400, 24), 15);
}

TEST(PlotLibraryWindows, MarginsOfTheAxisCodes) {
  struct Case {
    uint16_t axisCodes;
    int16_t frame, thickness, caption;
    PlotRig::Area area;
  } cases[] = {
      // Bottom nibble only: left and right 20, top 0; the highest bit wins.
      {0x0001, 0, 1, 0, {20, 619, 0, 459, 600, 460}},
      {0x0003, 0, 1, 0, {20, 619, 0, 444, 600, 445}},
      {0x0005, 0, 1, 0, {20, 619, 0, 439, 600, 440}},
      {0x000B, 0, 1, 0, {20, 619, 0, 409, 600, 410}},
      {0x000F, 0, 1, 0, {20, 619, 0, 409, 600, 410}},
      // Top nibble likewise.
      {0x0030, 0, 1, 0, {20, 619, 35, 479, 600, 445}},
      // A left or right nibble alone: bottom and top 20 where nothing else set them.
      {0x0100, 0, 1, 0, {20, 639, 20, 459, 620, 440}},
      {0xB000, 0, 1, 0, {0, 569, 20, 459, 570, 440}},
      {0x5B03, 0, 1, 0, {70, 599, 20, 444, 530, 425}},
      // No codes: the plot area is the window inside its frame and title band.
      {0x0000, 15, 1, 0, {1, 638, 1, 478, 638, 478}},
      {0x0000, 15, 3, 0, {3, 636, 3, 476, 634, 474}},
      {0x0000, 15, 3, 15, {3, 636, 28, 476, 634, 449}},
      // A caption without a frame still has its title band.
      {0x0000, 0, 1, 15, {0, 639, 25, 479, 640, 455}},
  };
  // Nibbles 1, 3, 5 and B reserve 20, 35, 40 and 70 pixels. For 0x5B03 the left is 70, the right
  // 639 - 40 = 599 and the bottom 479 - 35 = 444, while the top falls back to 20, giving W = 530
  // and H = 425. A thick frame insets by 3 pixels instead of 1, and a title band adds 25 rows at
  // the top.
  for (const Case& c : cases) {
    PlotRig rig;
    rig.Open();
    rig.FullWindow(2, c.frame, c.thickness, c.axisCodes, c.caption);
    rig.plot.SelectWindow(2);
    EXPECT_EQ(rig.PlotArea(), c.area)
        << std::hex << c.axisCodes << " frame " << c.frame << " thickness " << c.thickness;
  }
}

// A 3-pixel line drawn one pixel in covers columns 0 to 2, which matches the 3-pixel inset of the
// plot area. The separator centred on row 23 covers rows 22 to 24, ending on the same row as the
// thin one.
TEST(PlotLibraryWindows, ThickFrameSitsOnePixelInAndItsSeparatorAtRow23) {
  PlotRig rig;
  rig.Open();
  rig.FullWindow(3, 14, line_style::kThickWidth, 0, 12, "Thick");
  rig.plot.SelectWindow(3);
  const auto drawn = rig.device.Only({"Rectangle", "Line"});
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].ToString(), "Rectangle(1,1,638,478)");
  EXPECT_EQ(drawn[1].ToString(), "Line(0,23,640,23)");
}

TEST(PlotLibraryWindows, CaptionWithoutFrameIsDrawnAndColoursAreReduced) {
  PlotRig rig(graphics_driver::kEgaMono);  // highest colour 1
  rig.Open();
  rig.FullWindow(4, 0, 1, 0, 9, "Alone");
  rig.plot.SelectWindow(4);
  EXPECT_TRUE(rig.device.Only({"Rectangle", "Line"}).empty());
  const auto colours = rig.device.Only({"SetColor"});
  // Two calls only: the caption colour 9, reduced to 1 for a two-colour screen, and then the
  // previous colour coming back. A frame would have added its own pair.
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0].ToString(), "SetColor(1)");
  ASSERT_EQ(rig.device.Only({"OutTextXY"}).size(), 1u);
  EXPECT_EQ(rig.device.Only({"OutTextXY"})[0].text, "Alone");

  // Caption colour 0 means no caption even though the text is stored, so nothing may be written.
  rig.FullWindow(5, 0, 1, 0, 0, "Unseen");
  rig.device.Clear();
  rig.plot.SelectWindow(5);
  EXPECT_TRUE(rig.device.Only({"OutTextXY"}).empty());
}

TEST(PlotLibraryWindows, RefusedDefinitionsLeaveTheEntryAsItWas) {
  struct Case {
    const char* why;
    int16_t n;
    double left, top, right, bottom;
    int16_t style, thickness;
  } cases[] = {
      {"right beyond 1", 1, 0.0, 1.0, 1.01, 0.0, 0, 1},
      {"bottom beyond 1", 1, 0.0, 1.0, 1.0, 1.5, 0, 1},
      {"left below 0", 1, -0.1, 1.0, 1.0, 0.0, 0, 1},
      {"top below 0", 1, 0.0, -0.5, 1.0, 0.0, 0, 1},
      {"an edge not a number", 1, kNaN, 1.0, 1.0, 0.0, 0, 1},
      {"line style 5", 1, 0.0, 1.0, 1.0, 0.0, 5, 1},
      {"thickness 2", 1, 0.0, 1.0, 1.0, 0.0, 0, 2},
      {"window 0", 0, 0.0, 1.0, 1.0, 0.0, 0, 1},
      {"window 17", 17, 0.0, 1.0, 1.0, 0.0, 0, 1},
      {"window -1", -1, 0.0, 1.0, 1.0, 0.0, 0, 1},
  };
  // Entry 1 is filled with recognisable values first, so a refused call that stored even part of
  // its arguments would show. For numbers 0, 17 and -1 the same checks guard the neighbouring
  // entries against a stray write.
  for (const Case& c : cases) {
    PlotRig rig;
    rig.plot.DefineWindow(1, 0.1, 0.9, 0.8, 0.2, 0, 1, 0, 3, 4, 0x11, 5, "kept");
    rig.plot.DefineWindow(c.n, c.left, c.top, c.right, c.bottom, 1, c.style, 0, c.thickness, 15, 0,
                          15, "new");
    EXPECT_EQ(rig.plot.window(1).caption, "kept") << c.why;
    EXPECT_EQ(rig.plot.window(1).left, 0.1) << c.why;
    EXPECT_EQ(rig.plot.window(0).caption, "") << c.why;
  }
  // Nothing else is checked: left may exceed right.
  PlotRig rig;
  // Both pairs are inverted: left 0.9 exceeds right 0.1, and top 0.5 lies below bottom 0.6 because
  // fractions rise upward. Callers must order the edges themselves.
  rig.plot.DefineWindow(6, 0.9, 0.5, 0.1, 0.6, 1, 0, 0, 1, 0, 0, 0, "odd");
  EXPECT_EQ(rig.plot.window(6).caption, "odd");
}

TEST(PlotLibraryWindows, WindowNumbersOutOfRangeAreNotSelected) {
  PlotRig rig;
  rig.Open();
  rig.FullWindow(1, 15, 1, 0, 0);
  rig.plot.SelectWindow(1);
  rig.device.Clear();
  rig.plot.SelectWindow(17);
  rig.plot.SelectWindow(-3);
  // An empty log proves that the number is checked before anything is drawn or any text setting is
  // touched.
  EXPECT_TRUE(rig.device.calls.empty());
  EXPECT_EQ(rig.plot.context().currentWindow, 1);
}

TEST(PlotLibraryWindows, ClearWindowClearsItsWholeAreaAndSelectsWindowZero) {
  PlotRig rig;
  rig.Open();
  // The left edge 0.5 becomes column 319 (319.5 truncated) and the bottom edge 0.5 row 239. The
  // axis codes and caption make the plot area smaller than the window, so clearing only the plot
  // area would leave the frame standing.
  rig.plot.DefineWindow(7, 0.5, 1.0, 1.0, 0.5, 1, 0, 0, 1, 15, 0x0003, 15, "Right half");
  rig.plot.SelectWindow(7);
  EXPECT_EQ(rig.framebuffer.PixelAt(319, 100), 15);  // the frame's left edge
  rig.device.Clear();
  rig.plot.ClearWindow();
  ASSERT_GE(rig.device.calls.size(), 2u);
  EXPECT_EQ(rig.device.calls[0].ToString(), "SetViewPort(319,0,639,239,1)");
  EXPECT_EQ(rig.device.calls[1].ToString(), "ClearViewPort()");
  EXPECT_EQ(rig.framebuffer.PixelAt(319, 100), 0);
  EXPECT_EQ(rig.framebuffer.PixelAt(639, 239), 0);
  // Window 0 has to become current again, otherwise later drawing would stay confined to the
  // viewport that was just erased.
  EXPECT_EQ(rig.plot.context().currentWindow, 0);
  EXPECT_EQ(rig.PlotArea(), (PlotRig::Area{0, 639, 0, 479, 640, 480}));
}

TEST(PlotLibraryWindows, SelectingAWindowConfinesTheMouseToItsPlotArea) {
  PlotRig rig(graphics_driver::kVga, /*withMouse=*/true);
  rig.Open();
  rig.FullWindow(1, 15, 1, PlotLibrary::PackAxisCodes(2, 0, 8, 8), 15);
  rig.plot.SelectWindow(1);
  // Mouse functions 7 and 8 set the horizontal and vertical range of the pointer. The limits are
  // the plot area's absolute screen pixels, here 479 - 1 - 35 = 443 for the bottom row, and not
  // coordinates relative to the viewport.
  const std::vector<std::string> expected = {"fn7 71..568", "fn8 46..443"};
  EXPECT_EQ(rig.mouseDriver.log, expected);
}

TEST(PlotLibraryScales, RefusedAndAcceptedDefinitions) {
  PlotRig rig;
  // Arguments run xLeft, yBottom, xRight, yTop. Kinds 9 is linear on both axes: 1 in the low three
  // bits and 1 << 3 for y.
  rig.plot.DefineScale(1, 0, 0, 10, 10, 9);
  rig.plot.DefineScale(1, 5, 0, 5, 10, 9);    // xLeft = xRight
  rig.plot.DefineScale(1, 0, 3, 10, 3, 9);    // yBottom = yTop
  rig.plot.DefineScale(0, 0, 0, 20, 20, 9);   // the built-in entry
  rig.plot.DefineScale(17, 0, 0, 20, 20, 9);  // beyond the table
  EXPECT_EQ(rig.plot.scale(1).xRight, 10);
  EXPECT_EQ(rig.plot.scale(0).xRight, 1);
  rig.plot.DefineScale(2, 0, 0, 10, 10, 0x7777);  // kinds are not checked
  EXPECT_EQ(rig.plot.scale(2).kinds, 0x7777);
  EXPECT_EQ(PlotLibrary::PackScaleKinds(1, 1), 9);
  EXPECT_EQ(PlotLibrary::PackScaleKinds(2, 1), 10);
  EXPECT_EQ(PlotLibrary::PackScaleKinds(1, 2), 17);
  EXPECT_EQ(PlotLibrary::PackScaleKinds(2, 2), 18);
}

TEST(PlotLibraryScales, ReversedXScaleRunsRightToLeft) {
  PlotRig rig;
  rig.Open();
  // With xLeft 10 and xRight 0, one world unit is 640 / (0 - 10) = -64 pixels, so 5 lands at (5 -
  // 10) * -64 = 320. The far limit maps to W itself, 640, one past the last column.
  rig.plot.DefineScale(1, 10, 0, 0, 1, 9);
  rig.plot.SelectScale(1);
  EXPECT_EQ(rig.plot.WorldToPixelX(10), 0);
  EXPECT_EQ(rig.plot.WorldToPixelX(0), 640);
  EXPECT_EQ(rig.plot.WorldToPixelX(5), 320);
  EXPECT_EQ(rig.plot.WorldSpanToPixelsX(1), -64);
  EXPECT_EQ(rig.plot.WorldToPixelY(1), 0);  // yTop at row 0, yBottom at H
  EXPECT_EQ(rig.plot.WorldToPixelY(0), 480);
  EXPECT_EQ(rig.plot.WorldSpanToPixelsY(0.5), -240);  // an upward span
}

TEST(PlotLibraryScales, LogarithmicYOnAPlotAreaOf301Rows) {
  PlotRig rig;
  rig.Open();
  // The bottom edge falls at (1 - 0.3727) * 479 = 300.48, truncated to row 300, which makes 301
  // rows. Frame and caption colours of 0 keep the plot area equal to the window.
  rig.plot.DefineWindow(1, 0.0, 1.0, 1.0, 0.3727, 1, 0, 0, 1, 0, 0, 0, "");
  rig.plot.DefineScale(1, 0, 1, 1, 1000, PlotLibrary::PackScaleKinds(1, 2));
  rig.plot.SelectScale(1);
  rig.plot.SelectWindow(1);  // either order: the window recomputes the mapping
  ASSERT_EQ(rig.plot.context().H, 301);
  // Three decades over 301 rows give 100.33 rows a decade, so 100 lies at 100.33 and 10 at 200.67,
  // which rounds up to 201. A logarithmic span is a ratio, hence 10 means one decade.
  EXPECT_EQ(rig.plot.WorldToPixelY(1000), 0);
  EXPECT_EQ(rig.plot.WorldToPixelY(100), 100);
  EXPECT_EQ(rig.plot.WorldToPixelY(10), 201);
  EXPECT_EQ(rig.plot.WorldToPixelY(1), 301);
  EXPECT_EQ(rig.plot.WorldSpanToPixelsY(10), -100);  // one decade upward
}

TEST(PlotLibraryScales, RoundingIsToNearestWithHalvesToEven) {
  PlotRig rig;
  rig.Open();
  rig.plot.DefineScale(1, 0, 0, 640, 480, 9);  // one world unit a pixel
  rig.plot.SelectScale(1);
  EXPECT_EQ(rig.plot.WorldToPixelX(2.5), 2);
  EXPECT_EQ(rig.plot.WorldToPixelX(3.5), 4);
  EXPECT_EQ(rig.plot.WorldToPixelX(-2.5), -2);
  EXPECT_EQ(rig.plot.WorldToPixelX(2.51), 3);
  EXPECT_EQ(rig.plot.WorldSpanToPixelsX(0.5), 0);
  EXPECT_EQ(rig.plot.WorldSpanToPixelsX(1.5), 2);
  // Fractions scale by the highest pixel number, 639 or 479, and truncate, whereas world values
  // scale by W or H and round. The two must not be interchanged.
  EXPECT_EQ(rig.plot.FractionToPixelX(0.5), 319);  // 319.5 truncated
  EXPECT_EQ(rig.plot.FractionToPixelY(1.0), 0);
  EXPECT_EQ(rig.plot.FractionToPixelY(0.0), 479);
  EXPECT_EQ(rig.plot.FractionToPixelY(0.999), 0);  // 0.479 truncated
}

TEST(PlotLibraryScales, LinearWinsWhenBothBitsAreSetAndKindsChangeOnlyAtTheNextSelect) {
  PlotRig rig;
  rig.Open();
  // Kinds 3 | 24 sets the linear and logarithmic bits for both axes. On a linear axis 50.5 is
  // halfway, 49.5 * 640 / 99 = 320; a logarithmic one would put it near 545.
  rig.plot.DefineScale(1, 1, 1, 100, 100, 3 | 24);  // both bits on both axes
  rig.plot.SelectScale(1);
  EXPECT_EQ(rig.plot.WorldToPixelX(50.5), 320);
  // Only the table entry changes here. The mapping was computed by SelectScale and stays in force
  // until the scale is selected again: 10 remains at pixel 58 and then moves to 320, as log 10 is
  // half of log 100.
  rig.plot.SetScaleKinds(1, 2, 2);
  EXPECT_EQ(rig.plot.scale(1).kinds, 18);
  EXPECT_EQ(rig.plot.WorldToPixelX(10), RoundPixel(9 * 640.0 / 99));  // still linear
  rig.plot.SelectScale(1);
  EXPECT_EQ(rig.plot.WorldToPixelX(10), 320);  // now half the decades
  rig.plot.SetScaleKinds(0, 2, 2);             // the built-in scale stays linear
  EXPECT_EQ(rig.plot.scale(0).kinds, 9);
}

TEST(PlotLibraryScales, ValuesWithoutAPixelNeverReachAnIntegerConversion) {
  PlotRig rig;
  rig.Open();
  rig.plot.DefineScale(1, 1, 1, 1000, 1000, PlotLibrary::PackScaleKinds(2, 2));
  rig.plot.SelectScale(1);
  // Zero and negative values have no finite logarithm, and the rest are not finite to begin with.
  // The checked functions say so with nullopt, while the 16-bit ones return 0, which a caller
  // cannot tell from a real pixel 0.
  for (double v : {0.0, -1.0, kNaN, kInf, -kInf}) {
    EXPECT_FALSE(rig.plot.MapX(v).has_value()) << v;
    EXPECT_FALSE(rig.plot.MapY(v).has_value()) << v;
    EXPECT_EQ(rig.plot.WorldToPixelX(v), 0) << v;
    EXPECT_EQ(rig.plot.WorldToPixelY(v), 0) << v;
    EXPECT_EQ(rig.plot.WorldSpanToPixelsX(v), 0) << v;
  }
  // 1e300 has a pixel, merely a distant one: 300 / 3 * 640 = 64000 in x and (3 - 300) / 3 * 480 =
  // -47520 in y. Both exceed 16 bits and saturate, while MapX still returns a value.
  EXPECT_EQ(rig.plot.WorldToPixelX(1e300), 32767);
  EXPECT_EQ(rig.plot.WorldToPixelY(1e300), -32768);
  EXPECT_TRUE(rig.plot.MapX(1e300).has_value());

  // A scale whose limits have no logarithm maps nothing: -1 has none, 0 one of -inf,
  // which would put every value on one row.
  rig.plot.DefineScale(2, -1, 0, 10, 10, PlotLibrary::PackScaleKinds(2, 2));
  rig.plot.SelectScale(2);
  EXPECT_FALSE(rig.plot.MapX(5).has_value());
  EXPECT_FALSE(rig.plot.MapY(5).has_value());
  EXPECT_EQ(rig.plot.FractionToPixelX(kNaN), 0);
  EXPECT_EQ(rig.plot.FractionToPixelX(-1e300), -32768);
}

TEST(PlotLibraryState, SaveAndRestoreLeaveTheDeviceExactlyAsItWas) {
  PlotRig rig;
  rig.Open();
  rig.FullWindow(1, 15, 1, 0x0003, 15, "Saved");
  rig.plot.DefineScale(1, 0, 0, 5, 5, 9);
  rig.plot.SelectScale(1);
  rig.plot.SelectWindow(1);
  rig.plot.SetPlotActivePage(1);
  rig.plot.SetPlotWriteMode(1);
  // These settings go straight to the device, bypassing the library, so saving has to query the
  // device for them instead of relying on the context.
  rig.device.SetLineStyle(line_style::kUser, 0x3333, line_style::kThickWidth);
  rig.device.SetTextStyle(text_font::kSmall, text_font::kVertical, 3);
  rig.device.SetTextJustify(text_justify::kRight, 1);
  rig.device.SetFillStyle(5, 9);
  rig.device.SetColor(11);
  rig.device.SetBkColor(2);
  Palette palette = rig.device.GetPalette();
  palette.colours[3] = 42;
  rig.device.SetAllPalette(palette);

  GraphicsDevice& d = rig.device;
  const auto before =
      std::make_tuple(d.GetLineSettings(), d.GetTextSettings(), d.GetFillSettings(),
                      d.GetFillPattern(), d.GetPalette(), d.GetColor(), d.GetBkColor());
  const PlotRig::Area area = rig.PlotArea();
  rig.plot.SaveGraphState();

  // Everything saved is now given a different value, apart from the visual page, so a setting that
  // Restore forgets shows up in the comparison.
  rig.plot.SelectWindow(0);
  rig.plot.SelectScale(0);
  rig.plot.SetPlotActivePage(0);
  rig.plot.SetPlotWriteMode(0);
  d.SetLineStyle(line_style::kDotted, 0, 1);
  d.SetTextStyle(text_font::kTriplex, 0, 7);
  d.SetTextJustify(0, 0);
  d.SetFillPattern(FillPattern{1, 2, 3, 4, 5, 6, 7, 8}, 4);
  d.SetColor(1);
  d.SetBkColor(0);
  d.SetAllPalette(Palette{});

  rig.device.Clear();
  rig.plot.RestoreGraphState();
  const auto after =
      std::make_tuple(d.GetLineSettings(), d.GetTextSettings(), d.GetFillSettings(),
                      d.GetFillPattern(), d.GetPalette(), d.GetColor(), d.GetBkColor());
  EXPECT_TRUE(before == after);
  EXPECT_EQ(rig.PlotArea(), area);
  EXPECT_EQ(rig.plot.context().currentWindow, 1);
  EXPECT_EQ(rig.plot.context().currentScale, 1);
  EXPECT_EQ(rig.plot.context().activePage, 1);
  EXPECT_EQ(rig.plot.context().writeMode, 1);
  // xRight is 5, so it maps to W only if the mapping was recomputed for the restored scale and
  // window together.
  EXPECT_EQ(rig.plot.WorldToPixelX(5), rig.plot.context().W);

  // The order: pages, scale, window (frame and caption redrawn), then the device's
  // settings, the palette, the colours.
  std::vector<std::string> names;
  for (const auto& c : rig.device.calls) names.push_back(c.name);
  const std::vector<std::string> head = {"SetActivePage", "SetVisualPage", "SetTextJustify"};
  // Guards the iterator arithmetic below, which would run outside a shorter vector.
  ASSERT_GE(names.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), head);
  EXPECT_NE(std::find(names.begin(), names.end(), "Rectangle"), names.end());
  const std::vector<std::string> tail = {
      "SetWriteMode",   "SetLineStyle", "SetTextStyle",  "SetTextJustify", "SetFillStyle",
      "SetFillPattern", "SetFillStyle", "SetAllPalette", "SetColor",       "SetBkColor"};
  // The device's settings come after the window because redrawing its frame and caption changes
  // line, text and colour. SetFillStyle follows SetFillPattern since installing a pattern also
  // selects the user-defined fill, which would replace the saved style.
  EXPECT_EQ(std::vector<std::string>(names.end() - 10, names.end()), tail);
}

TEST(PlotLibraryState, CgaPaletteIsNotRestoredAndNothingIsSavedWhileClosed) {
  PlotRig rig(graphics_driver::kCga);
  rig.plot.SaveGraphState();  // before opening: no save areas, no device call
  rig.plot.RestoreGraphState();
  EXPECT_TRUE(rig.device.calls.empty());
  rig.Open();
  rig.plot.SaveGraphState();
  rig.plot.RestoreGraphState();
  // On the CGA, Restore skips the palette but still puts the background colour back, so the two
  // are decided separately.
  EXPECT_TRUE(rig.device.Only({"SetAllPalette"}).empty());
  EXPECT_FALSE(rig.device.Only({"SetBkColor"}).empty());
  // Closing discards the save areas, so the state saved above can no longer be restored and both
  // calls leave the device alone.
  rig.plot.CloseGraphics();
  rig.device.Clear();
  rig.plot.SaveGraphState();
  rig.plot.RestoreGraphState();
  EXPECT_TRUE(rig.device.calls.empty());
}

}  // namespace

}  // namespace micropinch
