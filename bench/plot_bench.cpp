// The plotting library on the host's framebuffer: a result picture draws a few curves
// of up to 500 samples with markers, so one must cost well under a millisecond.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "graphics/absent_mouse_driver.h"
#include "graphics/framebuffer_device.h"
#include "host/termination_handlers.h"
#include "plotlib/curves.h"
#include "plotlib/plot_library.h"

namespace micropinch {

namespace {

struct PlotBench {
  PlotBench() {
    MouseStartup(mouse);
    const int16_t detect = 0;
    int16_t mode = 0;
    plot.OpenGraphics(detect, mode, "");
    plot.DefineWindow(1, 0.0, 1.0, 1.0, 0.0, 1, 0, 0, 1, 15, PlotLibrary::PackAxisCodes(2, 0, 8, 8),
                      15, "bench");
    plot.SelectWindow(1);
    for (int k = 0; k <= 500; ++k) {
      time.push_back(k * 0.01);
      current.push_back(1e5 * std::exp(-0.3 * k * 0.01) * std::sin(0.05 * k));
    }
    plot.DefineScale(1, 0, -1e5, 5, 1e5, 9);
    plot.SelectScale(1);
  }
  FramebufferDevice device;
  AbsentMouseDriver mouseDriver;
  TerminationHandlers handlers;
  MouseSupport mouse{&mouseDriver, &handlers};
  PlotLibrary plot{device, mouse};
  std::vector<double> time, current;
};

// A 500-sample curve with a marker at every second sample, as the marked pictures draw.
void BM_MarkedCurve500(benchmark::State& state) {
  PlotBench b;
  for (auto _ : state) {
    DrawMarkedCurve(b.plot, 1, 500, 1, b.time, b.current, 2, 6);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MarkedCurve500)->Unit(benchmark::kMicrosecond);

void BM_Curve500(benchmark::State& state) {
  PlotBench b;
  for (auto _ : state) {
    DrawCurve(b.plot, 1, 500, 1, b.time, b.current);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Curve500)->Unit(benchmark::kMicrosecond);

// Selecting a framed, captioned window: the frame, the caption and the mapping.
void BM_SelectWindow(benchmark::State& state) {
  PlotBench b;
  for (auto _ : state) b.plot.SelectWindow(1);
}
BENCHMARK(BM_SelectWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace micropinch
