#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/byte_sink.h"
#include "model/pinch_parameters.h"
#include "studies/scan_grid.h"
#include "studies/setup_outcome.h"

namespace micropinch {

// What a scan runs: the setups of one shard of the grid, each the base set with the
// grid's values stored as the menu stores them.
struct ScanPlan {
  const PinchParameters& base;  // the setup file with its --set overrides
  const ScanGrid& grid;
  ScanShard shard;
  int jobs = 1;       // threads running setups, at least 1
  size_t window = 0;  // setups done ahead of the next line to write; 0: 16 per job, >= 64
  // The shard positions before it are written already (a scan being continued): the
  // scan runs and writes the setups from there on.
  uint64_t start = 0;
};

struct ScanHooks {
  // Polled by the writing thread at least every 50 ms: true ends the scan after the last
  // whole line written.
  std::function<bool()> interrupted = [] { return false; };
  // Lines written so far and in all (of the shard, counting those before plan.start), at
  // most every 100 ms and once at the end.
  std::function<void(uint64_t written, uint64_t total)> progress = [](uint64_t, uint64_t) {};
  // When set, the outcome of each setup comes here instead of its line, on the thread that
  // ran it: the grid index, the axis values and the outcome, once for every setup, calls
  // for different setups at the same time; `out` then gets no bytes. For a program that
  // keeps the results in memory as numbers.
  std::function<void(uint64_t index, const double* values, const SetupOutcome& outcome)> outcome;
};

enum class ScanEnd { kDone, kInterrupted, kNotWritten };

struct ScanResult {
  ScanEnd end = ScanEnd::kDone;
  uint64_t lines = 0;  // setups written by this run
  std::string error;   // kNotWritten: the system's words
};

// Runs the plan's setups on `plan.jobs` threads and writes one line per setup to `out`
// (open), in grid order whatever the number of threads: the line of a setup depends on
// nothing but its parameters, so the bytes are the same for any number of jobs. Lines go
// out as soon as every line before them is done; at most `window` finished lines wait, so
// memory stays the same however large the grid. Each write holds whole lines only.
ScanResult RunScanLines(const ScanPlan& plan, ByteSink& out, const ScanHooks& hooks);

}  // namespace micropinch
