/*
 * Compares the scan's progress line with whole expected strings, first for scans started from
 * nothing, then for one that continues earlier lines.
 */
#include "app/scan_command.h"

#include <gtest/gtest.h>

namespace micropinch {

namespace {

// Bar and percentage round down: 999 of 1000 gives 19 of 20 marks and 99%, so a full bar means
// done. The time is elapsed / done * left: 3.6 s * 9999 is 35996 s, shown as 9 h 59 min. With
// nothing done there is no pace, so no time.
TEST(ScanCommand, ProgressLine) {
  struct Case {
    uint64_t done, total;
    double elapsed;
    const char* text;
  };
  const Case cases[] = {
      {0, 1000, 0.5, "[--------------------]  0/1000 setups  0%"},
      {350, 1000, 1.0, "[#######-------------]  350/1000 setups  35%  about 2 s left"},
      {500, 1000, 60, "[##########----------]  500/1000 setups  50%  about 1 min 00 s left"},
      {1, 10000, 3.6, "[--------------------]  1/10000 setups  0%  about 9 h 59 min left"},
      {999, 1000, 999, "[###################-]  999/1000 setups  99%  about 1 s left"},
      {1000, 1000, 5, "[####################]  1000/1000 setups  100%"},
      {0, 0, 0, "[####################]  0/0 setups  100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanProgressText(c.done, c.total, c.elapsed), c.text);
}

TEST(ScanCommand, AContinuedScanTellsTheTimeLeftFromItsOwnPace) {
  // 900 lines were there; 50 more took 1 s: 50 left take another second.
  EXPECT_EQ(ScanProgressText(950, 1000, 1.0, 900),
            "[###################-]  950/1000 setups  95%  about 1 s left");
  // All 900 lines are older than this run, so it has no pace of its own yet.
  EXPECT_EQ(ScanProgressText(900, 1000, 0.5, 900), "[##################--]  900/1000 setups  90%");
}

}  // namespace

}  // namespace micropinch
