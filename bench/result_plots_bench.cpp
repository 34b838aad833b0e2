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
#include "model/initial_conditions.h"
#include "model/step_interval.h"
#include "plots/result_pictures.h"
#include "plots/result_series.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

PlotSeries RecordedRun(const PinchParameters& p) {
  PlotSeries series;
  AllocatePlotSeries(series);
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(p, s);
  InitializeState(p, s);
  do {
    if (!StepInterval(p, s, p.im).ok()) break;
    RecordPlotSample(series, s, p);
    s.neTauInterval = 0;
  } while (s.stopCode == 0);
  return series;
}

struct Pictures {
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
  MouseStartup(p.mouse);
  std::string error;
  for (auto _ : state) {
    PlotSeries series = recorded;
    DefineResultWindows(p.plot);
    const PlotRanges ranges = DeriveResultSeries(series);
    const int16_t detect = 0;
    int16_t mode = 0;
    p.plot.OpenGraphics(detect, mode, "");
    DefineResultScales(p.plot, ranges);
    p.plot.SelectWindow(0);
    p.plot.ClearWindow();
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
  MouseStartup(p.mouse);
  std::string error;
  for (auto _ : state) {
    PlotSeries series = recorded;
    DefineResultWindows(p.plot);
    const PlotRanges ranges = DeriveResultSeries(series);
    const int16_t detect = 0;
    int16_t mode = 0;
    p.plot.OpenGraphics(detect, mode, "");
    DefineResultScales(p.plot, ranges);
    p.plot.SelectWindow(0);
    p.plot.ClearWindow();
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
