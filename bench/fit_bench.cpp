// Fitting a current trace: one model run of the fit (the run with its current at every
// step, sampled at 500 to a million trace times) on one core, the whole two-parameter
// fit of the deuterium focus to a 500-point trace on 1 to all cores, the fit example's
// fit (L, P, shift), the same with U free as well and the same to a 10^5-point record,
// and what a long trace costs before the search (reading its text, the running mean of
// the measured peak). A run of the fit must allocate nothing once its buffers have
// grown, the whole fit must take well under a second on all cores, and the preparing
// stays linear in the points.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "host/standard_streams.h"
#include "model/example_setups.h"
#include "params/parameter_overrides.h"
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

// The fit example (examples/fit-deuterium-focus): its setup, and its trace or, for
// `points` other than the example's 600, a synthetic trace made as the example's was
// (the setup with L = 120 nH and P = 4 torr, the model's time zero at 0.2 us of the
// trace's axis, 1 % noise, seed 20, from 0 to 1.804 us). False with *error when they
// cannot be read or made.
constexpr const char* kExampleFolder = MICROPINCH_SOURCE_DIR "/examples/fit-deuterium-focus";
bool ExampleFit(size_t points, PinchParameters* setup, CurrentTrace* trace, std::string* error) {
  const SetupLoad load = LoadSetup(std::string(kExampleFolder) + "/setup41.pz", {}, *setup);
  if (!load.ok) {
    *error = load.error;
    return false;
  }
  if (points == 600) {
    return ReadTraceFile(std::string(kExampleFolder) + "/trace.csv", {}, trace, error) ==
           TraceRead::kRead;
  }
  PinchParameters truth = *setup;
  truth.L = 120;
  truth.P = 4;
  SyntheticTraceOptions o;
  o.points = points;
  o.noise = 0.01;
  o.seed = 20;
  o.shiftUs = 0.2;
  o.fromUs = 0;
  o.toUs = 1.804;
  return MakeSyntheticTrace(truth, o, trace, error);
}

// The example's fit from the example's setup (L = 110 nH, P = 3 torr, no shift) with the
// default bounds, as `micropinch fit --trace trace.csv --free ...` makes it, on range(0)
// threads (0: every usable core): the search, the uncertainties, the profiles it needs
// and the model's numerical error.
void BM_ExampleFit(benchmark::State& bench, std::vector<const char*> names, size_t points) {
  std::string error;
  PinchParameters start;
  CurrentTrace trace;
  if (!ExampleFit(points, &start, &trace, &error)) {
    bench.SkipWithError(error.c_str());
    return;
  }
  FitOptions o;
  o.setup = start;
  o.jobs = bench.range(0) > 0 ? static_cast<int>(bench.range(0)) : UsableProcessors();
  const double spanUs = (trace.times.back() - trace.times.front()) * 1e6;
  for (const char* name : names) {
    FreeParameter f;
    if (!ParseFreeParameter(name, start, 0, spanUs, &f, &error)) {
      bench.SkipWithError(error.c_str());
      return;
    }
    o.free.push_back(f);
  }
  FitResult r;
  for (auto _ : bench) r = FitCurrentTrace(trace, o);
  if (!r.error.empty()) bench.SkipWithError(r.error.c_str());
  bench.counters["jobs"] = o.jobs;
  bench.counters["model_runs"] = static_cast<double>(r.modelRuns);
  bench.counters["profile_runs"] = static_cast<double>(r.profileRuns);
  bench.counters["descents"] = r.starts;
}

void AllJobs(benchmark::internal::Benchmark* b) {
  for (int jobs : {1, 2, 4, 8, 15}) b->Arg(jobs);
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
// The fit example's fit, with U free as well, and to a 10^5-point record of the same.
BENCHMARK_CAPTURE(BM_ExampleFit, L_P_shift, {"L", "P", "shift"}, 600)->Apply(AllJobs);
BENCHMARK_CAPTURE(BM_ExampleFit, L_P_U_shift, {"L", "P", "U", "shift"}, 600)->Apply(AllJobs);
BENCHMARK_CAPTURE(BM_ExampleFit, L_P_shift_100000_points, {"L", "P", "shift"}, 100000)
    ->Apply(AllJobs);

}  // namespace micropinch
