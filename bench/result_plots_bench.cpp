// The result plots of a whole run: from the plot question to the first picture on the
// screen (the derived series, the scales, picture 1, its PNG file), and all twelve
// pictures written as PNG files, as the batch mode writes them. Each must take well
// under a second.
#include <benchmark/benchmark.h>

#include <string>

#include "host/absent_mouse_driver.h"
#include "host/framebuffer_device.h"
#include "host/png_writer.h"
#include "host/termination_handlers.h"
#include "model/example_setups.h"
#include "plots/result_pictures.h"
#include "plots/result_series.h"
#include "support/recorded_run.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

struct Pictures {
  Pictures() { MouseStartup(mouse); }
  // The plot question answered: windows, derived series and limits, graphics opened with
  // the scales and the screen cleared for the first picture.
  PlotRanges Start(PlotSeries& series) {
    DefineResultWindows(plot);
    const PlotRanges ranges = DeriveResultSeries(series);
    const int16_t detect = 0;
    int16_t mode = 0;
    plot.OpenGraphics(detect, mode, "");
    DefineResultScales(plot, ranges);
    plot.SelectWindow(0);
    plot.ClearWindow();
    return ranges;
  }
  FramebufferDevice device;
  AbsentMouseDriver mouseDriver;
  TerminationHandlers handlers;
  MouseSupport mouse{&mouseDriver, &handlers};
  PlotLibrary plot{device, mouse};
  TempDirectory dir{"bench"};
};

// The plot question answered: derive, open graphics, scales, picture 1, its PNG file.
void BM_FirstPicture(benchmark::State& state, PinchParameters setup) {
  const PlotSeries recorded = RecordedRun(setup);
  Pictures p;
  std::string error;
  for (auto _ : state) {
    PlotSeries series = recorded;
    const PlotRanges ranges = p.Start(series);
    DrawResultPicture(p.plot, 1, series, ranges);
    if (!WritePalettePng(p.dir.File("first.png"), p.device.VisualPicture(), &error))
      state.SkipWithError(error.c_str());
    p.plot.CloseGraphics();
  }
  state.counters["samples"] = recorded.sampleCount;
}
BENCHMARK_CAPTURE(BM_FirstPicture, deuterium_focus, DeuteriumFocusSetup())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPicture, trapped_iron, TrappedIronSetup())->Unit(benchmark::kMillisecond);

// All pictures of the run into PNG files.
void BM_AllPicturesAsPng(benchmark::State& state, PinchParameters setup) {
  const PlotSeries recorded = RecordedRun(setup);
  Pictures p;
  std::string error;
  for (auto _ : state) {
    PlotSeries series = recorded;
    const PlotRanges ranges = p.Start(series);
    for (int n = 1; n <= kResultPictures; ++n) {
      if (!ResultPictureShown(n, ranges)) continue;
      if (n > 1) p.plot.ClearWindow();
      DrawResultPicture(p.plot, n, series, ranges);
      if (!WritePalettePng(p.dir.File("picture-" + std::to_string(n) + ".png"),
                           p.device.VisualPicture(), &error))
        state.SkipWithError(error.c_str());
    }
    p.plot.CloseGraphics();
  }
}
BENCHMARK_CAPTURE(BM_AllPicturesAsPng, deuterium_focus, DeuteriumFocusSetup())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AllPicturesAsPng, trapped_iron, TrappedIronSetup())
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace micropinch
