#include "plots/range_dialogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "plots/scale_values_file.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

PlotRanges Example() {
  PlotRanges r;
  r.time = {0.001, 1.23456789012345678};
  r.timedif = {1e-3, 1.2};
  r.Radius = {0.0015, 1.0};
  r.Te = {1.0, 1234.5};
  r.Ne = {5.5e16, 1.25e19};
  r.Ni = {3e17, 3.3e17};
  r.Cur = {2.4e4, 1.7e5};
  r.Qtot = {1e5, 9.96e9};
  r.Qloss = {1e5, 5e9};
  r.Qin = {2e6, 9.96e9};
  r.nedt = {1e10, 3.3e12};
  r.Ca = {0.01, 0.5};
  r.beta = {0.3, 2};
  r.tau = {0.02, 21};
  return r;
}

// The listing of Example(), line for line.
const std::vector<std::string> kPairLines = {
    "Max- timedif :  1.2E+0000    Min- timedif :  1.0E-0003",
    "Max- Radius  :  1.0E+0000    Min- Radius  :  1.5E-0003",
    "Min- Te      :  1.0E+0000    Max- Te      :  1.2E+0003",
    "Min- Ne      :  5.5E+0016    Max- Ne      :  1.3E+0019",
    "Min- Ni      :  3.0E+0017    Max- Ni      :  3.3E+0017",
    "Min- Cur     :  2.4E+0004    Max- Cur     :  1.7E+0005",
    "Min- Qtot    :  1.0E+0005    Max- Qtot    :  1.0E+0010",
    "Min- Qloss   :  1.0E+0005    Max- Qloss   :  5.0E+0009",
    "Min- Qmin    :  2.0E+0006    Max- Qin     :  1.0E+0010",
    "Min- nedt    :  1.0E+0010    Max- nedt    :  3.3E+0012",
    "Min- Ca      :  1.0E-0002    Max- Ca      :  5.0E-0001",
    "Min- beta    :  3.0E-0001    Max- beta    :  2.0E+0000",
    "Min- tau     :  2.0E-0002    Max- tau     :  2.1E+0001",
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct DialogueRig {
  ScriptedConsole c;
  TextStream out{&c.console};
  PlotRanges ranges = Example();
  std::vector<std::string> Run() {
    RunRangeDialogue(c.console, out, ranges);
    EXPECT_EQ(c.keys.remaining(), 0u) << "keys left over";
    return Lines(c.sink.transcript);
  }
};

TEST(RangeDialogue, AnyKeyButYGoesStraightToThePictures) {
  for (const char* key : {"n", "x", "\n"}) {
    DialogueRig d;
    d.c.keys.Type(key);
    EXPECT_EQ(d.Run(), (std::vector<std::string>{
                           "", "Want to see Min and Max Values for Pictures (Y/N) ? "}));
  }
  DialogueRig d;
  d.c.keys.Extended(72);  // a key without a character code is no "Y"; its scan code waits
  RunRangeDialogue(d.c.console, d.out, d.ranges);
  EXPECT_EQ(d.c.console.GetKey(), 72);
}

TEST(RangeDialogue, ListingThenYThenNToEverythingAsksToChangeAgain) {
  DialogueRig d;
  // See: y; store: n; change: y; read: n; thirteen pairs: n; store: n; change: N.
  d.c.keys.Type(
      "yny"
      "n"
      "nnnnnnnnnnnnn"
      "n"
      "N");
  std::vector<std::string> expected = {
      "",
      "Want to see Min and Max Values for Pictures (Y/N) ? ",
      "Max- time :  1.23456789012346E+0000    Min- time :  1.00000000000000E-0003",
      "Next is used for plotting",
      kPairLines[0],
      kPairLines[1],
      "",
  };
  for (size_t i = 2; i < kPairLines.size(); ++i) expected.push_back(kPairLines[i]);
  expected.push_back("Want to store (Y/N)");
  expected.push_back("");
  expected.push_back("Want to change values (Y/N) ? : ");
  expected.push_back("Want to read fromm file (Y/N)");
  for (const std::string& line : kPairLines) {
    expected.push_back(line);
    expected.push_back("Want to change (Y) ? : ");
  }
  expected.push_back("Want to store (Y/N)");
  expected.push_back("");
  expected.push_back("Want to change values (Y/N) ? : ");
  EXPECT_EQ(d.Run(), expected);
}

TEST(RangeDialogue, ChangedPairsTakeTheValueShownFirstThenTheSecond) {
  // Listing: y, store: n; change: y, read: n; timedif: y (the value shown first is its
  // upper limit); Radius: n; Te: y (the first is its lower limit, typed after an empty
  // line, the rest of its line dropped); the other ten: n; store: n; change: n.
  DialogueRig f;
  f.c.keys.Type("yn").Type("yn").Type("y").Type("3.5\n0.002\n").Type("n").Type("y");
  f.c.keys.Type("\n2 junk\n5000\n").Type("nnnnnnnnnn").Type("n").Type("n");
  const std::vector<std::string> lines = f.Run();
  EXPECT_EQ(f.ranges.timedif.upper, 3.5);
  EXPECT_EQ(f.ranges.timedif.lower, 0.002);
  EXPECT_EQ(f.ranges.Radius.upper, 1.0);
  EXPECT_EQ(f.ranges.Te.lower, 2);
  EXPECT_EQ(f.ranges.Te.upper, 5000);
  // The echo of the typed lines sits after the question.
  const auto at = std::find(lines.begin(), lines.end(), "3.5");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at - 1), "Want to change (Y) ? : ");
}

TEST(RangeDialogue, ALimitThatIsNoNumberOrNotAboveZeroKeepsItsValue) {
  DialogueRig d;
  d.c.keys
      .Type(
          "yn"
          "yn")
      .Type("y")
      .Type("abc\n-1\n")
      .Type("nnnnnnnnnnnn")
      .Type("n")
      .Type("n");
  const std::vector<std::string> lines = d.Run();
  EXPECT_EQ(d.ranges.timedif.upper, 1.2);
  EXPECT_EQ(d.ranges.timedif.lower, 1e-3);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "\"abc\" is not a number; Max- timedif keeps its value."),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "A logarithmic axis needs a limit above zero; Min- timedif keeps its value."),
            lines.end());
}

TEST(RangeDialogue, StoreThenReloadGivesTheSameLimitsAndTheListingShowsThem) {
  TempDirectory dir;
  const std::string file = dir.File("limits.sv");
  // Store from the listing, then change timedif, then reload the stored file in the
  // next pass: the reloaded values are listed and kept, the time pair included.
  DialogueRig d;
  d.c.keys.Type("yy").Type(file + "\n");
  d.c.keys.Type("yn").Type("y").Type("7\n0.5\n").Type("nnnnnnnnnnnn").Type("n");
  d.c.keys.Type("yy").Type(file + "\n").Type("nnnnnnnnnnnnn").Type("y").Type(file + "\n");
  d.c.keys.Type("n");
  const std::vector<std::string> lines = d.Run();
  const PlotRanges example = Example();
  EXPECT_EQ(std::memcmp(&d.ranges, &example, sizeof example), 0);
  const std::string bytes = ReadWholeFile(file);
  ASSERT_EQ(bytes.size(), 224u);
  // The file of the last store holds exactly the limits in memory.
  TempDirectory other;
  std::string reason;
  ASSERT_TRUE(StoreScaleValues(other.File("same"), example, &reason)) << reason;
  EXPECT_EQ(ReadWholeFile(other.File("same")), bytes);
  // After the reload the pair lines show the stored timedif again.
  const auto reload = std::find(lines.rbegin(), lines.rend(), "Want to read fromm file (Y/N)");
  ASSERT_NE(reload, lines.rend());
  const auto firstPairAfter =
      std::find(lines.begin() + (lines.rend() - reload), lines.end(), kPairLines[0]);
  EXPECT_NE(firstPairAfter, lines.end());
}

TEST(RangeDialogue, FailedStoresAndLoadsAreToldAndTheDialogueGoesOn) {
  TempDirectory dir;
  const std::string missing = dir.File("no/such/folder/limits");
  const std::string shortFile = dir.File("short");
  WriteWholeFile(shortFile, std::string(8 * 5 + 3, '\0'));  // five records and a piece
  DialogueRig d;
  d.c.keys.Type("yy").Type(missing + "\n");
  d.c.keys.Type("yy").Type(dir.File("absent") + "\n").Type("nnnnnnnnnnnnn").Type("n");
  d.c.keys.Type("yy").Type(shortFile + "\n").Type("nnnnnnnnnnnnn").Type("n").Type("n");
  const std::vector<std::string> lines = d.Run();
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(
      has("Cannot store the scale values in \"" + missing + "\": No such file or directory."));
  EXPECT_TRUE(has("Cannot read the scale values from \"" + dir.File("absent") +
                  "\": No such file or directory."));
  EXPECT_TRUE(has("\"" + shortFile + "\" holds 5 of the 28 scale values; the others keep theirs."));
  // The five records were zeros: time, timedif and the Radius upper limit are now 0.
  EXPECT_EQ(d.ranges.time.upper, 0);
  EXPECT_EQ(d.ranges.Radius.upper, 0);
  EXPECT_EQ(d.ranges.Radius.lower, 0.0015);
}

}  // namespace

}  // namespace micropinch
