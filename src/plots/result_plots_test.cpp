#include "plots/result_plots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/framebuffer_device.h"
#include "model/example_setups.h"
#include "plotlib/curves.h"
#include "plots/result_pictures.h"
#include "plots/result_series.h"
#include "support/plot_rig.h"
#include "support/recorded_run.h"
#include "support/scripted_console.h"

namespace micropinch {

namespace {

// The result plots on a recorded framebuffer with a scripted console.
struct PlotsRig : PlotOnFramebuffer {
  explicit PlotsRig(PlotSeries recorded) : series(std::move(recorded)) {}
  ResultPlotsServices Services() {
    return ResultPlotsServices{
        c.console,
        out,
        plot,
        "",
        [this](int repetition, int picture) {
          drawn.push_back(std::to_string(repetition) + "." + std::to_string(picture));
          textsOfPicture.push_back({});
          for (const auto& call : device.Only({"OutTextXY"}))
            textsOfPicture.back().push_back(call.text);
          device.Clear();
        },
        [this](std::string* printer, std::string* error) {
          ++hardCopies;
          *printer = "LPT1.PRN";
          *error = "LPT1.PRN: the printer is out of paper";
          return hardCopyWorks;
        },
        [] { return std::string("Pictures go nowhere in this test."); },
    };
  }
  bool Drew(int picture, const std::string& text) const {
    for (size_t i = 0; i < drawn.size(); ++i) {
      if (drawn[i] != "1." + std::to_string(picture)) continue;
      const auto& t = textsOfPicture[i];
      return std::find(t.begin(), t.end(), text) != t.end();
    }
    return false;
  }

  PlotSeries series;
  ScriptedConsole c;
  TextStream out{&c.console};
  std::vector<std::string> drawn;
  std::vector<std::vector<std::string>> textsOfPicture;
  int hardCopies = 0;
  bool hardCopyWorks = true;
};

TEST(ResultPlots, TwelvePicturesOfATrappedIronRunEachWaitingForAKey) {
  PlotsRig rig(RecordedRun(TrappedIronSetup()));
  rig.c.keys.Type("n").Type("abcdefghijkl").Type("n");
  ResultPlotsServices io = rig.Services();
  ShowResultPlots(io, rig.series);
  EXPECT_EQ(rig.drawn, (std::vector<std::string>{"1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7",
                                                 "1.8", "1.9", "1.10", "1.11", "1.12"}));
  EXPECT_EQ(rig.c.keys.remaining(), 0u);
  EXPECT_FALSE(rig.framebuffer.InGraphicsMode());
}

// The dialogue of a real run, as the physicist reads it: the listing of the data
// limits of the model's deuterium focus (the 3 torr, 110 nH setup the model tests use:
// rows from t = 0.0312 us to 0.4915 us, the column pinched from 1 cm to 91 um).
TEST(ResultPlots, TheListingOfADeuteriumFocusRun) {
  PlotsRig rig(RecordedRun(DeuteriumFocusSetup()));
  rig.c.keys.Type("ynn").Type("...........").Type("n");
  ResultPlotsServices io = rig.Services();
  ShowResultPlots(io, rig.series);
  const std::string& t = rig.c.sink.transcript;
  const std::string listing =
      "\n"
      "Want to see Min and Max Values for Pictures (Y/N) ? \n"
      "Max- time :  4.91458587176300E-0001    Min- time :  3.11504185344000E-0002\n"
      "Next is used for plotting\n"
      "Max- timedif :  4.6E-0001    Min- timedif :  3.3E-0006\n"
      "Max- Radius  :  1.0E+0000    Min- Radius  :  9.1E-0003\n"
      "\n"
      "Min- Te      :  1.5E+0000    Max- Te      :  5.0E+0004\n"
      "Min- Ne      :  4.2E+0016    Max- Ne      :  5.9E+0018\n"
      "Min- Ni      :  2.5E+0014    Max- Ni      :  3.0E+0017\n"
      "Min- Cur     :  3.8E+0003    Max- Cur     :  5.7E+0004\n"
      "Min- Qtot    :  1.1E+0005    Max- Qtot    :  9.6E+0009\n"
      "Min- Qloss   :  7.4E+0005    Max- Qloss   :  7.0E+0009\n"
      "Min- Qmin    :  1.1E+0005    Max- Qin     :  9.6E+0009\n"
      "Min- nedt    :  1.4E+0009    Max- nedt    :  4.2E+0010\n"
      "Min- Ca      :  0.0E+0000    Max- Ca      :  0.0E+0000\n"
      "Min- beta    :  0.0E+0000    Max- beta    :  0.0E+0000\n"
      "Min- tau     :  0.0E+0000    Max- tau     :  0.0E+0000\n"
      "Want to store (Y/N)\n"
      "\n"
      "Want to change values (Y/N) ? : \n"
      "Pictures go nowhere in this test.\n"
      "Picture 1 of 12, Plasma Parameters: P prints it, any other key goes on.\n";
  EXPECT_EQ(t.substr(0, listing.size()), listing);
  // Without trapping the optical depth never changes: no picture 11, and a line says
  // why where it would have come.
  EXPECT_EQ(rig.drawn.size(), 11u);
  EXPECT_EQ(t.find("Picture 11 of 12"), std::string::npos);
  EXPECT_NE(t.find("Picture 10 of 12, Ne-tau: P prints it, any other key goes on.\n"
                   "Picture 11 is not drawn: the optical depth changes by 0.0001 or less\n"
                   "Picture 12 of 12,"),
            std::string::npos);
  // Where the pictures go is said while they are shown and again after them.
  EXPECT_NE(t.find("Pictures go nowhere in this test.\nRepeat plots ? (y/n): "), std::string::npos);
}

TEST(ResultPlots, PicturesTenAndElevenNeedTheirRanges) {
  PlotsRig rig(RecordedRun(DeuteriumFocusSetup()));
  // No trapping in deuterium: tau stays far below 0.0001 across the run.
  const PlotRanges r = DeriveResultSeries(rig.series);
  PlotRanges flat = r;
  ASSERT_LE(std::fabs(r.tau.upper - r.tau.lower), 0.0001);
  EXPECT_FALSE(ResultPictureShown(11, r));
  EXPECT_TRUE(ResultPictureShown(10, r));
  flat.nedt = {1e12, 1e12};
  EXPECT_FALSE(ResultPictureShown(10, flat));
  flat.nedt = {1e12, 1e12 + 1e-3};
  EXPECT_TRUE(ResultPictureShown(10, flat));
  flat.tau = {0.5, 0.5001};  // a range of 0.0001 is not enough
  EXPECT_FALSE(ResultPictureShown(11, flat));
  flat.tau = {0.5, 0.50011};
  EXPECT_TRUE(ResultPictureShown(11, flat));
}

// The line that tells why picture 10 or 11 is left out, for the ranges that leave it out.
TEST(ResultPlots, ASkippedPictureIsToldWithItsReason) {
  const double nan = std::nan("");
  struct Case {
    int picture;
    RangePair nedt, tau;
    const char* line;
  } cases[] = {
      {10,
       {1e12, 1e12},
       {0, 1},
       "Picture 10 is not drawn: the total Ne-tau changes by 1e-99 or less"},
      {11,
       {1e12, 1e13},
       {0.5, 0.5001},
       "Picture 11 is not drawn: the optical depth changes by 0.0001 or less"},
      {11,
       {1e12, 1e13},
       {nan, 1},
       "Picture 11 is not drawn: a limit of the optical depth is not a number"},
      {10,
       {1e12, nan},
       {0, 1},
       "Picture 10 is not drawn: a limit of the total Ne-tau is not a number"},
      {10, {1e12, 1e13}, {0, 1}, ""},  // shown: nothing to tell
      {11, {1e12, 1e13}, {0, 1}, ""},
      {9, {1e12, 1e12}, {0, 0}, ""},  // the other pictures are always shown
  };
  for (const Case& c : cases) {
    PlotRanges r;
    r.nedt = c.nedt;
    r.tau = c.tau;
    EXPECT_EQ(ResultPictureSkipped(c.picture, r), c.line) << c.picture;
    EXPECT_EQ(ResultPictureShown(c.picture, r), std::string(c.line).empty()) << c.picture;
  }
}

TEST(ResultPlots, EachPictureDrawsTheCaptionsOfItsAxes) {
  PlotsRig rig(RecordedRun(TrappedIronSetup()));
  rig.c.keys.Type("n").Type("............").Type("n");
  ResultPlotsServices io = rig.Services();
  ShowResultPlots(io, rig.series);
  ASSERT_EQ(rig.drawn.size(), 12u);
  const std::string time = "time difference (us)";
  EXPECT_TRUE(rig.Drew(1, "Plasma Parameters"));
  for (const char* y : {"radius (cm) (thin line)", "temp. (eV) (thick line)",
                        "elec. density - X (  / cm|3) ", "Ion density - O  (  / cm) "})
    EXPECT_TRUE(rig.Drew(1, y)) << y;
  EXPECT_EQ(std::count(rig.textsOfPicture[0].begin(), rig.textsOfPicture[0].end(), time), 4);
  EXPECT_TRUE(rig.Drew(2, "radius (cm) (thin line)"));
  EXPECT_FALSE(rig.Drew(2, "temp. (eV) (thick line)"));
  EXPECT_TRUE(rig.Drew(5, "Ion density - O  (  / cm) "));
  EXPECT_TRUE(rig.Drew(6, "Current (A) (dotted line)"));
  EXPECT_TRUE(rig.Drew(6, "Ploss - X, Pinput - O"));
  EXPECT_TRUE(rig.Drew(7, "Qrad: X, Qoutf: O, Qmag: .."));
  EXPECT_TRUE(rig.Drew(8, "Qcoul: X, Qan: O, Qmag: .."));
  EXPECT_TRUE(rig.Drew(9, "total Ne-tau: X"));
  EXPECT_TRUE(rig.Drew(10, "total Ne-tau: X"));
  EXPECT_TRUE(rig.Drew(11, " C/A: X"));
  EXPECT_TRUE(rig.Drew(11, " beta: O"));
  EXPECT_TRUE(rig.Drew(11, "Opt_th tau: .."));
  EXPECT_TRUE(rig.Drew(11, "derivation from corona limit"));
  EXPECT_TRUE(rig.Drew(12, "ion density  (  / cm|3) "));
  EXPECT_TRUE(rig.Drew(12, "radius (cm)"));
  EXPECT_FALSE(rig.Drew(12, time));
  // "t" goes only with an x code of 0 and is never drawn. In pictures 7 to 11 only the
  // first quantity draws the time axis; in picture 6 the radius and the current do.
  for (int n = 1; n <= 12; ++n) EXPECT_FALSE(rig.Drew(n, "t")) << n;
  for (int n = 6; n <= 11; ++n) {
    const auto& t = rig.textsOfPicture[static_cast<size_t>(n - 1)];
    EXPECT_EQ(std::count(t.begin(), t.end(), time), n == 6 ? 2 : 1) << "picture " << n;
  }
}

TEST(ResultPlots, PAndpPrintAHardCopyAndAFailureIsToldInOneLine) {
  PlotsRig rig(RecordedRun(TrappedIronSetup()));
  rig.c.keys.Type("n").Type("pP").Extended(80).Type("x").Type("qqqqqqqq").Type("n");
  ResultPlotsServices io = rig.Services();
  ShowResultPlots(io, rig.series);
  // The down arrow (scan code 80, the code of "P") counts as one key and prints nothing.
  EXPECT_EQ(rig.hardCopies, 2);
  EXPECT_EQ(rig.drawn.size(), 12u);
  const std::string& t = rig.c.sink.transcript;
  EXPECT_NE(t.find("Picture 1 went to the printer LPT1.PRN."), std::string::npos);

  PlotsRig failing(RecordedRun(TrappedIronSetup()));
  failing.hardCopyWorks = false;
  failing.c.keys.Type("n").Type("p").Type("...........").Type("n");
  ResultPlotsServices failingIo = failing.Services();
  ShowResultPlots(failingIo, failing.series);
  EXPECT_NE(failing.c.sink.transcript.find(
                "Picture 1 was not printed: LPT1.PRN: the printer is out of paper"),
            std::string::npos);
  EXPECT_EQ(failing.drawn.size(), 12u);
}

TEST(ResultPlots, TheTextScreenIsBackAfterThePicturesAndARepetitionKeepsTheLimits) {
  PlotsRig rig(RecordedRun(TrappedIronSetup()));
  rig.out.Write("before the plots");
  rig.out.EndLine();
  // Pass 1: listing y, store n, change y, read n, timedif y 0.5 0.001, twelve n, store n,
  // change n; twelve picture keys; repeat y. Pass 2: listing y, store n, change n; keys;
  // repeat n.
  rig.c.keys
      .Type(
          "yn"
          "yn")
      .Type("y")
      .Type("0.5\n0.001\n")
      .Type("nnnnnnnnnnnn")
      .Type("nn");
  rig.c.keys.Type("............").Type("y");
  rig.c.keys.Type("ynn").Type("............").Type("n");
  ResultPlotsServices io = rig.Services();
  ShowResultPlots(io, rig.series);
  EXPECT_EQ(rig.c.keys.remaining(), 0u);
  EXPECT_EQ(rig.drawn.size(), 24u);
  EXPECT_EQ(rig.drawn[12], "2.1");
  // The second listing shows the limits as the user left them.
  const std::string& t = rig.c.sink.transcript;
  const size_t second = t.rfind("Next is used for plotting");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(t.find("Max- timedif :  5.0E-0001    Min- timedif :  1.0E-0003", second),
            std::string::npos);
  // While graphics was open the console said which picture was shown; the screen is
  // back without those lines, and the note and the repeat question follow.
  EXPECT_NE(t.find("Picture 12 of 12, Ni-r trajectory: P prints it, any other key goes on."),
            std::string::npos);
  bool questionShown = false;
  for (int row = 1; row <= 25; ++row) {
    const std::string line = rig.c.Row(row);
    EXPECT_EQ(line.find("Picture "), std::string::npos) << row << ": " << line;
    questionShown = questionShown || line.find("Repeat plots ? (y/n):") == 0;
  }
  EXPECT_TRUE(questionShown);
}

TEST(ResultPlots, AGraphicsDeviceThatCannotStartEndsThePlotsWithALine) {
  PlotsRig rig(RecordedRun(DeuteriumFocusSetup()));
  FramebufferDevice broken(42);  // an adapter no driver knows
  PlotLibrary plot(broken, rig.mouse);
  rig.c.keys.Type("n");
  ResultPlotsServices io = rig.Services();
  ResultPlotsServices brokenIo{io.console,         io.out, plot, "", io.pictureDrawn, io.hardCopy,
                               io.presentationNote};
  ShowResultPlots(brokenIo, rig.series);
  EXPECT_TRUE(rig.drawn.empty());
  EXPECT_NE(
      rig.c.sink.transcript.find("The plots cannot be shown: the graphics device cannot be opened"),
      std::string::npos);
  EXPECT_FALSE(WriteResultPictures(brokenIo, rig.series));
}

TEST(ResultPlots, TheBatchWritesEveryPictureWithTheDataLimitsAndReadsNoKey) {
  PlotsRig rig(RecordedRun(TrappedIronSetup()));
  ResultPlotsServices io = rig.Services();
  EXPECT_TRUE(WriteResultPictures(io, rig.series));
  EXPECT_EQ(rig.drawn.size(), 12u);
  EXPECT_TRUE(rig.c.sink.transcript.empty());
}

TEST(ResultPlots, ASingleSampleIsDrawnOnScalesAroundIt) {
  PlotSeries one = RecordedRun(DeuteriumFocusSetup());
  one.sampleCount = 1;
  PlotsRig rig(std::move(one));
  ResultPlotsServices io = rig.Services();
  EXPECT_TRUE(WriteResultPictures(io, rig.series));
  EXPECT_EQ(rig.drawn.size(), 10u);  // the ranges are all equal: no pictures 10 and 11
  // Scale 1 is widened about the only time difference and radius.
  const PlotScale& s = rig.plot.scale(1);
  EXPECT_EQ(s.xLeft, 2 * rig.series.timedif[1]);
  EXPECT_EQ(s.xRight, rig.series.timedif[1] / 2);
  EXPECT_EQ(s.yBottom, rig.series.Radius[1] / 2);
}

// The current of picture 6 is dotted, and the samples of an iron spark crowd where the
// column pinches: many of its segments are a pixel or two long. Each sample still shows:
// a lit pixel of the curve touches it (the dotted pattern runs two dark pixels at most,
// so that every dark one has a lit neighbour along the curve).
TEST(ResultPictures, EverySampleOfADottedCurveShowsNearItsPlace) {
  PlotsRig rig(RecordedRun(IronVacuumSparkSetup()));
  const PlotRanges ranges = DeriveResultSeries(rig.series);
  DefineResultWindows(rig.plot);
  rig.Open();
  DefineResultScales(rig.plot, ranges);
  rig.plot.SelectWindow(2);
  rig.plot.SelectScale(5);
  rig.plot.SetPlotLineStyle(line_style::kDotted, 0, line_style::kNormalWidth);
  rig.framebuffer.SetColor(14);
  const PlotSeries& s = rig.series;
  DrawCurve(rig.plot, 1, s.sampleCount, 1, s.timedif, s.Cur);
  const PlotContext& c = rig.plot.context();
  int lost = 0;
  for (int i = 1; i <= s.sampleCount; ++i) {
    const int x = c.left + rig.plot.WorldToPixelX(s.timedif[static_cast<size_t>(i)]);
    const int y = c.top + rig.plot.WorldToPixelY(s.Cur[static_cast<size_t>(i)]);
    if (x < c.left || x > c.right || y < c.top || y > c.bottom) continue;
    bool shown = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        shown = shown || rig.framebuffer.PixelAt(x + dx, y + dy) == 14;
    if (!shown) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << s.sampleCount << " samples of the current";
}

// A discharge so fast that its steps cannot change the time of 0.2 us: every sample has
// the same time, and every time difference would be zero, which no logarithmic axis
// can place. Each sample stands at its time since the start instead, on scales around
// it (none left at an old or the library's default definition), the time axis says so,
// and so does a line.
TEST(ResultPlots, ARunWhoseTimeNeverAdvancedIsDrawnAtItsOneTime) {
  PinchParameters p = IronVacuumSparkSetup();
  p.U = 1e6;
  p.t0 = 0.2e-6;
  PlotsRig rig(RecordedRun(p));
  const PlotSeries& s = rig.series;
  ASSERT_GT(s.sampleCount, 2);
  for (int i = 2; i <= s.sampleCount; ++i) ASSERT_EQ(s.time[static_cast<size_t>(i)], s.time[1]);
  ASSERT_TRUE(TimeStood(s));

  ResultPlotsServices io = rig.Services();
  EXPECT_TRUE(WriteResultPictures(io, rig.series));
  EXPECT_EQ(rig.series.timedif[1], s.time[1]);
  EXPECT_EQ(rig.series.timedif[static_cast<size_t>(s.sampleCount)], s.time[1]);
  for (int16_t n = 1; n <= 13; ++n) {  // picture 10 left scale 9 linear in y
    const PlotScale& scale = rig.plot.scale(n);
    EXPECT_EQ(scale.kinds, PlotLibrary::PackScaleKinds(2, n == 9 ? 1 : 2)) << "scale " << n;
    EXPECT_NE(scale.xLeft, scale.xRight) << "scale " << n;
    EXPECT_NE(scale.yBottom, scale.yTop) << "scale " << n;
  }
  EXPECT_EQ(rig.plot.scale(1).xLeft, 2 * s.time[1]);
  EXPECT_EQ(rig.plot.scale(1).xRight, s.time[1] / 2);
  EXPECT_TRUE(rig.Drew(1, "time since the start (us), which did not advance"));
  EXPECT_FALSE(rig.Drew(1, "time difference (us)"));
  EXPECT_EQ(rig.c.sink.transcript,
            "The time did not advance in this run (its steps are too short to change "
            "2.00000000000000E-0001 us): the pictures show every sample at that time since "
            "the start.\n");
}

// A quantity that is zero at every sample has no logarithm, not even widened: its scale
// is still defined anew, on which nothing maps, and keeps no earlier definition.
TEST(ResultPictures, AQuantityZeroThroughoutGetsAScaleOfItsOwn) {
  PlotOnFramebuffer rig;
  rig.Open();
  PlotRanges r;
  r.timedif = {1e-3, 0.5};
  for (RangePair* y : {&r.Radius, &r.Te, &r.Ne, &r.Ni, &r.Cur, &r.Qtot, &r.Qloss, &r.Qin, &r.nedt,
                       &r.Ca, &r.beta, &r.tau})
    *y = {1, 10};
  r.Ca = {0, 0};
  rig.plot.DefineScale(10, 5, 5e3, 7, 7e3, 9);  // an old definition
  DefineResultScales(rig.plot, r);
  const PlotScale& ca = rig.plot.scale(10);
  EXPECT_EQ(ca.kinds, PlotLibrary::PackScaleKinds(2, 2));
  EXPECT_EQ(ca.xLeft, 0.5);
  EXPECT_EQ(ca.yBottom, 0);
  EXPECT_EQ(ca.yTop, 1);
  rig.plot.SelectScale(10);
  EXPECT_FALSE(rig.plot.MapY(0.5));
}

// The overlay on a linear scale, one world unit a pixel, so that the lines are easy to
// read: base B = 0, time differences 10, 20, ..., the magnetic term +5, +7, -3, -4, +6.
TEST(MagneticOverlay, DipsToTheBaseAtTheMidpointsOfSignChanges) {
  PlotsRig rig(RecordedRun(DeuteriumFocusSetup()));
  PlotSeries& s = rig.series;
  s.sampleCount = 5;
  const double t[] = {10, 20, 30, 40, 50}, m[] = {5, 7, -3, -4, 6};
  for (int i = 1; i <= 5; ++i) {
    s.timedif[static_cast<size_t>(i)] = t[i - 1];
    s.Qmag[static_cast<size_t>(i)] = m[i - 1];
  }
  const int16_t detect = 0;
  int16_t mode = 0;
  ASSERT_TRUE(rig.plot.OpenGraphics(detect, mode, ""));
  rig.plot.DefineScale(1, 0, 0, 640, 480, 9);
  rig.plot.SelectScale(1);
  struct Case {
    int sign;
    std::vector<std::string> lines;
  } cases[] = {
      // Inputs: a vertical line at the first sample, on to the second, down at 25,
      // up from 45 to the fifth.
      {+1,
       {"Line(10,480,10,475)", "Line(10,475,20,473)", "Line(20,473,25,480)",
        "Line(45,480,50,474)"}},
      // Losses: up from the midpoint 25 to the third, on to the fourth, down at 45.
      {-1, {"Line(25,480,30,477)", "Line(30,477,40,476)", "Line(40,476,45,480)"}},
  };
  for (const Case& c : cases) {
    rig.device.Clear();
    DrawMagneticOverlay(rig.plot, s, c.sign, 0.0);
    std::vector<std::string> lines;
    for (const auto& call : rig.device.Only({"Line"})) lines.push_back(call.ToString());
    EXPECT_EQ(lines, c.lines) << "sign " << c.sign;
  }
  // A term that never changes sign leaves the other overlay empty.
  for (int i = 1; i <= 5; ++i) s.Qmag[static_cast<size_t>(i)] = 2.0 + i;
  rig.device.Clear();
  DrawMagneticOverlay(rig.plot, s, -1, 0.0);
  EXPECT_TRUE(rig.device.Only({"Line"}).empty());
}

}  // namespace

}  // namespace micropinch
