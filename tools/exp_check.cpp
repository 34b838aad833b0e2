// Compares SafeExp, the double-double exponential with its long double fallback, with
// LongDoubleExp, the long double exponential alone, bit for bit, on COUNT arguments
// spread over the ranges the program uses, on THREADS threads:
//
//     exp_check [COUNT [THREADS]]        (default 10^6 arguments, every usable core)
//
// The arguments, the i-th from a hash of i (so every run checks the same ones):
//   - 40 % uniform in [-10, 0]: the model's own, -r/Rdist and -2/T;
//   - 20 % uniform in [-760, 760]: the decimal scales k ln 10 of the number formats
//     and the plots, the clamp, overflow and subnormal results;
//   - 20 % of a magnitude spread evenly over 2^-60 .. 2^10 on a log scale, either sign;
//   - 10 % the doubles next to the edges: 0, the fast range's ends -700 and 709,
//     overflow (709.78), the least normal (-708.40) and the least subnormal (-745.13)
//     result, +-1400, each with up to 2^20 doubles on either side;
//   - 10 % any bit pattern of a double, NaNs and infinities included.
// Prints the differences (at most 10), the share that the long double path decided,
// and the largest distance between the double-double sum and the long double value
// in units of the latter's last place (the x87 routine's error, give or take 2^-66).
// Exits 1 when any argument gives a different double.

#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "model/numeric.h"

namespace {

using micropinch::DoubleDoubleExp;
using micropinch::LongDoubleExp;
using micropinch::SafeExp;

std::uint64_t Mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15u;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

double Unit(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * 0x1p-53;
}

double Argument(std::uint64_t i) {
  const std::uint64_t h = Mix(i);
  const std::uint64_t g = Mix(h);
  const unsigned kind = static_cast<unsigned>(h % 10);
  if (kind < 4) return -10.0 * Unit(g);
  if (kind < 6) return -760.0 + 1520.0 * Unit(g);
  if (kind < 8) {
    const double magnitude = std::exp2(-60.0 + 70.0 * Unit(g));
    return (h & 16) ? -magnitude : magnitude;
  }
  if (kind < 9) {
    static constexpr double kEdges[] = {
        0.0,    -700.0, 709.0, 709.782712893384, -708.3964185322641, -745.1332191019411,
        1400.0, -1400.0};
    const double edge = kEdges[(g >> 3) % (sizeof kEdges / sizeof kEdges[0])];
    const auto steps = static_cast<std::int64_t>((g >> 16) & 0xfffff) * ((g & 1) ? 1 : -1);
    if (edge == 0.0)
      return std::bit_cast<double>(static_cast<std::uint64_t>(steps < 0 ? -steps : steps) |
                                   ((g & 2) ? 0x8000000000000000u : 0));
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(edge) +
                                 static_cast<std::uint64_t>(steps));
  }
  return std::bit_cast<double>(g);
}

struct Tally {
  std::uint64_t checked = 0, differing = 0, inRange = 0, fallbacks = 0;
  double largestError = 0;  // units of the long double's last place
  double worstArgument = 0;
};

void Check(std::uint64_t from, std::uint64_t to, Tally& tally, std::mutex& printing) {
  for (std::uint64_t i = from; i < to; ++i) {
    const double x = Argument(i);
    const double fast = SafeExp(x);
    const double slow = LongDoubleExp(x);
    ++tally.checked;
    if (std::bit_cast<std::uint64_t>(fast) != std::bit_cast<std::uint64_t>(slow)) {
      if (++tally.differing <= 10) {
        const std::lock_guard<std::mutex> lock(printing);
        std::printf("differs: x = %a (%.17g): %a against %a\n", x, x, fast, slow);
      }
    }
    if (!(x >= -700.0 && x <= 709.0) || x == 0.0) continue;
    ++tally.inRange;
    const micropinch::ExpParts v = DoubleDoubleExp(x);
    // The long double value, scaled as R is; less R it is exact (Sterbenz), less e2 then
    // within 2^-64 of the difference.
    const long double value = std::ldexp(std::exp(static_cast<long double>(x)), -v.binade);
    int exponent = 0;
    (void)std::frexp(value, &exponent);
    const long double difference = (value - v.rounded) - v.rest;
    const double units =
        static_cast<double>(std::fabs(difference) / std::ldexp(1.0L, exponent - 64));
    if (units > tally.largestError) tally.largestError = units, tally.worstArgument = x;
    if (!micropinch::RoundsToNearest(v)) ++tally.fallbacks;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  unsigned threads =
      argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> workers;
  std::mutex printing;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned t = 0; t < threads; ++t) {
    const std::uint64_t from = count * t / threads, to = count * (t + 1) / threads;
    workers.emplace_back(Check, from, to, std::ref(tallies[t]), std::ref(printing));
  }
  for (auto& w : workers) w.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Tally all;
  for (const Tally& t : tallies) {
    all.checked += t.checked, all.differing += t.differing, all.inRange += t.inRange;
    all.fallbacks += t.fallbacks;
    if (t.largestError > all.largestError)
      all.largestError = t.largestError, all.worstArgument = t.worstArgument;
  }
  std::printf("%" PRIu64 " arguments on %u threads in %.1f s: %" PRIu64
              " different doubles; %.3f %% of the %" PRIu64
              " in -700..709 decided by the long"
              " double exponential;"
              " the long double value at most %.3f units of its last place from the"
              " double-double sum (x = %.17g)\n",
              all.checked, threads, seconds, all.differing,
              100.0 * static_cast<double>(all.fallbacks) / static_cast<double>(all.inRange),
              all.inRange, all.largestError, all.worstArgument);
  return all.differing == 0 ? 0 : 1;
}
