// Fitting a current trace: one model run of the fit (the run with its current at every
// step, sampled at 500 to a million trace times) on one core, the whole two-parameter
// fit of the deuterium focus to a 500-point trace on 1 to all cores, and what a long
// trace costs before the search (reading its text, the running mean of the measured
// peak). A run of the fit must allocate nothing once its buffers have grown, the whole
// fit must take well under a second on all cores, and the preparing stays linear in
// the points.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "host/standard_streams.h"
#include "model/example_setups.h"
#include "studies/current_fit.h"
#include "studies/current_trace.h"
#include "studies/model_current.h"
#include "studies/synthetic_trace.h"

namespace micropinch {

namespace {

// The example with L and P changed, as a measurement of `points` points with 1 % noise.
CurrentTrace Trace(double shiftUs, size_t points = 500) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  truth.P = 3.3;
  SyntheticTraceOptions o;
  o.noise = 0.01;
  o.shiftUs = shiftUs;
  o.points = points;
  CurrentTrace trace;
  std::string error;
  MakeSyntheticTrace(truth, o, &trace, &error);
  return trace;
}

void BM_FitModelRun(benchmark::State& bench) {
  const CurrentTrace trace = Trace(0.05, static_cast<size_t>(bench.range(0)));
  const PinchParameters setup = DeuteriumFocusSetup();
  ModelCurrent model;
  std::vector<double> at(trace.times.size());
  model.Run(setup);  // the buffers grow once
  const long before = AllocationCount();
  for (auto _ : bench) {
    model.Run(setup);
    model.Sample(trace.times, 0.05e-6, at);
    benchmark::DoNotOptimize(at.data());
  }
  const long allocations = AllocationCount() - before;
  bench.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
  bench.counters["steps_per_run"] = static_cast<double>(model.times().size() - 1);
  bench.counters["allocations_per_run"] =
      static_cast<double>(allocations) / static_cast<double>(bench.iterations());
  if (!AllocationCounterWorks()) bench.SkipWithError("the allocation counter counts nothing");
}

// Reading a trace of range(0) points from its text, as --trace reads a file.
void BM_ReadTrace(benchmark::State& bench) {
  const std::string text = FormatTrace(Trace(0.05, static_cast<size_t>(bench.range(0))), {});
  CurrentTrace trace;
  std::string error;
  for (auto _ : bench) {
    if (ParseTrace(text, "trace.csv", {}, &trace, &error) != TraceRead::kRead)
      bench.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(trace.times.data());
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

// The running mean over 1 % of the points to either side, as the fit finds the measured
// peak and dip.
void BM_RunningMean(benchmark::State& bench) {
  const CurrentTrace trace = Trace(0.05, static_cast<size_t>(bench.range(0)));
  for (auto _ : bench) {
    const std::vector<double> mean = RunningMean(trace.currents, trace.currents.size() / 100);
    benchmark::DoNotOptimize(mean.data());
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

void Points(benchmark::internal::Benchmark* b) {
  for (int points : {500, 100000, 1000000}) b->Arg(points);
  b->Unit(benchmark::kMicrosecond);
}

// L and P free (and the shift, when the trace has one), started 30 % off, on `jobs`
// threads (0: every usable core), to a trace of `points` points.
void BM_Fit(benchmark::State& bench, double shiftUs, size_t points = 500) {
  const CurrentTrace trace = Trace(shiftUs, points);
  PinchParameters start = DeuteriumFocusSetup();
  start.L = 130;
  start.P = 2.31;
  FitOptions o;
  o.setup = start;
  o.jobs = bench.range(0) > 0 ? static_cast<int>(bench.range(0)) : UsableProcessors();
  std::vector<const char*> names = {"L", "P"};
  if (shiftUs != 0) names.push_back("shift");
  for (const char* name : names) {
    FreeParameter f;
    std::string error;
    ParseFreeParameter(name, start, 0, 0.5, &f, &error);
    o.free.push_back(f);
  }
  FitResult r;
  for (auto _ : bench) r = FitCurrentTrace(trace, o);
  bench.counters["jobs"] = o.jobs;
  bench.counters["model_runs"] = static_cast<double>(r.modelRuns);
  bench.counters["best_start_runs"] = static_cast<double>(r.bestStartRuns);
  bench.counters["descents"] = r.starts;
  bench.counters["at_best"] = r.minima.empty() ? 0 : r.minima.front().descents;
  bench.counters["runs_per_s"] = benchmark::Counter(
      static_cast<double>(r.modelRuns * bench.iterations()), benchmark::Counter::kIsRate);
}

void Jobs(benchmark::internal::Benchmark* b) {
  for (int jobs : {1, 2, 4, 8, 0}) b->Arg(jobs);
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_FitModelRun)->Apply(Points);
BENCHMARK(BM_ReadTrace)->Apply(Points);
BENCHMARK(BM_RunningMean)->Apply(Points);
// The figure to quote: the two-parameter fit.
BENCHMARK_CAPTURE(BM_Fit, L_P, 0.0)->Apply(Jobs);
BENCHMARK_CAPTURE(BM_Fit, L_P_shift, 0.05)->Apply(Jobs);
// A three-parameter fit to a 10^5-point record.
BENCHMARK_CAPTURE(BM_Fit, L_P_shift_100000_points, 0.05, 100000)->Apply(Jobs);

}  // namespace micropinch
