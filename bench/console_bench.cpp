// KeyWaiting runs after every integration step: with no key waiting it must cost a
// clock read, not a system call. The key source here asks the operating system the
// way the terminal does (poll on standard input), and counts how often it is asked.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "host/screen_sink.h"
#include "support/polling_keys.h"

namespace micropinch {

namespace {

void BM_KeyWaitingWithNoKey(benchmark::State& state) {
  PollingKeys keys;
  ScreenSink sink;
  Console console(keys, sink);  // the program's timing: ask at most once a millisecond
  for (auto _ : state) benchmark::DoNotOptimize(console.KeyWaiting());
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["os_polls_per_call"] =
      static_cast<double>(keys.asked) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeyWaitingWithNoKey);

// The same source asked on every call, for comparison.
void BM_KeyWaitingAskingEveryTime(benchmark::State& state) {
  PollingKeys keys;
  ScreenSink sink;
  Console console(keys, sink, ConsoleTiming{std::chrono::nanoseconds(0), std::chrono::hours(1)});
  for (auto _ : state) benchmark::DoNotOptimize(console.KeyWaiting());
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeyWaitingAskingEveryTime);

}  // namespace

}  // namespace micropinch
