// Axes on the host's framebuffer: a result picture calls DrawAxes once per quantity it
// plots, so one call, with its labels, must cost well under a millisecond.
#include <benchmark/benchmark.h>

#include "graphics/absent_mouse_driver.h"
#include "graphics/framebuffer_device.h"
#include "host/termination_handlers.h"
#include "plotlib/axes.h"
#include "plotlib/plot_library.h"

namespace micropinch {

namespace {

// A framed, captioned window over the whole VGA screen with a caption slot below and
// the outer slots on both sides, as the result pictures use.
struct AxesBench {
  AxesBench(double xLeft, double yBottom, double xRight, double yTop, int16_t kind) {
    MouseStartup(mouse);
    const int16_t detect = 0;
    int16_t mode = 0;
    plot.OpenGraphics(detect, mode, "");
    plot.DefineWindow(1, 0.0, 1.0, 1.0, 0.0, 1, 0, 0, 1, 15, PlotLibrary::PackAxisCodes(2, 0, 8, 8),
                      15, "bench");
    plot.SelectWindow(1);
    plot.DefineScale(1, xLeft, yBottom, xRight, yTop, PlotLibrary::PackScaleKinds(kind, kind));
    plot.SelectScale(1);
  }
  FramebufferDevice device;
  AbsentMouseDriver mouseDriver;
  TerminationHandlers handlers;
  MouseSupport mouse{&mouseDriver, &handlers};
  PlotLibrary plot{device, mouse};
};

// Time against current: 12 x labels and 6 y labels with their multipliers.
void BM_DrawAxesLinear(benchmark::State& state) {
  AxesBench b(0, -1e5, 5e-6, 1e5, axis::kLinear);
  for (auto _ : state) {
    DrawAxes(b.plot, 2, 0, 8, 0, "t (s)", "I (A)");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawAxesLinear)->Unit(benchmark::kMicrosecond);

// Six decades of time against five of density: decade labels and minor ticks on both.
void BM_DrawAxesLogarithmic(benchmark::State& state) {
  AxesBench b(1e-9, 1e15, 1e-3, 1e20, axis::kLogarithmic);
  for (auto _ : state) {
    DrawAxes(b.plot, 2, 0, 8, 0, "t (s)", "Ne (cm-3)");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawAxesLogarithmic)->Unit(benchmark::kMicrosecond);

// The walk alone: ChooseTickStep's probes for a 597-pixel axis.
void BM_ChooseTickStep(benchmark::State& state) {
  AxesBench b(0, -1e5, 5e-6, 1e5, axis::kLinear);
  b.device.SetTextStyle(text_font::kSmall, text_font::kHorizontal, 4);
  const AxisValues a = PrepareAxis(axis::kLinear, 0, 5e-6);
  const int length = b.plot.context().right - b.plot.context().left;
  for (auto _ : state) benchmark::DoNotOptimize(ChooseTickStep(b.plot, a, axis::kX, length));
}
BENCHMARK(BM_ChooseTickStep)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace micropinch
