#include "inference/counter_random.h"

#include <cmath>

namespace micropinch {

namespace {

uint64_t Mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

uint64_t CounterBits(uint64_t seed, uint64_t draw, uint64_t k) {
  // Each word mixed in after the ones before are mixed, so that neighbouring keys
  // ((draw, k) and (draw + 1, k), or (draw, k + 1)) give unrelated bits.
  uint64_t h = Mix(seed);
  h = Mix(h ^ Mix(draw ^ 0x6A09E667F3BCC908ull));
  h = Mix(h ^ Mix(k ^ 0xBB67AE8584CAA73Bull));
  return h;
}

double CounterUniform(uint64_t seed, uint64_t draw, uint64_t k) {
  return (static_cast<double>(CounterBits(seed, draw, k) >> 11) + 0.5) * 0x1.0p-53;
}

double CounterNormal(uint64_t seed, uint64_t draw, uint64_t k) {
  const double u1 = CounterUniform(seed, draw, 2 * k);
  const double u2 = CounterUniform(seed, draw, 2 * k + 1);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

}  // namespace micropinch
