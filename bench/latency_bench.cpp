// The latencies of the operations on the step's chain, in cycles of the clock that the
// dependent integer additions calibrate (bench/cycle_clock.h): each benchmark runs a
// chain of 1000 operations, each needing the result of the one before, so that the
// time per operation is its latency. The integer addition itself must come out at 1.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "bench/cycle_clock.h"
#include "model/numeric.h"

namespace micropinch {

namespace {

constexpr int kChain = 1000;

template <class Step>
void RunChain(benchmark::State& bench, double start, Step step) {
  double x = start;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : bench) {
    for (int i = 0; i < kChain; ++i) x = step(x, i);
    benchmark::DoNotOptimize(x);
  }
  const double operations = static_cast<double>(bench.iterations()) * kChain;
  bench.counters["cycles"] = CyclesOf(std::chrono::steady_clock::now() - began) / operations;
  bench.counters["op"] =
      benchmark::Counter(operations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A value the compiler cannot see through, so that x * c stays a multiplication.
double Opaque(double v) {
  benchmark::DoNotOptimize(v);
  return v;
}

void BM_LatencyIntegerAdd(benchmark::State& bench) {
  std::uint64_t x = 0;
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : bench) {
    for (int i = 0; i < kChain; ++i) asm volatile("add $1, %0" : "+r"(x));
    benchmark::DoNotOptimize(x);
  }
  const double operations = static_cast<double>(bench.iterations()) * kChain;
  bench.counters["cycles"] = CyclesOf(std::chrono::steady_clock::now() - began) / operations;
}

// The instruction itself, ten in a row in one asm statement, so that nothing but the
// chain is between them whatever the compiler makes of the loop.
#define MICROPINCH_TEN(op) op op op op op op op op op op

void AsmChain(benchmark::State& bench, double x, double c, int which) {
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : bench) {
    for (int i = 0; i < kChain / 10; ++i) {
      switch (which) {
        case 0:
          asm volatile(MICROPINCH_TEN("addsd %1, %0\n\t") : "+x"(x) : "x"(c));
          break;
        case 1:
          asm volatile(MICROPINCH_TEN("mulsd %1, %0\n\t") : "+x"(x) : "x"(c));
          break;
        case 2:
          asm volatile(MICROPINCH_TEN("divsd %1, %0\n\t") : "+x"(x) : "x"(c));
          break;
        default:
          asm volatile(MICROPINCH_TEN("sqrtsd %0, %0\n\t") : "+x"(x));
          break;
      }
    }
    benchmark::DoNotOptimize(x);
  }
  const double operations = static_cast<double>(bench.iterations()) * kChain;
  bench.counters["cycles"] = CyclesOf(std::chrono::steady_clock::now() - began) / operations;
}

// x + 1e-3; x * 1.0000001 (x stays below e^40 in a second); x / 0.9999999; sqrt(x) of
// x from 7.3 towards 1.
void BM_LatencyAdd(benchmark::State& bench) {
  AsmChain(bench, 1.0, 1e-3, 0);
}
void BM_LatencyMultiply(benchmark::State& bench) {
  AsmChain(bench, 1.0, 1.0000001, 1);
}
void BM_LatencyDivide(benchmark::State& bench) {
  AsmChain(bench, 1.234, 0.9999999, 2);
}
void BM_LatencySqrt(benchmark::State& bench) {
  AsmChain(bench, 7.3, 0.0, 3);
}

// The same as the compiler writes them: c / x and sqrt(x + c), the latter with an
// addition on the chain.
void BM_LatencyDivideCompiled(benchmark::State& bench) {
  const double c = Opaque(3.7);
  RunChain(bench, 1.234, [c](double x, int) { return c / x; });  // 1.234, 2.998, 1.234, ...
}
void BM_LatencySqrtAndAddCompiled(benchmark::State& bench) {
  const double c = Opaque(1.7);
  RunChain(bench, 2.0, [c](double x, int) { return std::sqrt(x + c); });
}

// The exponentials of arguments in the model's range: x = e^x - t with t from a table
// of 1024 values in [1, 10], so x stays within [-10, 0]; the subtraction is part of the
// chain.
std::array<double, 1024> Offsets() {
  std::array<double, 1024> t{};
  std::uint64_t h = 12345;
  for (double& v : t) {
    h = h * 6364136223846793005u + 1442695040888963407u;
    v = 1.0 + 9.0 * static_cast<double>(h >> 11) * 0x1p-53;
  }
  return t;
}

void BM_LatencyLongDoubleExpAndSubtract(benchmark::State& bench) {
  static const auto t = Offsets();
  RunChain(bench, -1.0, [](double x, int i) { return LongDoubleExp(x) - t[i & 1023]; });
}

void BM_LatencySafeExpAndSubtract(benchmark::State& bench) {
  static const auto t = Offsets();
  RunChain(bench, -1.0, [](double x, int i) { return SafeExp(x) - t[i & 1023]; });
}

// The double exponential of the C library, for comparison (not the program's bits).
void BM_LatencyLibraryExpAndSubtract(benchmark::State& bench) {
  static const auto t = Offsets();
  RunChain(bench, -1.0, [](double x, int i) { return std::exp(x) - t[i & 1023]; });
}

}  // namespace

BENCHMARK(BM_LatencyIntegerAdd);
BENCHMARK(BM_LatencyAdd);
BENCHMARK(BM_LatencyMultiply);
BENCHMARK(BM_LatencyDivide);
BENCHMARK(BM_LatencySqrt);
BENCHMARK(BM_LatencyDivideCompiled);
BENCHMARK(BM_LatencySqrtAndAddCompiled);
BENCHMARK(BM_LatencyLongDoubleExpAndSubtract);
BENCHMARK(BM_LatencySafeExpAndSubtract);
BENCHMARK(BM_LatencyLibraryExpAndSubtract);

}  // namespace micropinch
