// Nanoseconds and cycles (bench/cycle_clock.h) per AdvanceStep over whole runs of
// realistic setups, and a proof that a step allocates nothing: operator new is counted
// while the model runs.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/allocation_counter.h"
#include "bench/cycle_clock.h"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "model/step_interval.h"
#include "model/time_step.h"

namespace micropinch {

namespace {

struct RunTally {
  long steps = 0;
  long trappedSteps = 0;
  bool failed = false;
};

// One run as the run loop makes it: steps until a stop condition, with the switch to
// the column stage when the shell edge passes the axis.
RunTally RunToStop(const PinchParameters& params, PinchState& state) {
  RunTally tally;
  ComputeEscapeLogFactor(state);
  DeriveMixtureAndCircuit(params, state);
  InitializeState(params, state);
  const auto tallyStep = [&tally](const PinchState& s) {
    ++tally.steps;
    if (s.trappingMark == '+') ++tally.trappedSteps;
  };
  StepStatus status;
  do status = StepInterval(params, state, 1000, tallyStep);
  while (status.ok() && state.stopCode == 0);
  if (!status.ok()) {
    ++tally.steps;
    tally.failed = true;
  }
  return tally;
}

void BM_WholeRun(benchmark::State& bench, PinchParameters params) {
  if (!ValidateParameters(params).empty()) {
    bench.SkipWithError("the setup does not validate");
    return;
  }
  if (!AllocationCounterWorks()) {
    bench.SkipWithError("operator new is not counted");
    return;
  }
  long steps = 0;
  long trapped = 0;
  long allocations = 0;
  CyclesPerNanosecond();  // calibrated before the clock starts
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : bench) {
    PinchState state;
    const long before = AllocationCount();
    const RunTally tally = RunToStop(params, state);
    allocations += AllocationCount() - before;
    if (tally.failed) {
      bench.SkipWithError("the run reached an undefined state");
      return;
    }
    steps += tally.steps;
    trapped += tally.trappedSteps;
    benchmark::DoNotOptimize(state);
  }
  const auto elapsed = std::chrono::steady_clock::now() - began;
  if (allocations != 0) bench.SkipWithError("a model step allocated memory");
  const double runs = static_cast<double>(bench.iterations());
  bench.counters["step"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Cycles per step, of the wall clock around the whole loop (about Benchmark's time).
  bench.counters["cycles"] = steps ? CyclesOf(elapsed) / static_cast<double>(steps) : 0.0;
  bench.counters["steps_per_run"] = static_cast<double>(steps) / runs;
  bench.counters["trapped_share"] = steps ? static_cast<double>(trapped) / steps : 0.0;
  bench.counters["allocs_per_step"] = steps ? static_cast<double>(allocations) / steps : 0.0;
}

}  // namespace

BENCHMARK_CAPTURE(BM_WholeRun, deuterium_focus, DeuteriumFocusSetup());
BENCHMARK_CAPTURE(BM_WholeRun, iron_vacuum_spark, IronVacuumSparkSetup());
BENCHMARK_CAPTURE(BM_WholeRun, trapped_iron_lines, TrappedIronSetup());

}  // namespace micropinch
