#include "studies/fit_picture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/plot_rig.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// A fit of 300 points: a rising current, the model a little below it, and the model's
// current missing after point 250 (its run stopped there).
FitResult Fit() {
  FitResult r;
  for (int i = 0; i < 300; ++i) {
    const double t = 1e-9 * i;
    r.times.push_back(t);
    r.measuredCurrents.push_back(1e5 * i / 300.0 + (i % 2 ? 500 : -500));
    r.modelCurrents.push_back(i < 250 ? 1e5 * i / 300.0 - 1000 : NAN);
    r.residuals.push_back(i < 250 ? r.measuredCurrents.back() - r.modelCurrents.back()
                                  : r.measuredCurrents.back());
  }
  return r;
}

constexpr int kLightCyan = 11, kYellow = 14;

// The colour's pixels in the rows from top to bottom, and the rightmost column among them.
struct Count {
  int pixels = 0, rightmost = -1;
};
Count CountColour(const FramebufferDevice& d, int colour, int top, int bottom) {
  Count c;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (d.PixelAt(x, y) != colour) continue;
      ++c.pixels;
      c.rightmost = std::max(c.rightmost, x);
    }
  }
  return c;
}

// The measured markers above and below, the fitted line above only, and neither line nor
// residual where the model has no current.
TEST(FitPicture, MarkersLineAndResidualInTheirWindows) {
  PlotOnFramebuffer rig;
  rig.Open();
  DrawFitPicture(rig.plot, Fit());
  const int split = 480 - static_cast<int>(0.36 * 480);  // the residual window's top row
  const Count lineAbove = CountColour(rig.framebuffer, kYellow, 0, split - 1);
  const Count lineBelow = CountColour(rig.framebuffer, kYellow, split + 1, 479);
  const Count markersAbove = CountColour(rig.framebuffer, kLightCyan, 0, split - 1);
  const Count residuals = CountColour(rig.framebuffer, kLightCyan, split + 1, 479);
  EXPECT_GT(lineAbove.pixels, 400);
  EXPECT_EQ(lineBelow.pixels, 0);
  EXPECT_GT(markersAbove.pixels, 200);
  EXPECT_GT(residuals.pixels, 200);
  // The line and the residual end at point 250 of 300; the markers go on to the end.
  EXPECT_LT(lineAbove.rightmost, markersAbove.rightmost - 50);
  EXPECT_LT(residuals.rightmost, markersAbove.rightmost - 50);
}

TEST(FitPicture, WritesAPngFile) {
  TempDirectory dir("fit-picture");
  std::string error;
  ASSERT_TRUE(WriteFitPicture(dir.File("fit.png"), Fit(), "", &error)) << error;
  const std::string png = ReadWholeFile(dir.File("fit.png"));
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  std::string encoded;
  ASSERT_TRUE(FitPicturePng(Fit(), "", &encoded, &error)) << error;
  EXPECT_EQ(encoded, png);  // the bytes the fit command stages with its other files
  EXPECT_FALSE(WriteFitPicture(dir.File("no-such-folder/fit.png"), Fit(), "", &error));
  EXPECT_EQ(error, dir.File("no-such-folder/fit.png") + ": No such file or directory");
}

}  // namespace

}  // namespace micropinch
