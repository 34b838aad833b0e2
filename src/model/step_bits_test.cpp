// Every field of the state after every step of 1000 varied whole runs of the three
// benchmark setups, hashed, against the hashes of the build before the step was last
// made faster (src/model/testdata/state_hashes.txt, written by tools/state_hashes.cpp):
// a change of the step's operations that alters a single bit of any result fails here.
// `state_hashes --check` runs all 3000 runs of the file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/state_trace.h"

namespace micropinch {
namespace {

constexpr int kCheckedRuns = 1000;

TEST(StepBits, EveryFieldAfterEveryStepAsBefore) {
  std::ifstream in(MICROPINCH_SOURCE_DIR "/src/model/testdata/state_hashes.txt");
  ASSERT_TRUE(in) << "the expected hashes are missing";
  std::string expected;
  int runs = 0, refused = 0;
  for (int i = 0; i < kCheckedRuns && std::getline(in, expected); ++i) {
    const TracedRun run = TraceRun(VariedSetup(i));
    EXPECT_EQ(TraceLine(i, run), expected) << "run " << i;
    ++runs;
    refused += run.refused;
  }
  EXPECT_EQ(runs, kCheckedRuns);
  // The runs are the model's own: nearly all of them run.
  EXPECT_LT(refused, kCheckedRuns / 50);
}

TEST(StepBits, VariedSetupsBeginWithTheBenchmarkSetupsAndDiffer) {
  EXPECT_EQ(TraceRun(VariedSetup(0)).steps, 594);
  EXPECT_EQ(TraceRun(VariedSetup(1)).steps, 236);
  EXPECT_EQ(TraceRun(VariedSetup(2)).steps, 1249);
  EXPECT_NE(TraceRun(VariedSetup(3)).hash, TraceRun(VariedSetup(6)).hash);
}

}  // namespace
}  // namespace micropinch
