// The result plots of a whole run: from the plot question to the first picture on the
// screen (the derived series, the scales, picture 1, its PNG file), and all twelve
// pictures written as PNG files, as the batch mode writes them. Each must take well
// under a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/absent_mouse_driver.h"
#include "graphics/framebuffer_device.h"
#include "graphics/png_writer.h"
#include "host/termination_handlers.h"
#include "model/example_setups.h"
#include "params/defaults_file.h"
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

PinchParameters Example(const std::string& name) {
  PinchParameters p;
  LoadDefaults(std::string(MICROPINCH_SOURCE_DIR) + "/examples/" + name + "/setup41.pz", p);
  return p;
}

// The PNG files alone: every picture of the run drawn once beforehand, then written;
// the files' total size is the counter "bytes".
void BM_PngFilesOnly(benchmark::State& state, PinchParameters setup) {
  PlotSeries series = RecordedRun(setup);
  Pictures p;
  const PlotRanges ranges = p.Start(series);
  std::vector<std::vector<uint8_t>> pixels;
  PictureView view;
  for (int n = 1; n <= kResultPictures; ++n) {
    if (!ResultPictureShown(n, ranges)) continue;
    if (n > 1) p.plot.ClearWindow();
    DrawResultPicture(p.plot, n, series, ranges);
    view = p.device.VisualPicture();
    pixels.emplace_back(view.pixels, view.pixels + view.width * view.height);
  }
  p.plot.CloseGraphics();
  std::string error;
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      view.pixels = pixels[i].data();
      const std::string path = p.dir.File("picture-" + std::to_string(i + 1) + ".png");
      if (!WritePalettePng(path, view, &error)) state.SkipWithError(error.c_str());
      bytes += static_cast<double>(std::filesystem::file_size(path));
    }
  }
  state.counters["pictures"] = static_cast<double>(pixels.size());
  state.counters["bytes"] = bytes;
}
BENCHMARK_CAPTURE(BM_AllPicturesAsPng, iron_radiative_collapse, Example("iron-radiative-collapse"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngFilesOnly, iron_radiative_collapse, Example("iron-radiative-collapse"))
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace micropinch
