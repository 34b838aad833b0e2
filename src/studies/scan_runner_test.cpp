/*
 * Runs small grids of setups through RunScanLines and compares the bytes and the result that come
 * back. A fixture does the whole scan in its constructor, writing into memory, so its output can
 * be read as soon as the object exists. A scan with one job or without shards serves as the
 * reference, and scans with other job counts, windows, shards, start positions or hooks must
 * reproduce it or a known part of it.
 */
#include "studies/scan_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "model/example_setups.h"
#include "studies/scan_csv.h"
#include "support/memory_byte_sink.h"
#include "support/scan_grid_of.h"

namespace micropinch {

namespace {

// getline drops each '\n' and adds no empty entry after a final one. A last line without its '\n'
// still counts as a line, so tests that need whole lines check the last byte themselves.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// stoull throws when the line does not start with a number, so a malformed line cannot pass as
// index 0.
uint64_t IndexOf(const std::string& line) {
  return std::stoull(line.substr(0, line.find(',')));
}

struct Scan {
  Scan(const ScanGrid& grid, int jobs, ScanShard shard = {}, size_t window = 0,
       ScanHooks hooks = {})
      : base(IronVacuumSparkSetup()) {
    out.Open(nullptr);
    const ScanPlan plan{base, grid, shard, jobs, window};
    result = RunScanLines(plan, out, hooks);
  }
  PinchParameters base;
  MemoryByteSink out;
  ScanResult result;
};

TEST(ScanRunner, TheSameBytesWhateverTheNumberOfJobs) {
  // The axes have 6, 2 and 2 values, which makes the 24 setups expected below.
  const ScanGrid grid = GridOf({"U=15:25:6", "P=5,10", "ksi2=0,0.01"});
  const Scan one(grid, 1);
  ASSERT_EQ(one.result.end, ScanEnd::kDone);
  EXPECT_EQ(one.result.lines, 24u);
  const std::vector<std::string> lines = Lines(one.out.bytes);
  ASSERT_EQ(lines.size(), 24u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(IndexOf(lines[i]), i);
  EXPECT_EQ(one.out.bytes.back(), '\n');
  for (int jobs : {2, 3, 8}) {
    for (size_t window : {1, 2, 5, 0}) {
      const Scan many(grid, jobs, {}, window);
      EXPECT_EQ(many.out.bytes, one.out.bytes) << jobs << " jobs, window " << window;
    }
  }
}

TEST(ScanRunner, EachLineIsTheOutcomeOfItsSetup) {
  const ScanGrid grid = GridOf({"U=15,25", "L=0,50"});
  const Scan scan(grid, 4);
  const std::vector<std::string> lines = Lines(scan.out.bytes);
  ASSERT_EQ(lines.size(), 4u);
  const std::atomic<bool> goOn{false};
  for (uint64_t i = 0; i < 4; ++i) {
    double v[2];
    // The last axis varies fastest: index 1 is U = 15 with L = 50, and index 2 is U = 25 with L =
    // 0.
    grid.ValuesAt(i, v);
    PinchParameters p = IronVacuumSparkSetup();
    p.U = v[0];
    p.L = v[1];
    std::string want;
    FormatScanLine(i, v, grid, RunSetup(p, goOn), &want);
    EXPECT_EQ(lines[i] + "\n", want);
  }
  // L = 0 cannot be run: its line says why, and the scan goes on.
  EXPECT_EQ(lines[0].rfind("0,15,0,0,cannot run: L = 0 nH", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("1,15,50,3,T > 50 keV,", 0), 0u) << lines[1];
}

TEST(ScanRunner, OutcomesInsteadOfLinesAreTheLinesNumbers) {
  // Every setup's outcome comes once, with its axis values, from any of the threads; the
  // lines it makes are the lines the scan writes otherwise, and nothing is written.
  const ScanGrid grid = GridOf({"U=15:25:6", "L=0,40", "ksi2=0,0.01"});
  const Scan lines(grid, 1);
  std::mutex mutex;
  std::vector<std::string> made(grid.size());
  std::vector<int> calls(grid.size());
  ScanHooks hooks;
  // The text is formatted before the lock is taken; only the two shared vectors need it.
  hooks.outcome = [&](uint64_t index, const double* values, const SetupOutcome& outcome) {
    std::string line;
    FormatScanLine(index, values, grid, outcome, &line);
    std::lock_guard lock(mutex);
    made[index] = line;
    // The count exposes a setup delivered twice, which the overwritten text in `made` would hide.
    ++calls[index];
  };
  const Scan outcomes(grid, 3, {}, 0, hooks);
  EXPECT_EQ(outcomes.result.end, ScanEnd::kDone);
  EXPECT_EQ(outcomes.result.lines, grid.size());
  EXPECT_EQ(outcomes.out.bytes, "");
  EXPECT_EQ(calls, std::vector<int>(grid.size(), 1));
  std::string joined;
  for (const std::string& line : made) joined += line;
  EXPECT_EQ(joined, lines.out.bytes);
}

TEST(ScanRunner, ShardsMergedByIndexAreTheWholeScan) {
  const ScanGrid grid = GridOf({"U=15:25:7", "P=5,10"});
  const Scan whole(grid, 3);
  std::vector<std::string> merged;
  // Parts count from 1 and take every fourth setup: of the 14 here, part 1 has 0, 4, 8 and 12, and
  // part 4 has 3, 7 and 11.
  for (uint64_t part = 1; part <= 4; ++part) {
    const Scan shard(grid, 2, {part, 4});
    for (const std::string& line : Lines(shard.out.bytes)) {
      EXPECT_EQ(IndexOf(line) % 4, part - 1);
      merged.push_back(line);
    }
  }
  // Sorted by number, because as text "10" would come before "2".
  std::sort(merged.begin(), merged.end(),
            [](const std::string& a, const std::string& b) { return IndexOf(a) < IndexOf(b); });
  std::string bytes;
  for (const std::string& line : merged) bytes += line + "\n";
  EXPECT_EQ(bytes, whole.out.bytes);
}

TEST(ScanRunner, AnInterruptedScanEndsAfterItsLastWholeLine) {
  const ScanGrid grid = GridOf({"U=15:25:200"});
  const Scan whole(grid, 4);
  int polls = 0;
  ScanHooks hooks;
  hooks.interrupted = [&polls] { return ++polls >= 3; };
  const Scan broken(grid, 4, {}, 8, hooks);
  EXPECT_EQ(broken.result.end, ScanEnd::kInterrupted);
  // How far the scan gets before the third poll is not fixed, so the checks ask for a bound and a
  // prefix rather than an exact count; even an empty output is accepted.
  EXPECT_LT(broken.result.lines, 200u);
  EXPECT_EQ(Lines(broken.out.bytes).size(), broken.result.lines);
  EXPECT_EQ(whole.out.bytes.rfind(broken.out.bytes, 0), 0u);  // a prefix of whole lines
  if (!broken.out.bytes.empty()) {
    EXPECT_EQ(broken.out.bytes.back(), '\n');
  }
}

TEST(ScanRunner, AnOutputThatFailsEndsTheScanWithItsReason) {
  const ScanGrid grid = GridOf({"U=15:25:50"});
  PinchParameters base = IronVacuumSparkSetup();
  MemoryByteSink out;
  out.Open(nullptr);
  out.failWrite = true;
  const ScanResult result = RunScanLines({base, grid, {}, 4}, out, {});
  EXPECT_EQ(result.end, ScanEnd::kNotWritten);
  EXPECT_EQ(result.error, "device full");
  // A single write means that nothing more is tried after the first failure.
  EXPECT_EQ(out.writes, 1);
}

TEST(ScanRunner, ProgressEndsWithEverySetup) {
  const ScanGrid grid = GridOf({"U=15:25:9"});
  uint64_t lastWritten = 0, lastTotal = 0;
  int calls = 0;
  ScanHooks hooks;
  hooks.progress = [&](uint64_t written, uint64_t total) {
    EXPECT_GE(written, lastWritten);
    lastWritten = written;
    lastTotal = total;
    ++calls;
  };
  // Part 2 of 2 holds the odd indices of 9 setups, so the total reported is the shard's 4 and not
  // the grid's 9.
  const Scan scan(grid, 2, {2, 2}, 0, hooks);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(lastWritten, 4u);  // setups 1, 3, 5, 7
  EXPECT_EQ(lastTotal, 4u);
}

TEST(ScanRunner, AScanFromAPositionWritesTheRestOfItsLines) {
  const ScanGrid grid = GridOf({"U=15:25:11", "P=5,10"});
  const ScanShard shard{2, 3};  // setups 1, 4, ..., 19: 7 lines
  const Scan whole(grid, 3, shard);
  const std::vector<std::string> lines = Lines(whole.out.bytes);
  ASSERT_EQ(lines.size(), 7u);
  PinchParameters base = IronVacuumSparkSetup();
  // The start counts lines of the shard, not indices of the grid: 3 skips setups 1, 4 and 7.
  // Starts 7 and 9 lie at and past the end, and must give an empty output that still ends as done.
  for (uint64_t start : {0, 1, 3, 6, 7, 9}) {
    for (int jobs : {1, 4}) {
      MemoryByteSink out;
      out.Open(nullptr);
      uint64_t lastWritten = 0;
      ScanHooks hooks;
      hooks.progress = [&](uint64_t written, uint64_t total) {
        EXPECT_EQ(total, 7u);
        lastWritten = written;
      };
      const ScanResult result = RunScanLines({base, grid, shard, jobs, 0, start}, out, hooks);
      std::string rest;
      for (size_t i = std::min<uint64_t>(start, 7); i < lines.size(); ++i) rest += lines[i] + "\n";
      EXPECT_EQ(result.end, ScanEnd::kDone);
      EXPECT_EQ(out.bytes, rest) << "from " << start << ", " << jobs << " jobs";
      EXPECT_EQ(result.lines, 7 - std::min<uint64_t>(start, 7));
      // Progress includes the skipped lines while result.lines does not: from start 3 the result
      // has 4 lines and progress ends at 7. It has to be reported even when no line is left.
      EXPECT_EQ(lastWritten, 7u);
    }
  }
}

TEST(ScanRunner, AShardBeyondTheGridIsEmpty) {
  const ScanGrid grid = GridOf({"U=15,20"});
  // Part 3 of 4 would begin at index 2, but the grid has only 0 and 1.
  const Scan scan(grid, 2, {3, 4});
  EXPECT_EQ(scan.result.end, ScanEnd::kDone);
  EXPECT_EQ(scan.result.lines, 0u);
  EXPECT_EQ(scan.out.bytes, "");
}

}  // namespace

}  // namespace micropinch
