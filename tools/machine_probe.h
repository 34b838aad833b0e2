#pragma once

// The costs of the operations on a step's chain, measured on the processor this runs on
// (tools/machine_probe.cpp), in its cycles: for tools/step_chain.cpp.
struct MachineCosts {
  double cyclesPerNanosecond = 0;  // the clock of a chain of dependent integer additions
  double add = 0, mul = 0, div = 0, sqrt = 0;  // latencies: chains of dependent operations
  double exp = 0;                    // the model's SafeExp of arguments in -10..0 (a chain of them)
  double divBusy = 0, sqrtBusy = 0;  // cycles the divider is busy: independent operations
  double reorderEntries = 0;         // instructions in flight: the reorder buffer
};

#include <string>

// The processor as /proc/cpuinfo names it: "name, family F, model M".
std::string ProcessorName();

// Measures them (about a second): each the fastest of several rounds, since other work
// on the machine only ever makes a round slower.
MachineCosts ProbeMachine();
