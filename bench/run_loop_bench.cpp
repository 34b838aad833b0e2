// The whole run loop against the bare steps: RunSimulation with the console attached
// (the text screen, key polls that ask the operating system as the terminal does, the
// screen mirrored at most every 20 ms) costs the rows, the polls and the mirroring on
// top of the integration steps. It must stay within a few per cent of them, and it
// must allocate nothing, neither per step nor per row.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>

#include "app/results_columns.h"
#include "app/results_csv.h"
#include "app/run_simulation.h"
#include "bench/allocation_counter.h"
#include "bench/cycle_clock.h"
#include "console/console.h"
#include "console/output_channels.h"
#include "host/screen_sink.h"
#include "host/transcript.h"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/step_interval.h"
#include "model/time_step.h"
#include "support/memory_byte_sink.h"
#include "support/polling_keys.h"

namespace micropinch {

namespace {

// Mirrors the whole screen when asked, as the terminal backend does before ncurses
// sends the changes.
class MirroringSink : public ScreenSink {
 public:
  void Present(const ScreenView& view) override {
    for (int row = 0; row < kScreenRows; ++row) {
      std::memcpy(&shown_[row * kScreenColumns], view.rows[row],
                  sizeof(ScreenCell) * kScreenColumns);
    }
    benchmark::DoNotOptimize(shown_);
  }

 private:
  std::array<ScreenCell, kScreenColumns * kScreenRows> shown_;
};

void Prepare(const PinchParameters& params, PinchState& state) {
  state = PinchState{};
  ComputeEscapeLogFactor(state);
  DeriveMixtureAndCircuit(params, state);
  InitializeState(params, state);
}

// The steps alone, with the stop tests and the stage switch.
void BM_BareSteps(benchmark::State& bench, PinchParameters params) {
  PinchState state;
  long steps = 0;
  CyclesPerNanosecond();  // calibrated before the clock starts
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : bench) {
    Prepare(params, state);
    StepStatus status;
    do status = StepInterval(params, state, 1000, [&steps](const PinchState&) { ++steps; });
    while (status.ok() && state.stopCode == 0);
    benchmark::DoNotOptimize(state);
  }
  bench.counters["steps_per_s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  bench.counters["cycles_per_run"] =
      CyclesOf(std::chrono::steady_clock::now() - began) / static_cast<double>(bench.iterations());
}

// The same run through RunSimulation, rows written to the console, or not shown when
// `withConsole` is false (the stream has no target and no channel takes a copy, so the
// rows' text is not even formatted): the difference is what the console's text costs.
// A CSV file that keeps nothing: what --csv costs the run loop beyond its one write a row.
class DiscardingFile : public ByteSink {
 public:
  bool Open(std::string*) override { return true; }
  bool Write(std::string_view, std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "nothing"; }
};

void RunLoop(benchmark::State& bench, PinchParameters params, bool withConsole,
             bool withCsv = false) {
  if (!AllocationCounterWorks()) {
    bench.SkipWithError("operator new is not counted");
    return;
  }
  PollingKeys keys;
  MirroringSink sink;
  Console console(keys, sink);
  TextStream out(withConsole ? &console : nullptr);
  MemoryByteSink printer;
  MemoryByteSink resultsFile;
  PinchState state;
  PlotSeries plots;
  AllocatePlotSeries(plots);
  OutputChannels channels(params, out, &console, printer, resultsFile);
  if (withConsole) channels.AttachScreen();
  DiscardingFile csvFile;
  ResultsCsv csv(csvFile);
  std::string csvError;
  if (withCsv) csv.Begin(&csvError);
  long allocations = 0;
  long rows = 0;
  CyclesPerNanosecond();
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : bench) {
    Prepare(params, state);
    plots.sampleCount = 0;
    RunContext run{params, state, console, out, channels, plots, 0, {}, withCsv ? &csv : nullptr};
    const long before = AllocationCount();
    RunSimulation(run);
    allocations += AllocationCount() - before;
    rows += plots.sampleCount;
  }
  if (allocations != 0) bench.SkipWithError("the run loop allocated memory");
  bench.counters["rows_per_run"] =
      static_cast<double>(rows) / static_cast<double>(bench.iterations());
  bench.counters["cycles_per_run"] =
      CyclesOf(std::chrono::steady_clock::now() - began) / static_cast<double>(bench.iterations());
}

void BM_RunLoopOnConsole(benchmark::State& bench, PinchParameters params) {
  RunLoop(bench, params, true);
}
void BM_RunLoopRowsDropped(benchmark::State& bench, PinchParameters params) {
  RunLoop(bench, params, false);
}
void BM_RunLoopOnConsoleWithCsv(benchmark::State& bench, PinchParameters params) {
  RunLoop(bench, params, true, true);
}

// The run of a program that embeds micropinch (the Python module's, RunForScript's): no
// console text, the rows collected as the CSV's doubles into room taken before the run.
void BM_RunLoopIntoColumns(benchmark::State& bench, PinchParameters params) {
  if (!AllocationCounterWorks()) {
    bench.SkipWithError("operator new is not counted");
    return;
  }
  params.Out = 0;
  NoKeys keys;
  ScreenSink screen;
  Console console(keys, screen);
  TextStream out;
  MemoryByteSink printer, resultsFile;
  PinchState state;
  PlotSeries plots;
  AllocatePlotSeries(plots);
  OutputChannels channels(params, out, &console, printer, resultsFile);
  long allocations = 0;
  CyclesPerNanosecond();
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : bench) {
    Prepare(params, state);
    plots.sampleCount = 0;
    ResultsColumns table(kPlotSeriesCapacity + 1);
    RunContext run{params, state, console, out, channels, plots, 0, {}, &table};
    const long before = AllocationCount();
    RunSimulation(run);
    allocations += AllocationCount() - before;
    benchmark::DoNotOptimize(table.values().data());
  }
  if (allocations != 0) bench.SkipWithError("the run loop allocated memory");
  bench.counters["cycles_per_run"] =
      CyclesOf(std::chrono::steady_clock::now() - began) / static_cast<double>(bench.iterations());
}

// The deuterium focus with a row every `im` steps, to show how the rows' share falls.
PinchParameters FocusWithIm(int16_t im) {
  PinchParameters p = DeuteriumFocusSetup();
  p.im = im;
  return p;
}

}  // namespace

BENCHMARK_CAPTURE(BM_BareSteps, deuterium_focus, DeuteriumFocusSetup());
BENCHMARK_CAPTURE(BM_RunLoopRowsDropped, deuterium_focus, DeuteriumFocusSetup());
BENCHMARK_CAPTURE(BM_RunLoopOnConsole, deuterium_focus, DeuteriumFocusSetup());
BENCHMARK_CAPTURE(BM_RunLoopOnConsoleWithCsv, deuterium_focus, DeuteriumFocusSetup());
BENCHMARK_CAPTURE(BM_RunLoopIntoColumns, deuterium_focus, DeuteriumFocusSetup());
BENCHMARK_CAPTURE(BM_BareSteps, iron_vacuum_spark, IronVacuumSparkSetup());
BENCHMARK_CAPTURE(BM_RunLoopRowsDropped, iron_vacuum_spark, IronVacuumSparkSetup());
BENCHMARK_CAPTURE(BM_RunLoopOnConsole, iron_vacuum_spark, IronVacuumSparkSetup());
BENCHMARK_CAPTURE(BM_BareSteps, trapped_iron_lines, TrappedIronSetup());
BENCHMARK_CAPTURE(BM_RunLoopRowsDropped, trapped_iron_lines, TrappedIronSetup());
BENCHMARK_CAPTURE(BM_RunLoopOnConsole, trapped_iron_lines, TrappedIronSetup());
BENCHMARK_CAPTURE(BM_BareSteps, focus_im_100, FocusWithIm(100));
BENCHMARK_CAPTURE(BM_RunLoopOnConsole, focus_im_100, FocusWithIm(100));

}  // namespace micropinch
