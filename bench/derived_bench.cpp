// What a fit says about the plasma: 2000 parameter sets drawn from the uncertainty of the
// example fit (examples/fit-deuterium-focus: the deuterium focus of
// examples/deuterium-focus with L, P and the shift fitted to its synthetic trace), each
// run as a scan runs a setup and again for the model's current on the band's 400 times,
// on 1 to all cores. The draws must take well under a second on all 15 cores.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/standard_streams.h"
#include "inference/derived_quantities.h"
#include "params/parameter_overrides.h"
#include "studies/current_fit.h"
#include "studies/current_trace.h"

namespace micropinch {

namespace {

// The example's fit, once.
const FitResult& ExampleFit() {
  static const FitResult fit = [] {
    const std::string folder = MICROPINCH_SOURCE_DIR "/examples/";
    FitOptions o;
    const SetupLoad load = LoadSetup(folder + "deuterium-focus/setup41.pz", {}, o.setup);
    CurrentTrace trace;
    std::string error;
    if (!load.ok || ReadTraceFile(folder + "fit-deuterium-focus/trace.csv", {}, &trace, &error) !=
                        TraceRead::kRead)
      return FitResult{};
    o.jobs = UsableProcessors();
    for (const char* name : {"L", "P", "shift"}) {
      FreeParameter f;
      ParseFreeParameter(name, o.setup, 0, (trace.times.back() - trace.times.front()) * 1e6, &f,
                         &error);
      o.free.push_back(f);
    }
    return FitCurrentTrace(trace, o);
  }();
  return fit;
}

// range(0) jobs (0: every usable core); range(1) the band's times (0: no band).
void BM_DeriveQuantities(benchmark::State& bench) {
  const FitResult& fit = ExampleFit();
  if (!fit.error.empty() || fit.parameters.empty()) {
    bench.SkipWithError("the example's fit failed");
    return;
  }
  DerivedOptions o;
  o.draws = kDefaultDraws;
  o.jobs = bench.range(0) > 0 ? static_cast<int>(bench.range(0)) : UsableProcessors();
  o.bandPoints = static_cast<size_t>(bench.range(1));
  DerivedResult d;
  for (auto _ : bench) {
    d = DeriveQuantities(fit, o);
    benchmark::DoNotOptimize(d.quantities.data());
  }
  bench.counters["jobs"] = o.jobs;
  bench.counters["used"] = static_cast<double>(d.counts.used);
  bench.counters["draws_per_s"] = benchmark::Counter(
      static_cast<double>(d.counts.draws * bench.iterations()), benchmark::Counter::kIsRate);
}

void Jobs(benchmark::internal::Benchmark* b) {
  for (int jobs : {1, 2, 4, 8, 0}) b->Args({jobs, static_cast<int>(kBandPoints)});
  b->Args({0, 0});
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

// The figure to quote: 2000 draws with the band on every core (jobs 0).
BENCHMARK(BM_DeriveQuantities)->Apply(Jobs);

}  // namespace micropinch
