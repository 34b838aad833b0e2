// Parameter scans on the example setups: setups per second on 1 to all cores, against
// the bare model steps of the same runs on one core. The scan's own cost (the checks
// before each run, gathering the outcome after every step, the line, the ordered
// output) must stay within about 10 % of the bare steps, and its speed-up from one core
// to all of them at least 0.8 of linear.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "studies/scan_grid.h"
#include "studies/scan_runner.h"
#include "host/standard_streams.h"
#include "model/initial_conditions.h"
#include "model/step_interval.h"
#include "params/defaults_file.h"

namespace micropinch {

namespace {

// Takes the lines and drops them, so that the scan alone is timed.
class DiscardingSink : public ByteSink {
 public:
  bool Open(std::string*) override { return true; }
  bool Write(std::string_view bytes, std::string*) override {
    bytes_ += bytes.size();
    return true;
  }
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "nothing"; }
  size_t bytes_ = 0;
};

PinchParameters Example(const std::string& name) {
  PinchParameters p;
  LoadDefaults(std::string(MICROPINCH_SOURCE_DIR) + "/examples/" + name + "/setup41.pz", p);
  return p;
}

// A grid around the example: the pressure from 0.8 to 1.2 times its own, the voltage
// from 0.9 to 1.1 times, `side` values each.
ScanGrid GridAround(const PinchParameters& p, int side) {
  auto axis = [side](const char* name, double from, double to) {
    ScanAxis a;
    std::string error;
    ParseScanAxis(std::string(name) + "=" + std::to_string(from) + ":" + std::to_string(to) + ":" +
                      std::to_string(side),
                  &a, &error);
    return a;
  };
  ScanGrid grid;
  std::string error;
  ScanGrid::Make({axis("P", 0.8 * p.P, 1.2 * p.P), axis("U", 0.9 * p.U, 1.1 * p.U)}, &grid, &error);
  return grid;
}

// The runs of the grid's setups with nothing but the steps, the stop tests and the stage
// switch, on one core.
void BM_ScanBareSteps(benchmark::State& bench, const std::string& name, int side) {
  const PinchParameters base = Example(name);
  const ScanGrid grid = GridAround(base, side);
  long steps = 0;
  for (auto _ : bench) {
    double values[kMaxScanAxes];
    for (uint64_t i = 0; i < grid.size(); ++i) {
      grid.ValuesAt(i, values);
      PinchParameters p = base;
      p.P = values[0];
      p.U = values[1];
      PinchState s;
      ComputeEscapeLogFactor(s);
      DeriveMixtureAndCircuit(p, s);
      InitializeState(p, s);
      do StepInterval(p, s, p.im, [&steps](const PinchState&) { ++steps; });
      while (s.stopCode == 0);
      benchmark::DoNotOptimize(s);
    }
  }
  bench.counters["setups_per_s"] = benchmark::Counter(
      static_cast<double>(grid.size() * bench.iterations()), benchmark::Counter::kIsRate);
  bench.counters["steps_per_setup"] =
      static_cast<double>(steps) / static_cast<double>(grid.size() * bench.iterations());
}

// The scan of the same grid with `jobs` threads (0: every usable core).
void BM_Scan(benchmark::State& bench, const std::string& name, int side) {
  const PinchParameters base = Example(name);
  const ScanGrid grid = GridAround(base, side);
  const int jobs = bench.range(0) > 0 ? static_cast<int>(bench.range(0)) : UsableProcessors();
  DiscardingSink out;
  for (auto _ : bench) {
    const ScanPlan plan{base, grid, {}, jobs};
    RunScanLines(plan, out, {});
  }
  const double setups = static_cast<double>(grid.size() * bench.iterations());
  bench.counters["jobs"] = jobs;
  bench.counters["setups_per_s"] = benchmark::Counter(setups, benchmark::Counter::kIsRate);
  bench.counters["setups_per_s_per_core"] =
      benchmark::Counter(setups / jobs, benchmark::Counter::kIsRate);
}

void Jobs(benchmark::internal::Benchmark* b) {
  for (int jobs : {1, 2, 4, 8, 0}) b->Arg(jobs);
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

// The figure to quote: 10,000 setups around the deuterium focus.
BENCHMARK_CAPTURE(BM_ScanBareSteps, deuterium_focus_10000, "deuterium-focus", 100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, deuterium_focus_10000, "deuterium-focus", 100)->Apply(Jobs);
BENCHMARK_CAPTURE(BM_ScanBareSteps, iron_vacuum_spark_2500, "iron-vacuum-spark", 50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, iron_vacuum_spark_2500, "iron-vacuum-spark", 50)->Apply(Jobs);
BENCHMARK_CAPTURE(BM_ScanBareSteps, neon_focus_2500, "neon-focus", 50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, neon_focus_2500, "neon-focus", 50)->Apply(Jobs);
BENCHMARK_CAPTURE(BM_ScanBareSteps, titanium_micropinch_2500, "titanium-micropinch", 50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, titanium_micropinch_2500, "titanium-micropinch", 50)->Apply(Jobs);
BENCHMARK_CAPTURE(BM_ScanBareSteps, iron_radiative_collapse_2500, "iron-radiative-collapse", 50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, iron_radiative_collapse_2500, "iron-radiative-collapse", 50)
    ->Apply(Jobs);

}  // namespace micropinch
