/*
 * Checks the reading of axes and shards, the order of a grid's setups and their division among
 * shards. Two helpers parse one axis, one expecting success and the other returning the refusal,
 * so that a case is a single line of text. Ends of ranges and error messages are compared exactly,
 * and only computed inner values get a tolerance. The grid tests build their axes through the same
 * parser, so a fault in parsing shows up there too.
 */
#include "studies/scan_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace micropinch {

namespace {

// A refusal is recorded but does not stop the test; the axis returned then has no item, and a
// caller that goes through axis.item would follow a null pointer.
ScanAxis Axis(const std::string& text) {
  ScanAxis axis;
  std::string error;
  EXPECT_TRUE(ParseScanAxis(text, &axis, &error)) << text << ": " << error;
  return axis;
}

std::string Refusal(const std::string& text) {
  ScanAxis axis;
  std::string error;
  EXPECT_FALSE(ParseScanAxis(text, &axis, &error)) << text;
  return error;
}

TEST(ScanGrid, ListsKeepTheirOrder) {
  // The repeated 0.01 shows that a list is neither sorted nor freed of duplicates.
  const ScanAxis axis = Axis("ksi2=0,0.01,0.02,0.05,0.01");
  EXPECT_STREQ(axis.item->name, "ksi2");
  EXPECT_EQ(axis.values, (std::vector<double>{0, 0.01, 0.02, 0.05, 0.01}));
  // A leading plus sign is accepted in a value.
  EXPECT_EQ(Axis("U=+12.5").values, std::vector<double>{12.5});
}

TEST(ScanGrid, LinearRangesEndExactlyAtTheirEnds) {
  const ScanAxis axis = Axis("P=0.5:20:40");
  ASSERT_EQ(axis.values.size(), 40u);
  // Compared with ==, because the ends must be the given numbers themselves. The steps, (20 - 0.5)
  // / 39 = 0.5, are allowed rounding.
  EXPECT_EQ(axis.values.front(), 0.5);
  EXPECT_EQ(axis.values.back(), 20);
  for (size_t i = 1; i < axis.values.size(); ++i)
    EXPECT_NEAR(axis.values[i] - axis.values[i - 1], 0.5, 1e-12);
  // Exact equality holds here because each value is 10 + 90 * i / 9, with no fraction at any
  // stage.
  EXPECT_EQ(Axis("im=10:100:10").values,
            (std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  // A range may fall: the middle value is 5 + (-10) * 1 / 2 = 0.
  EXPECT_EQ(Axis("Bz=5:-5:3").values, (std::vector<double>{5, 0, -5}));
}

TEST(ScanGrid, LogarithmicRangesHaveOneRatio) {
  const ScanAxis axis = Axis("P=0.5:20:40:log");
  ASSERT_EQ(axis.values.size(), 40u);
  EXPECT_EQ(axis.values.front(), 0.5);
  EXPECT_EQ(axis.values.back(), 20);
  // From 0.5 to 20 is a factor of 40, spread over the 39 steps between 40 values.
  const double ratio = std::pow(40.0, 1.0 / 39);
  for (size_t i = 1; i < axis.values.size(); ++i)
    EXPECT_NEAR(axis.values[i] / axis.values[i - 1], ratio, 1e-12);
  const ScanAxis negative = Axis("Bz=-1:-100:3:log");
  EXPECT_EQ(negative.values.front(), -1);
  EXPECT_NEAR(negative.values[1], -10, 1e-12);
  EXPECT_EQ(negative.values.back(), -100);
  // A figure draws the axis of a logarithmic range on a logarithmic scale, no other.
  EXPECT_TRUE(axis.logarithmic);
  EXPECT_FALSE(Axis("P=0.5:20:40").logarithmic);
  EXPECT_FALSE(Axis("P=1,10,100").logarithmic);
}

// With one value there is no step to divide by, so FROM and TO must agree, in the linear and the
// logarithmic form alike.
TEST(ScanGrid, ARangeOfOnePoint) {
  EXPECT_EQ(Axis("P=3:3:1").values, std::vector<double>{3});
  EXPECT_EQ(Axis("P=3:3:1:log").values, std::vector<double>{3});
  EXPECT_EQ(Refusal("P=1:10:1"), "--vary P=1:10:1: a range of one value needs FROM = TO");
}

TEST(ScanGrid, EachMistakeIsNamedInOneLine) {
  // The first three cases each meet another part of the test against zero: FROM is zero, the signs
  // differ, TO is zero. The whole message is compared, and the one for Q lists the parameter
  // names, so a new or renamed parameter changes the text expected here.
  const std::pair<const char*, const char*> cases[] = {
      {"P=0:10:5:log",
       "--vary P=0:10:5:log: a logarithmic range cannot reach or pass through zero; FROM and TO "
       "need one sign"},
      {"Bz=-1:1:3:log",
       "--vary Bz=-1:1:3:log: a logarithmic range cannot reach or pass through zero; FROM and TO "
       "need one sign"},
      {"P=1:0:2:log",
       "--vary P=1:0:2:log: a logarithmic range cannot reach or pass through zero; FROM and TO "
       "need one sign"},
      {"Q=1,2",
       "--vary Q=1,2: no parameter is called Q; the names are Z1nuc A1 mb1 ksi1 Out Z2nuc "
       "A2 mb2 ksi2 P H R U L C ALF im Bz Rdist Rs t0 T1low T1up T2low T2up R0"},
      {"P", "--vary P: give NAME=V1,V2,... or NAME=FROM:TO:COUNT[:log], for example P=1:10:10"},
      {"P=1:2", "--vary P=1:2: a range is FROM:TO:COUNT or FROM:TO:COUNT:log"},
      {"P=1:2:3:lin", "--vary P=1:2:3:lin: a range is FROM:TO:COUNT or FROM:TO:COUNT:log"},
      {"P=1:2:0", "--vary P=1:2:0: the count 0 must be a whole number from 1 to 1000000"},
      {"P=1:2:2.5", "--vary P=1:2:2.5: the count 2.5 must be a whole number from 1 to 1000000"},
      {"P=a:2:3", "--vary P=a:2:3: a is not a number"},
      {"P=1,,2", "--vary P=1,,2: an empty value in the list"},
      {"P=1,x", "--vary P=1,x: x is not a number"},
      {"im=1:10:3", "--vary im=1:10:3: 5.5: im holds a whole number from -32768 to 32767"},
      {"mb2=1,40000", "--vary mb2=1,40000: 40000: mb2 holds a whole number from -32768 to 32767"},
      {"R0=0,-1",
       "--vary R0=0,-1: -1: R0 is the bank's resistance outside the column, in "
       "series with L: 0 mOhm or more"},
  };
  // For im=1:10:3 the refused value is 1 + 9 * 1 / 2 = 5.5, which the user never typed; the
  // message therefore names it.
  for (const auto& [text, message] : cases) EXPECT_EQ(Refusal(text), message);
}

TEST(ScanGrid, TheFirstAxisVariesSlowest) {
  ScanGrid grid;
  std::string error;
  ASSERT_TRUE(ScanGrid::Make({Axis("P=1,2"), Axis("U=10,20,30"), Axis("t0=0,0.5")}, &grid, &error))
      << error;
  ASSERT_EQ(grid.size(), 12u);
  std::vector<std::vector<double>> points;
  for (uint64_t i = 0; i < grid.size(); ++i) {
    // One place for each axis, since ValuesAt writes as many values as the grid has axes.
    double v[3];
    grid.ValuesAt(i, v);
    points.push_back({v[0], v[1], v[2]});
  }
  // The expected order comes from real nested loops, independent of the index arithmetic: index 7,
  // for one, is P=2, U=10, t0=0.5.
  std::vector<std::vector<double>> nested;
  for (double p : {1, 2})
    for (double u : {10, 20, 30})
      for (double t : {0.0, 0.5}) nested.push_back({p, u, t});
  EXPECT_EQ(points, nested);
}

TEST(ScanGrid, GridsItRefuses) {
  ScanGrid grid;
  std::string error;
  EXPECT_FALSE(ScanGrid::Make({}, &grid, &error));
  EXPECT_EQ(error, "a scan varies one to three parameters (--vary NAME=VALUES)");
  // Four different parameters, so that their number is the sole reason to refuse.
  EXPECT_FALSE(ScanGrid::Make({Axis("P=1"), Axis("U=1"), Axis("L=1"), Axis("C=1")}, &grid, &error));
  EXPECT_EQ(error, "a scan varies one to three parameters (--vary NAME=VALUES)");
  // The values differ, yet the grid is refused: what counts is that both axes point to one item.
  EXPECT_FALSE(ScanGrid::Make({Axis("P=1"), Axis("P=2")}, &grid, &error));
  EXPECT_EQ(error, "--vary P is given twice");
  EXPECT_FALSE(ScanGrid::Make({Axis("ksi1=0.5"), Axis("ksi2=0.1")}, &grid, &error));
  EXPECT_EQ(error, "vary ksi1 or ksi2, not both: setting one sets the other to one minus it");
}

TEST(ScanGrid, ShardsTakeEverySetupOnceInterleaved) {
  ScanGrid grid;
  std::string error;
  ASSERT_TRUE(ScanGrid::Make({Axis("P=1:10:10"), Axis("U=1:3:3")}, &grid, &error));
  // The grid has 30 setups. 4 and 7 parts divide it unevenly, 30 parts get one setup each, and 31
  // and 45 leave some shards empty.
  for (uint64_t parts : {1, 2, 3, 4, 7, 30, 31, 45}) {
    // A multiset keeps repeats, so the counts below reveal a setup held by two shards as well as
    // one held by none.
    std::multiset<uint64_t> seen;
    for (uint64_t part = 1; part <= parts; ++part) {
      const ScanShard shard{part, parts};
      uint64_t previous = 0;
      for (uint64_t p = 0; p < grid.ShardSize(shard); ++p) {
        const uint64_t index = ScanGrid::ShardIndex(shard, p);
        ASSERT_LT(index, grid.size());
        // The remainder alone tells which shard an index belongs to.
        EXPECT_EQ(index % parts, part - 1);
        if (p > 0) {
          EXPECT_EQ(index, previous + parts);
        }
        previous = index;
        seen.insert(index);
      }
    }
    EXPECT_EQ(seen.size(), grid.size()) << parts << " parts";
    for (uint64_t i = 0; i < grid.size(); ++i) EXPECT_EQ(seen.count(i), 1u) << i;
  }
}

TEST(ScanGrid, ShardsAreKOfN) {
  ScanShard shard;
  std::string error;
  ASSERT_TRUE(ParseScanShard("2/4", &shard, &error));
  EXPECT_EQ(shard.part, 2u);
  EXPECT_EQ(shard.parts, 4u);
  // Among them are a part of zero, a part above N, a missing slash, an empty side, a sign and
  // trailing text. One message serves them all.
  for (const char* text : {"0/4", "5/4", "4", "/4", "2/", "a/b", "1/0", "-1/4", "2/4x"}) {
    EXPECT_FALSE(ParseScanShard(text, &shard, &error)) << text;
    EXPECT_EQ(error,
              std::string("--shard ") + text + ": give K/N with 1 <= K <= N, for example 2/4");
  }
}

}  // namespace

}  // namespace micropinch
