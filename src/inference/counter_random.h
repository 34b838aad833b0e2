#pragma once

#include <cstdint>

namespace micropinch {

// Random numbers that are a function of their place alone: each is made from the key
// (seed, draw, k) by a fixed mixing of 64-bit words (the finalizer of SplitMix64 applied
// to the key's words in turn), with no state carried from one number to the next. So
// draw i of a set gets the same numbers whichever thread makes it and whatever was drawn
// before, and a set of draws is the same bytes for any number of threads, on every
// machine (integer arithmetic, then IEEE doubles).

// The 64 mixed bits of the key.
uint64_t CounterBits(uint64_t seed, uint64_t draw, uint64_t k);

// Uniform in the open interval (0, 1): the top 53 bits, offset by half a unit, so that
// neither 0 nor 1 comes out.
double CounterUniform(uint64_t seed, uint64_t draw, uint64_t k);

// A standard normal number (Box-Muller, the cosine branch) from the uniforms of the
// keys (seed, draw, 2k) and (seed, draw, 2k + 1).
double CounterNormal(uint64_t seed, uint64_t draw, uint64_t k);

}  // namespace micropinch
