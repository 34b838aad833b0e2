#pragma once

#include <cstdint>
#include <string>

#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

// Whole runs hashed field by field after every step: the proof that a change of the
// step keeps every result bit for bit. The expected hashes come from the build before
// such a change (tools/state_hashes.cpp writes them) and are kept as test data.

// The setup of varied run `index` (0, 1, 2, ...): the deuterium focus, the iron vacuum
// spark and the trapped iron lines of the step benchmark in turn, each with its circuit,
// gas, geometry, shell, axial field, second component, im and temperature windows
// varied by a generator seeded with the index (in one run in six the components the
// other way round). Index 0 to 2 are the setups unchanged.
PinchParameters VariedSetup(int index);

// FNV-1a over the bits of every field of the state (the texts by their characters).
uint64_t HashState(const PinchState& state, uint64_t hash);

// A run as the program's run loop steps it: rows of im steps, neTauInterval reset after
// each row, until a stop, an undefined state, more rows than the plot store holds or
// kTracedStepLimit steps. `hash` covers the state after every step, the failure and its
// value; "refused" runs are those ValidateParameters turns down (not stepped).
struct TracedRun {
  bool refused = false;
  long steps = 0;
  uint64_t hash = 0;
};
inline constexpr long kTracedStepLimit = 20000;
TracedRun TraceRun(const PinchParameters& params);

// "index steps hash" (hash in 16 hexadecimal digits), or "index refused".
std::string TraceLine(int index, const TracedRun& run);

}  // namespace micropinch
