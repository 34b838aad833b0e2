#include "app/axes_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/test_card.h"
#include "graphics/absent_mouse_driver.h"
#include "graphics/framebuffer_device.h"
#include "host/termination_handlers.h"
#include "support/png_read_back.h"
#include "support/recording_device.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

TEST(AxesCard, DrawsAnAxisOnEverySideOfFourWindowsAndTwoInOneSlotPair) {
  FramebufferDevice framebuffer;
  RecordingDevice device(framebuffer);
  AbsentMouseDriver mouseDriver;
  TerminationHandlers handlers;
  MouseSupport mouse{&mouseDriver, &handlers};
  MouseStartup(mouse);
  PlotLibrary plot(device, mouse);
  const int16_t detect = 0;
  int16_t mode = 0;
  plot.OpenGraphics(detect, mode, "");
  device.Clear();

  DrawAxesCard(plot);

  // Each axis draws into a strip of its own, an unclipped viewport: four sides of four
  // windows and the outer bottom slot of the first.
  struct Strip {
    std::vector<int> viewport;
    int lines = 0, texts = 0;
  };
  std::vector<Strip> strips;
  bool inside = false;
  for (const auto& c : device.calls) {
    if (c.name == "SetViewPort") {
      inside = c.args[4] == 0;
      if (inside) strips.push_back(Strip{c.args});
    } else if (inside && c.name == "Line") {
      ++strips.back().lines;
    } else if (inside && c.name == "OutTextXY") {
      ++strips.back().texts;
    }
  }
  ASSERT_EQ(strips.size(), 17u);
  for (const Strip& s : strips) {
    EXPECT_GE(s.lines, 3) << "axis line and ticks, strip at " << s.viewport[0] << ","
                          << s.viewport[1];
    EXPECT_GE(s.texts, 2) << "caption and labels, strip at " << s.viewport[0] << ","
                          << s.viewport[1];
  }
  // The first window's two bottom strips lie one below the other.
  EXPECT_EQ(strips[1].viewport[3], strips[4].viewport[1]);
  EXPECT_EQ(plot.context().currentWindow, 0);
  EXPECT_EQ(plot.context().currentScale, 0);
}

TEST(AxesCard, ItsFileGoesBesideTheTestCard) {
  EXPECT_EQ(AxesCardPath("card.png"), "card-axes.png");
  EXPECT_EQ(AxesCardPath("/tmp/v1.2/card.png"), "/tmp/v1.2/card-axes.png");
  EXPECT_EQ(AxesCardPath("out/card"), "out/card-axes");
}

TEST(AxesCard, IsWrittenWithTheTestCard) {
  TempDirectory directory{"axes-card"};
  std::string error;
  ASSERT_TRUE(WriteTestCard(directory.File("card.png"), "", &error)) << error;
  const ReadBackPng png = ReadPngFile(directory.File("card-axes.png"));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 480);
  // Below the first window's plot area (columns 36 to 281, last row 167) both slots
  // hold a white axis: its line of 246 pixels, ticks and labels.
  auto white = [&](int y1, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = 36; x <= 281; ++x) n += png.At(x, y) == 15;
    return n;
  };
  EXPECT_GT(white(168, 202), 300);  // inner slot, rows 1 to 35 below
  EXPECT_GT(white(203, 237), 300);  // outer slot, rows 35 to 70 below
}

}  // namespace

}  // namespace micropinch
