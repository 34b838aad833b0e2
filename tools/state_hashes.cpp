// Writes the hash of every field of the state after every step of varied whole runs
// (tests/support/state_trace.h), one line a run, to standard output:
//
//     state_hashes [RUNS] > src/model/testdata/state_hashes.txt
//     state_hashes --check FILE [RUNS]
//
// The first form makes the expected hashes with the build before a change of the step;
// the second runs the first RUNS runs of FILE (all when not given) and reports every run
// whose hash differs, exiting 1 when any does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/state_trace.h"

int main(int argc, char** argv) {
  using namespace micropinch;
  if (argc >= 3 && std::strcmp(argv[1], "--check") == 0) {
    std::ifstream in(argv[2]);
    if (!in) {
      std::fprintf(stderr, "state_hashes: cannot read %s\n", argv[2]);
      return 2;
    }
    const long limit = argc >= 4 ? std::atol(argv[3]) : -1;
    long runs = 0, differ = 0, steps = 0;
    std::string expected;
    for (int i = 0; (limit < 0 || i < limit) && std::getline(in, expected); ++i) {
      const TracedRun run = TraceRun(VariedSetup(i));
      const std::string line = TraceLine(i, run);
      ++runs;
      steps += run.steps;
      if (line != expected) {
        ++differ;
        std::printf("differs: expected %s, got %s\n", expected.c_str(), line.c_str());
      }
    }
    std::printf("%ld runs, %ld steps: %ld differ\n", runs, steps, differ);
    return differ == 0 && runs > 0 ? 0 : 1;
  }
  const int runs = argc >= 2 ? std::atoi(argv[1]) : 3000;
  for (int i = 0; i < runs; ++i)
    std::printf("%s\n", TraceLine(i, TraceRun(VariedSetup(i))).c_str());
  return 0;
}
