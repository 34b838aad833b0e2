/*
 * Checks which changes make another scan and how Slurm's variables become a shard. The identity
 * tests vary one thing at a time against a common scan of 8 setups and compare the words given for
 * the difference. The Slurm test runs a table through SlurmArrayShard, passing the values as
 * arguments, so no environment has to be set.
 */
#include "studies/scan_identity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "model/example_setups.h"
#include "support/scan_grid_of.h"

namespace micropinch {

namespace {

// The defaults give the whole grid on one base setup under version 1.0, so that a test names only
// what it changes.
ScanIdentity Identity(const std::vector<std::string>& varies,
                      const PinchParameters& base = IronVacuumSparkSetup(), ScanShard shard = {},
                      const std::string& version = "1.0") {
  return IdentifyScan(base, GridOf(varies), shard, version);
}

TEST(ScanIdentity, OneScanHowEverItsValuesAreWrittenAndWhicheverShard) {
  const ScanIdentity a = Identity({"P=1:4:4", "U=10,20"});
  // The same values as in `a`, written as a list instead of a range and the other way round, and
  // another shard. Neither may matter.
  const ScanIdentity b = Identity({"P=1,2,3,4", "U=10:20:2"}, IronVacuumSparkSetup(), {3, 4});
  std::string difference;
  EXPECT_TRUE(SameScan(a, b, &difference)) << difference;
  EXPECT_EQ(a.setups, 8u);
  EXPECT_EQ(a.grid.size(), 16u);
  EXPECT_EQ(b.shard.part, 3u);
}

TEST(ScanIdentity, AnotherGridBaseHeaderOrVersionIsAnotherScan) {
  const ScanIdentity a = Identity({"P=1:4:4", "U=10,20"});
  PinchParameters otherBase = IronVacuumSparkSetup();
  otherBase.C = std::nextafter(otherBase.C, 1e9);  // the last bit counts
  // 20.000000000000004 is the double next to 20, so that case differs in a single bit. Swapped
  // values keep the header and are told as another grid; another parameter or swapped axes change
  // the header, which SameScan compares first.
  const std::pair<ScanIdentity, const char*> cases[] = {
      {Identity({"P=1:4:4", "U=10,20.000000000000004"}), "another grid or base setup"},
      {Identity({"P=1:4:4", "U=20,10"}), "another grid or base setup"},
      {Identity({"P=1:4:4", "U=10,20"}, otherBase), "another grid or base setup"},
      {Identity({"P=1:4:4", "U=10,20,30"}), "another grid or base setup"},
      {Identity({"P=1:4:4", "L=10,20"}), "another header"},
      {Identity({"U=10,20", "P=1:4:4"}), "another header"},
      {Identity({"P=1:4:4", "U=10,20"}, IronVacuumSparkSetup(), {}, "1.1"),
       "another program version (1.1, not 1.0)"},
  };
  for (const auto& [other, words] : cases) {
    std::string difference;
    // `a` comes first, so the version message reads as the other's version, not a's own 1.0.
    EXPECT_FALSE(SameScan(a, other, &difference)) << words;
    EXPECT_EQ(difference, words);
  }
}

TEST(ScanIdentity, TheShardOfASlurmArrayTask) {
  struct Case {
    const char *id, *count, *min, *max;
    // Empty when the variables must be refused; `error` is then the whole message expected.
    std::optional<ScanShard> shard;
    const char* error;
  };
  // The good cases cover arrays that start at 0, 1 and 10, and one without minimum and maximum,
  // where the ids are taken to start at 1. Of the refused ones, 1 to 7 with 4 tasks stands for an
  // array with a step, and task 0 without a minimum lies below the assumed first id.
  const Case cases[] = {
      {"1", "16", "1", "16", ScanShard{1, 16}, ""},
      {"16", "16", "1", "16", ScanShard{16, 16}, ""},
      {"0", "4", "0", "3", ScanShard{1, 4}, ""},  // --array=0-3
      {"3", "4", "0", "3", ScanShard{4, 4}, ""},
      {"12", "4", "10", "13", ScanShard{3, 4}, ""},  // --array=10-13
      {"2", "4", nullptr, nullptr, ScanShard{2, 4}, ""},
      {nullptr, nullptr, nullptr, nullptr, std::nullopt,
       "--shard slurm: SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT are not set; run it as a "
       "task of a job array (sbatch --array=1-16)"},
      {"3", nullptr, nullptr, nullptr, std::nullopt,
       "--shard slurm: SLURM_ARRAY_TASK_COUNT is not set (SLURM_ARRAY_TASK_ID is 3); run it as "
       "a task of a job array (sbatch --array=1-16)"},
      {nullptr, "4", "1", "4", std::nullopt,
       "--shard slurm: SLURM_ARRAY_TASK_ID is not set (SLURM_ARRAY_TASK_COUNT is 4); run it as "
       "a task of a job array (sbatch --array=1-16)"},
      {"3", "x", "1", "4", std::nullopt,
       "--shard slurm: SLURM_ARRAY_TASK_ID 3, SLURM_ARRAY_TASK_COUNT x, SLURM_ARRAY_TASK_MIN 1, "
       "SLURM_ARRAY_TASK_MAX 4 are not all whole numbers"},
      {"3", "4", "1", "7", std::nullopt,  // --array=1-7:2
       "--shard slurm: the array's ids 1 to 7 are not 4 consecutive ones; give the array as a "
       "range without a step (--array=1-4)"},
      {"0", "4", nullptr, nullptr, std::nullopt,
       "--shard slurm: the task id 0 is not one of the 4 ids from 1"},
      {"5", "4", "1", "4", std::nullopt,
       "--shard slurm: the task id 5 is not one of the 4 ids from 1"},
      {"1", "0", "1", "0", std::nullopt,
       "--shard slurm: SLURM_ARRAY_TASK_COUNT is 0; a job array has one task or more"},
  };
  for (const Case& c : cases) {
    // No good case expects part 7 or 9 parts, so a shard that was not written cannot pass for a
    // right one, and a refused case can show that it left the shard alone.
    ScanShard shard{7, 9};
    std::string error;
    const bool ok = SlurmArrayShard(c.id, c.count, c.min, c.max, &shard, &error);
    // A null id cannot be streamed as text, hence the word in its place.
    EXPECT_EQ(ok, c.shard.has_value()) << (c.id ? c.id : "unset") << ": " << error;
    if (c.shard) {
      EXPECT_EQ(shard.part, c.shard->part) << c.id;
      EXPECT_EQ(shard.parts, c.shard->parts) << c.id;
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(shard.part, 7u);  // untouched
    }
  }
}

}  // namespace

}  // namespace micropinch
