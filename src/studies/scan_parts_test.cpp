/*
 * Runs one small scan whole and as three shard files, then checks that reading, checking and
 * merging the files gives back the whole scan byte for byte, or refuses with an exact message. The
 * fixture makes the files with the real runner, and the tests then cut, edit, swap or remove them
 * on disk. CheckScanParts has to run before WriteMergedScan on the same vector, since it fills in
 * the contents that the merge compares the files with. Messages are compared as full strings, so a
 * change of wording in the checks shows up here.
 */
#include "studies/scan_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/example_setups.h"
#include "studies/scan_runner.h"
#include "support/memory_byte_sink.h"
#include "support/scan_grid_of.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// A grid of 10 setups run whole and in three shards, each shard a file of its own.
class ScanPartsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may overwrite or delete the part
  // files without harm to the next one. The whole scan and the shards come from the same Run,
  // which makes `whole` the result of a real single run for the merge to match.
  ScanPartsTest() : grid(GridOf({"U=15:25:5", "P=5,10"})), base(IronVacuumSparkSetup()) {
    whole = Run({});
    for (uint64_t k = 1; k <= 3; ++k) {
      const ScanPart part = Part(dir.File("part-" + std::to_string(k) + ".csv"), {k, 3});
      WriteWholeFile(part.path, Run(part.id.shard));
      parts.push_back(part);
    }
  }
  // Base setup, grid and the last argument are the same for all shards, so identities made here
  // differ only by shard and count as one scan.
  ScanIdentity Id(ScanShard shard) const { return IdentifyScan(base, grid, shard, "1.0"); }
  ScanPart Part(std::string path, ScanShard shard) const {
    ScanPart part;
    part.path = std::move(path);
    part.id = Id(shard);
    return part;
  }
  // The header is put in by hand because RunScanLines writes only setup lines. The plan has 2 jobs
  // and leaves the window at 0, which becomes max(64, 16 * 2) = 64, more than the 10 setups; the
  // bytes must not depend on which thread finishes first.
  std::string Run(ScanShard shard) const {
    MemoryByteSink out;
    out.Open(nullptr);
    out.bytes = Id(shard).header;
    RunScanLines({base, grid, shard, 2}, out, {});
    return out.bytes;
  }
  // Takes the parts by value, since CheckScanParts fills their contents: the fixture's own parts
  // stay unchecked between calls. An empty string means that the parts were accepted.
  std::string Problem(std::vector<ScanPart> these) const {
    std::string problem;
    return CheckScanParts(these, &problem) ? "" : problem;
  }

  TempDirectory dir{"scan-parts"};
  ScanGrid grid;
  PinchParameters base;
  std::string whole;
  std::vector<ScanPart> parts;  // shards 1/3 (setups 0, 3, 6, 9), 2/3, 3/3
};

TEST_F(ScanPartsTest, MergedPartsAreTheWholeScanInAnyOrder) {
  for (const std::vector<size_t>& order :
       std::vector<std::vector<size_t>>{{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}) {
    std::vector<ScanPart> given;
    for (size_t i : order) given.push_back(parts[i]);
    std::string error;
    ASSERT_TRUE(CheckScanParts(given, &error)) << error;
    MemoryByteSink out;
    out.Open(nullptr);
    ASSERT_TRUE(WriteMergedScan(given, out, &error)) << error;
    EXPECT_EQ(out.bytes, whole);
  }
  // The whole scan is a part of itself, shard 1/1; shards of another count mix too.
  const ScanPart all = Part(dir.File("all.csv"), {});
  WriteWholeFile(all.path, whole);
  EXPECT_EQ(Problem({all}), "");
  // Shard k/n holds index (k - 1) + position * n, so 2/2 starts at 1 and steps by 2.
  const ScanPart half = Part(dir.File("half.csv"), {2, 2});  // setups 1, 3, 5, 7, 9
  WriteWholeFile(half.path, Run(half.id.shard));
  const ScanPart evenOnes = Part(dir.File("even.csv"), {1, 2});
  WriteWholeFile(evenOnes.path, Run(evenOnes.id.shard));
  EXPECT_EQ(Problem({half, evenOnes}), "");
}

TEST_F(ScanPartsTest, PartsThatDoNotMakeTheScanAreNamedWithTheIndex) {
  const std::string p1 = parts[0].path, p2 = parts[1].path, p3 = parts[2].path;
  // Shards 1/3 and 3/3 hold 0, 3, 6, 9 and 2, 5, 8. The first gap is 1, and 1 % 3 + 1 = 2 gives
  // the shard to name.
  EXPECT_EQ(Problem({parts[0], parts[2]}),
            "index 1 is missing: no part holds it (it belongs to shard 2/3)");
  EXPECT_EQ(Problem({parts[0], parts[1], parts[2], parts[1]}), p2 + ": index 1 is also in " + p2);
  const ScanPart half = Part(dir.File("half.csv"), {2, 2});  // 1, 3, 5, 7, 9: 3 and 9 twice
  WriteWholeFile(half.path, Run(half.id.shard));
  // Index 4 is in no part here either, but the clash at 3 comes first in index order and is the
  // one reported.
  EXPECT_EQ(Problem({parts[0], half, parts[2]}), half.path + ": index 3 is also in " + p1);

  // Another scan's part, by its record.
  ScanPart other = parts[1];
  // Only the identity changes; the file on disk is still the good shard 2/3, so the refusal comes
  // from the record.
  other.id = IdentifyScan(base, GridOf({"U=15:25:5", "P=5,11"}), {2, 3}, "1.0");
  EXPECT_EQ(Problem({parts[0], other, parts[2]}),
            p2 + " is from another scan than " + p1 + ": another grid or base setup");

  // A part cut short: after its header, after a whole line, in a line.
  const std::string bytes = ReadWholeFile(p2);
  // `header` is the offset of the first setup line (index 1) and `second` that of the next (index
  // 4). Each case below is built from `bytes`, not from the file the case before it left.
  const size_t header = bytes.find('\n') + 1, second = bytes.find('\n', header) + 1;
  WriteWholeFile(p2, bytes.substr(0, header));
  EXPECT_EQ(Problem(parts), "index 1 is missing: " + p2 + " ends after 0 of its 3 setups");
  WriteWholeFile(p2, bytes.substr(0, second));
  EXPECT_EQ(Problem(parts), "index 4 is missing: " + p2 + " ends after 1 of its 3 setups");
  WriteWholeFile(p2, bytes.substr(0, second + 5));
  EXPECT_EQ(Problem(parts), p2 + ": the line after index 1 is not whole");
  WriteWholeFile(p2, bytes.substr(0, header + 1));
  EXPECT_EQ(Problem(parts), p2 + ": the line after the header is not whole");
  WriteWholeFile(p2, bytes.substr(0, 10));
  EXPECT_EQ(Problem(parts), p2 + ": the header is not whole");

  // Lines that are not the shard's.
  std::string swapped = bytes;
  // 7 does belong to this shard, at position 2, so the line is refused for its place and not for a
  // foreign index.
  swapped.replace(header, 1, "7");  // index 1 becomes 7
  WriteWholeFile(p2, swapped);
  EXPECT_EQ(Problem(parts), p2 + " line 2 holds index 7; the scan writes index 1 there");
  WriteWholeFile(p2, bytes + "10,garbage\n");
  EXPECT_EQ(Problem(parts), p2 + " line 5: the scan has only 3 setups there");
  WriteWholeFile(p2, bytes.substr(0, header) + "x" + bytes.substr(header));
  EXPECT_EQ(Problem(parts),
            p2 + " line 2 does not start with an index; the scan writes index 1 there");
  // The search from offset 6 starts just past "index," and finds the comma that ends the second
  // column's name, so that name alone is replaced.
  WriteWholeFile(p2, "index,L_nH" + bytes.substr(bytes.find(',', 6)));
  EXPECT_EQ(Problem(parts), p2 + " holds the lines of another scan: its header is not this scan's");
  std::filesystem::remove(p2);
  EXPECT_EQ(Problem(parts), "cannot read " + p2 + ": No such file or directory");
}

TEST_F(ScanPartsTest, AFileCutAnywhereKeepsItsWholeLines) {
  const ScanPart& part = parts[1];  // setups 1, 4, 7
  const std::string bytes = ReadWholeFile(part.path);
  const size_t header = bytes.find('\n') + 1;
  // Tries every length from the empty file to the full one. ReadScanFile must accept them all: a
  // torn end is no problem for it, whereas CheckScanParts refuses such a part.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    WriteWholeFile(part.path, bytes.substr(0, cut));
    ScanFileContents contents;
    std::string problem;
    ASSERT_TRUE(ReadScanFile(part.path, part.id, &contents, &problem)) << cut << ": " << problem;
    // Finds the last line feed among the first `cut` bytes, whose last offset is cut - 1; at 0
    // that subtraction would wrap round. With cut == header it finds the header's own line feed,
    // so `kept` equals `header` and the line count below is 1 - 1 = 0.
    const size_t lastEnd = bytes.rfind('\n', cut == 0 ? 0 : cut - 1);
    const uint64_t kept = cut < header ? 0 : lastEnd + 1;
    EXPECT_EQ(contents.headerWhole, cut >= header) << cut;
    EXPECT_EQ(contents.wholeBytes, kept) << cut;
    EXPECT_EQ(contents.fileBytes, cut);
    const std::string keptBytes = bytes.substr(0, kept);
    EXPECT_EQ(contents.lines,
              cut < header ? 0 : std::count(keptBytes.begin(), keptBytes.end(), '\n') - 1)
        << cut;
  }
}

// A whole line that is not as the scan writes it is refused wherever it stands, named
// by its file and line; a torn last line is not (ReadScanFile keeps the lines before it).
TEST_F(ScanPartsTest, ALineNotAsTheScanWritesItIsNamedByFileAndLine) {
  const std::string p2 = parts[1].path;  // setups 1, 4, 7: line 3 holds index 4
  const std::string bytes = ReadWholeFile(p2);
  const size_t start = bytes.find('\n', bytes.find('\n') + 1) + 1;
  const size_t end = bytes.find('\n', start);
  const std::string line = bytes.substr(start, end - start);
  ASSERT_TRUE(line.starts_with("4,")) << line;
  const std::string where = p2 + " line 3 ";
  struct Case {
    std::string line, problem;
  };
  // Each case keeps 4 as the index value, the right one for this place, so that the form of the
  // line is what gets refused. "4," counts as 2 fields because the empty text after the comma is a
  // field too.
  const Case cases[] = {
      {line.substr(0, line.rfind(',')), "has 17 fields; the scan writes 18"},
      {"4,", "has 2 fields; the scan writes 18"},
      {line + "\r", "ends in a carriage return; the scan ends its lines with a line feed alone"},
      {"0" + line, "has index \"04\"; the scan writes a whole number without leading zeros there"},
  };
  for (const Case& c : cases) {
    // The tail from `end` begins with the old line feed, so the altered line is whole and cannot
    // pass for a torn one.
    WriteWholeFile(p2, bytes.substr(0, start) + c.line + bytes.substr(end));
    ScanFileContents contents;
    std::string problem;
    EXPECT_FALSE(ReadScanFile(p2, parts[1].id, &contents, &problem)) << c.line;
    EXPECT_EQ(problem, where + c.problem);
    EXPECT_EQ(Problem(parts), where + c.problem);
  }
}

// A part whose record seals it must be the file sealed; a part changed after it was
// checked is not merged.
TEST_F(ScanPartsTest, ASealedPartIsTheFileItsRecordSeals) {
  const std::string bytes = ReadWholeFile(parts[1].path);
  FileChecksum sum;
  sum.Bytes(bytes);
  std::vector<ScanPart> sealed = parts;
  sealed[1].seal = ScanFileSeal{bytes.size(), sum.Hex()};
  EXPECT_EQ(Problem(sealed), "");
  sealed[1].seal->checksum = "0123456789abcdef";
  EXPECT_EQ(Problem(sealed), parts[1].path +
                                 " is not the file its record describes: the record is of a "
                                 "finished scan of " +
                                 std::to_string(bytes.size()) +
                                 " bytes, checksum 0123456789abcdef; the file has " +
                                 std::to_string(bytes.size()) + " bytes, checksum " + sum.Hex());
  // With the sizes already different, the message stops at the file's size and gives no checksum
  // for it, unlike the case above where only the checksum differs.
  sealed[1].seal = ScanFileSeal{bytes.size() + 1, sum.Hex()};
  EXPECT_EQ(Problem(sealed), parts[1].path +
                                 " is not the file its record describes: the record is of a "
                                 "finished scan of " +
                                 std::to_string(bytes.size() + 1) + " bytes, checksum " +
                                 sum.Hex() + "; the file has " + std::to_string(bytes.size()) +
                                 " bytes");

  std::vector<ScanPart> checked = parts;
  std::string error;
  ASSERT_TRUE(CheckScanParts(checked, &error)) << error;
  std::string changed = bytes;
  // The last byte is the line feed, so size - 2 is the last character of the last line. Swapping
  // it for another digit keeps the size, which leaves only the content to tell the change.
  changed[changed.size() - 2] = changed[changed.size() - 2] == '1' ? '2' : '1';
  WriteWholeFile(parts[1].path, changed);
  MemoryByteSink out;
  out.Open(nullptr);
  EXPECT_FALSE(WriteMergedScan(checked, out, &error));
  EXPECT_EQ(error, "cannot read " + parts[1].path + ": it changed while it was merged");
  // `checked` still holds what was found in the original file. Here its whole lines are intact and
  // only a torn line follows them, yet the merge must still refuse.
  WriteWholeFile(parts[1].path, bytes + "10,");
  EXPECT_FALSE(WriteMergedScan(checked, out, &error));
  EXPECT_EQ(error, "cannot read " + parts[1].path + ": it changed while it was merged");
}

}  // namespace

}  // namespace micropinch
