// Chains and throughput probes in inline assembly, so that the compiler adds nothing
// between the instructions measured.
#include "machine_probe.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "model/numeric.h"

#if !defined(__x86_64__)
#error "the probes are written for x86-64"
#endif

namespace {

#define TEN(op) op op op op op op op op op op
#define HUNDRED(op) TEN(TEN(op))

// Nanoseconds of the fastest of `rounds` calls of f.
template <class F>
double FastestNs(F f, int rounds = 7) {
  f();  // the clock up to speed, the code in the caches
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(
        best,
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

constexpr int kPasses = 100000;  // of 100 operations each

double NsPerOperation(void (*chain)()) {
  return FastestNs(chain) / (100.0 * kPasses);
}

void IntegerAdds() {
  std::uint64_t x = 0;
  for (int i = 0; i < kPasses; ++i) asm volatile(HUNDRED("add $1, %0\n\t") : "+r"(x));
}
void Adds() {
  double x = 1.0, c = 1e-3;
  for (int i = 0; i < kPasses; ++i) asm volatile(HUNDRED("addsd %1, %0\n\t") : "+x"(x) : "x"(c));
}
void Multiplies() {
  double x = 1.0, c = 1.0000001;
  for (int i = 0; i < kPasses; ++i) asm volatile(HUNDRED("mulsd %1, %0\n\t") : "+x"(x) : "x"(c));
}
void Divides() {
  double x = 1.234, c = 0.9999999;
  for (int i = 0; i < kPasses; ++i) asm volatile(HUNDRED("divsd %1, %0\n\t") : "+x"(x) : "x"(c));
}
void Roots() {
  double x = 7.3;
  for (int i = 0; i < kPasses; ++i) {
    asm volatile(HUNDRED("sqrtsd %0, %0\n\t") : "+x"(x));
    x = x + 6.3;  // back to about 7.3, off the measured chain's hundred
  }
}
// Eight independent chains: the divider, not the latency, limits them.
#define EIGHT(op, r)                                                                      \
  op " %8, %0\n\t" op " %8, %1\n\t" op " %8, %2\n\t" op " %8, %3\n\t" op " %8, %4\n\t" op \
     " %8, %5\n\t" op " %8, %6\n\t" op " %8, %7\n\t"
void IndependentDivides() {
  double a = 1.1, b = 1.2, c = 1.3, d = 1.4, e = 1.5, f = 1.6, g = 1.7, h = 1.8, k = 0.9999999;
  for (int i = 0; i < kPasses / 8 * 8 / 8; ++i) {
    asm volatile(TEN(EIGHT("divsd", 0))
                 : "+x"(a), "+x"(b), "+x"(c), "+x"(d), "+x"(e), "+x"(f), "+x"(g), "+x"(h)
                 : "x"(k));
  }
}
void IndependentRoots() {
  double a = 1.1, b = 1.2, c = 1.3, d = 1.4, e = 1.5, f = 1.6, g = 1.7, h = 1.8, k = 7.3;
  for (int i = 0; i < kPasses / 8 * 8 / 8; ++i) {
    asm volatile(TEN(EIGHT("sqrtsd", 0))
                 : "+x"(a), "+x"(b), "+x"(c), "+x"(d), "+x"(e), "+x"(f), "+x"(g), "+x"(h)
                 : "x"(k));
  }
}
#undef EIGHT

// The reorder buffer, as the distance at which two loads that miss every cache stop
// overlapping: two independent chains of loads through a ring of pointers much larger
// than the caches, `fill` nops after each load. While the second load of a pass is
// within the buffer's reach of the first (fill + 1 instructions on), the two misses
// overlap and a pass takes about one miss; beyond it they wait for each other, and a
// pass takes two. Nops need no scheduler entry, so the buffer alone sets the distance.
template <int fill>
void Window(void** p, void** q, int passes) {
  for (int i = 0; i < passes; ++i) {
    asm volatile(
        "mov (%0), %0\n\t.rept %c2\n\tnop\n\t.endr\n\tmov (%1), %1\n\t.rept %c2\n\tnop\n\t.endr"
        : "+r"(p), "+r"(q)
        : "i"(fill));
  }
}

template <int... fills>
double ReorderEntries(std::integer_sequence<int, fills...>) {
  // 64 MB of pointers, one a cache line, in one random cycle (a fixed generator).
  constexpr size_t kLines = (64u << 20) / 64;
  std::vector<void*> ring(kLines * 8);
  std::vector<size_t> order(kLines);
  for (size_t i = 0; i < kLines; ++i) order[i] = i;
  std::uint64_t h = 88172645463325252u;
  for (size_t i = kLines - 1; i > 0; --i) {
    h ^= h << 13, h ^= h >> 7, h ^= h << 17;
    std::swap(order[i], order[h % (i + 1)]);
  }
  for (size_t i = 0; i < kLines; ++i) ring[order[i] * 8] = &ring[order[(i + 1) % kLines] * 8];
  void** p = &ring[order[0] * 8];
  void** q = &ring[order[kLines / 2] * 8];
  constexpr int kPasses = 3000;
  const int fillsOf[] = {fills...};
  const double ns[] = {FastestNs([&] { Window<fills>(p, q, kPasses); }, 5)...};
  constexpr size_t n = sizeof fillsOf / sizeof fillsOf[0];
  // The first fill from which on a pass takes 1.5 times the shortest of the first four
  // fills' (two fills in a row, against a round that another program disturbed): the
  // distance from the first load to the second has reached the buffer's size.
  const double overlapped = std::min(std::min(ns[0], ns[1]), std::min(ns[2], ns[3]));
  for (size_t i = 0; i + 1 < n; ++i) {
    if (ns[i] >= 1.5 * overlapped && ns[i + 1] >= 1.5 * overlapped) return fillsOf[i] + 1;
  }
  return 0;  // not found: no window
}
// SafeExp of arguments in the model's range, less the subtraction that keeps them there.
double ExpCycles(double cyclesPerNs, double add) {
  double t[1024];
  std::uint64_t h = 12345;
  for (double& v : t) {
    h = h * 6364136223846793005u + 1442695040888963407u;
    v = 1.0 + 9.0 * static_cast<double>(h >> 11) * 0x1p-53;
  }
  double x = -1.0;
  const double ns = FastestNs([&] {
    for (int i = 0; i < 200000; ++i) {
      x = micropinch::SafeExp(x) - t[i & 1023];
      asm volatile("" : "+x"(x));
    }
  });
  return ns / 200000 * cyclesPerNs - add;
}

template <int from, int step, int... i>
constexpr std::integer_sequence<int, (from + step * i)...> Steps(std::integer_sequence<int, i...>) {
  return {};
}

}  // namespace

std::string ProcessorName() {
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return "unknown";
  std::string name, family, model;
  char line[512];
  while (std::fgets(line, sizeof line, f) && (name.empty() || family.empty() || model.empty())) {
    const char* colon = std::strchr(line, ':');
    if (!colon) continue;
    std::string value = colon + 1;
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    const std::string key(line, static_cast<size_t>(colon - line));
    if (key.rfind("model name", 0) == 0) {
      if (name.empty()) name = value;
    } else if (key.rfind("cpu family", 0) == 0) {
      if (family.empty()) family = value;
    } else if (key.rfind("model", 0) == 0 && model.empty()) {
      model = value;
    }
  }
  std::fclose(f);
  return name + ", family " + family + ", model " + model;
}

MachineCosts ProbeMachine() {
  MachineCosts m;
  m.cyclesPerNanosecond = 1.0 / NsPerOperation(IntegerAdds);
  const auto cycles = [&](void (*chain)()) {
    return NsPerOperation(chain) * m.cyclesPerNanosecond;
  };
  m.add = cycles(Adds);
  m.mul = cycles(Multiplies);
  m.div = cycles(Divides);
  m.sqrt = cycles(Roots);
  m.divBusy = FastestNs(IndependentDivides) / (80.0 * (kPasses / 8)) * m.cyclesPerNanosecond;
  m.sqrtBusy = FastestNs(IndependentRoots) / (80.0 * (kPasses / 8)) * m.cyclesPerNanosecond;
  m.exp = ExpCycles(m.cyclesPerNanosecond, m.add);
  m.reorderEntries = ReorderEntries(Steps<32, 4>(std::make_integer_sequence<int, 100>()));
  return m;
}
