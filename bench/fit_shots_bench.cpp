// Several shots fitted at once: 20 synthetic 500-point shots of the deuterium focus with
// a common L (100 nH) and each its own P (2.6 to 4.5 torr) and trigger (0.02 to 0.08 us),
// 1 % noise, fitted with L shared and P and the shift each shot's own (41 parameters),
// from L = 120 nH and P = 3 torr, on 1 to all cores. The whole fit must take under 2 s
// on all cores.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/standard_streams.h"
#include "model/example_setups.h"
#include "studies/shot_set.h"
#include "studies/synthetic_trace.h"

namespace micropinch {

namespace {

constexpr int kShots = 20;

std::vector<CurrentTrace> Traces() {
  std::vector<CurrentTrace> traces(kShots);
  for (int s = 0; s < kShots; ++s) {
    PinchParameters truth = DeuteriumFocusSetup();
    truth.L = 100;
    truth.P = 2.6 + 0.1 * s;
    SyntheticTraceOptions o;
    o.noise = 0.01;
    o.shiftUs = 0.02 + 0.003 * s;
    o.seed = static_cast<uint64_t>(s + 1);
    std::string error;
    MakeSyntheticTrace(truth, o, &traces[static_cast<size_t>(s)], &error);
  }
  return traces;
}

void BM_FitShots(benchmark::State& bench) {
  const std::vector<CurrentTrace> traces = Traces();
  PinchParameters start = DeuteriumFocusSetup();
  start.L = 120;
  ShotSetOptions options;
  options.jobs = bench.range(0) > 0 ? static_cast<int>(bench.range(0)) : UsableProcessors();
  options.shared = {"L"};
  for (const CurrentTrace& trace : traces) {
    ShotSetShot shot;
    shot.trace = &trace;
    shot.options.setup = start;
    FreeContext context;
    context.traceSpan = (trace.times.back() - trace.times.front()) * 1e6;
    for (const char* name : {"L", "P", "shift"}) {
      FreeParameter f;
      std::string error;
      ParseFreeParameter(name, start, context, &f, &error);
      shot.options.free.push_back(f);
    }
    options.shots.push_back(shot);
  }
  ShotSetResult r;
  for (auto _ : bench) r = FitShotSet(options);
  if (!r.error.empty()) bench.SkipWithError(r.error.c_str());
  bench.counters["jobs"] = options.jobs;
  bench.counters["parameters"] = static_cast<double>(r.parameters.size());
  bench.counters["runs_alone"] = static_cast<double>(r.aloneRuns);
  bench.counters["runs_joint"] = static_cast<double>(r.jointRuns);
  bench.counters["evaluations"] = static_cast<double>(r.descentEvaluations);
  bench.counters["runs_sigma"] = static_cast<double>(r.uncertaintyRuns);
  bench.counters["L"] = r.shared.empty() ? 0 : r.shared[0].value;
  bench.counters["L_sigma"] = r.shared.empty() ? 0 : r.shared[0].uncertainty;
}

}  // namespace

BENCHMARK(BM_FitShots)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace micropinch
