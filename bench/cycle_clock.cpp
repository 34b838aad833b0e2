/*
 * Times a long chain of additions, each needing the result of the one before, and divides their
 * number by the fastest round's nanoseconds to get the clock rate. The first request for the rate
 * runs this measurement; later ones return the stored value. Independently, static initialisation
 * adds the processor's identity to the benchmark context.
 */
#include "bench/cycle_clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// 100 dependent additions per pass; the loop's own count and branch run beside them.
[[gnu::noinline]] std::uint64_t AddChain(std::uint64_t passes) {
  std::uint64_t x = 0;
  for (std::uint64_t i = 0; i < passes; ++i) {
#if defined(__x86_64__)
#define MICROPINCH_ADD10                                                                         \
  "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, " \
  "%0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
    // The read-write operand makes every add wait for the previous one, and volatile keeps the
    // compiler from folding or dropping the block.
    asm volatile(
        MICROPINCH_ADD10 MICROPINCH_ADD10 MICROPINCH_ADD10 MICROPINCH_ADD10 MICROPINCH_ADD10
            MICROPINCH_ADD10 MICROPINCH_ADD10 MICROPINCH_ADD10 MICROPINCH_ADD10 MICROPINCH_ADD10
        : "+r"(x));
#undef MICROPINCH_ADD10
#else
#error "the cycle clock's chain of additions is written for x86-64"
#endif
  }
  return x;
}

// The processor's name, family and model (/proc/cpuinfo), in the benchmarks' context:
// cycles are of one processor and do not carry over to another.
std::string ProcessorOfThisMachine() {
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return "unknown";
  std::string name, family, model;
  char line[512];
  while (std::fgets(line, sizeof line, f) && (name.empty() || family.empty() || model.empty())) {
    const char* colon = std::strchr(line, ':');
    if (!colon) continue;
    std::string value = colon + 1;
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    // The key keeps the padding before the colon, so it is matched by prefix; "model name" also
    // begins with "model", hence the exclusion in the last branch.
    const std::string key(line, static_cast<size_t>(colon - line));
    if (key.rfind("model name", 0) == 0 && name.empty())
      name = value;
    else if (key.rfind("cpu family", 0) == 0 && family.empty())
      family = value;
    else if (key.rfind("model", 0) == 0 && key.rfind("model name", 0) != 0 && model.empty())
      model = value;
  }
  std::fclose(f);
  return name + ", family " + family + ", model " + model;
}

// The comma expression registers the context as a side effect of initialising the constant, before
// main runs.
[[maybe_unused]] const bool kProcessorNamed =
    (benchmark::AddCustomContext("processor", ProcessorOfThisMachine()), true);

double Measure() {
  constexpr std::uint64_t kPasses = 200000;  // 2 * 10^7 additions, some 5 ms
  double best = 1e300;
  AddChain(kPasses / 10);  // the clock up to speed
  for (int round = 0; round < 7; ++round) {
    const auto start = std::chrono::steady_clock::now();
    AddChain(kPasses);
    const auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ns);  // the least disturbed round
  }
  // With one cycle per addition, 2 * 10^7 additions in 5 * 10^6 ns give 4 cycles per nanosecond.
  return static_cast<double>(kPasses * 100) / best;
}

}  // namespace

double CyclesPerNanosecond() {
  // Initialised once, even with concurrent first callers, who wait for the seven rounds to finish.
  static const double rate = Measure();
  return rate;
}
