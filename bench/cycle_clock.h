#pragma once

#include <chrono>

// Processor cycles without a cycle counter (this machine's virtual processor has none):
// the clock's rate in cycles per nanosecond, taken once per process from a chain of
// dependent integer additions, each of which takes one cycle.
double CyclesPerNanosecond();

// Cycles of a stretch of wall-clock time.
inline double CyclesOf(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double, std::nano>(elapsed).count() * CyclesPerNanosecond();
}
