/*
 * Checks the record order, the exact bytes and the failure behaviour of the scale-values file
 * through real files in a temporary directory. Most cases start from Numbered, whose limits carry
 * their own record number, so that a swapped pair shows up as a wrong value. Comparisons go by
 * bits where ordinary equality would hide a difference or reject an equal NaN.
 */
#include "plots/scale_values_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "params/record_codec.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// Ranges whose 28 limits are all different: limit k of the file's order holds 1000 + k,
// so a record out of place shows.
PlotRanges Numbered() {
  // k advances in file order: time upper is 1001 and time lower 1002, while from Te on the lower
  // limit comes first, so Te lower is 1007. The pairs array must therefore follow the order of the
  // records, not that of the struct.
  PlotRanges r;
  RangePair* pairs[] = {&r.time,  &r.timedif, &r.Radius, &r.Te,   &r.Ne, &r.Ni,   &r.Cur,
                        &r.Qloss, &r.Qin,     &r.Qtot,   &r.nedt, &r.Ca, &r.beta, &r.tau};
  int k = 1;
  for (int i = 0; i < 14; ++i) {
    const bool upperFirst = i < 3;
    (upperFirst ? pairs[i]->upper : pairs[i]->lower) = 1000 + k++;
    (upperFirst ? pairs[i]->lower : pairs[i]->upper) = 1000 + k++;
  }
  return r;
}

// Record numbers count from 1, so record 19 starts at byte 144.
double RecordAt(const std::string& bytes, int record) {
  Record r{};
  std::memcpy(r.data(), bytes.data() + 8 * (record - 1), 8);
  return DecodeDouble(r);
}

// With == the values -0.0 and 0.0 would pass as equal and a NaN would differ from itself; the bit
// patterns settle both.
bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

TEST(ScaleValuesFile, RecordsInTheFilesOrderLittleEndian) {
  TempDirectory dir;
  std::string reason;
  ASSERT_TRUE(StoreScaleValues(dir.File("limits"), Numbered(), &reason)) << reason;
  const std::string bytes = ReadWholeFile(dir.File("limits"));
  ASSERT_EQ(bytes.size(), 224u);
  for (int k = 1; k <= 28; ++k) EXPECT_EQ(RecordAt(bytes, k), 1000 + k) << "record " << k;
  // Record 19 is Qtot's lower limit: Qloss and Qin come before it.
  EXPECT_EQ(Numbered().Qtot.lower, 1019);
  // 1001 is 0x408F480000000000: the low byte first.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 0x8F);
  EXPECT_EQ(static_cast<unsigned char>(bytes[7]), 0x40);
}

TEST(ScaleValuesFile, StoreAndLoadGiveBackEveryValueBitForBit) {
  TempDirectory dir;
  PlotRanges stored = Numbered();
  // These are values that a detour through text or arithmetic could easily alter: a signed zero,
  // the smallest subnormal, the largest finite number, an infinity and a NaN with payload bits.
  stored.time.upper = -0.0;
  stored.Ne.lower = std::numeric_limits<double>::denorm_min();
  stored.Ne.upper = std::numeric_limits<double>::max();
  stored.Cur.lower = -std::numeric_limits<double>::infinity();
  stored.tau.upper = std::bit_cast<double>(0x7FF8000000001234ULL);  // a NaN with a payload
  std::string reason;
  ASSERT_TRUE(StoreScaleValues(dir.File("s.dat"), stored, &reason)) << reason;
  PlotRanges loaded;
  const ScaleValuesLoad load = LoadScaleValues(dir.File("s.dat"), loaded);
  EXPECT_TRUE(load.opened);
  EXPECT_EQ(load.recordsRead, 28);
  EXPECT_EQ(std::memcmp(&stored, &loaded, sizeof stored), 0);
  EXPECT_TRUE(SameBits(loaded.tau.upper, stored.tau.upper));
  EXPECT_TRUE(std::signbit(loaded.time.upper));
}

TEST(ScaleValuesFile, AStoreOverALongerFileLeavesExactly224Bytes) {
  TempDirectory dir;
  // The old file is longer than 224 bytes, so writing over it in place would leave 776 bytes of x
  // at its end.
  WriteWholeFile(dir.File("old"), std::string(1000, 'x'));
  std::string reason;
  ASSERT_TRUE(StoreScaleValues(dir.File("old"), Numbered(), &reason)) << reason;
  EXPECT_EQ(ReadWholeFile(dir.File("old")).size(), 224u);
  // Nothing is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(entry.path().filename(), "old");
}

TEST(ScaleValuesFile, AStoreThatFailsSaysWhyAndLeavesTheOldFile) {
  TempDirectory dir;
  std::string reason;
  // The directory "missing" was never created, so there is nowhere to put the new file.
  EXPECT_FALSE(StoreScaleValues(dir.File("missing/limits"), Numbered(), &reason));
  EXPECT_EQ(reason, "No such file or directory");
  // A directory already holds the target name; the store must fail and leave it standing.
  std::filesystem::create_directory(dir.File("taken"));
  EXPECT_FALSE(StoreScaleValues(dir.File("taken"), Numbered(), &reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken")));
}

TEST(ScaleValuesFile, AFileCutAtAnyLengthLoadsItsWholeRecords) {
  TempDirectory dir;
  std::string reason;
  ASSERT_TRUE(StoreScaleValues(dir.File("full"), Numbered(), &reason)) << reason;
  const std::string full = ReadWholeFile(dir.File("full"));
  // Lengths 225 to 232 all produce the full file plus 8 extra bytes, because substr stops at 224;
  // these cases check that a tail is ignored.
  for (size_t length = 0; length <= full.size() + 8; ++length) {
    WriteWholeFile(dir.File("cut"),
                   full.substr(0, length) + std::string(length > 224 ? 8 : 0, 'z'));
    PlotRanges ranges;  // all zero
    const ScaleValuesLoad load = LoadScaleValues(dir.File("cut"), ranges);
    // Integer division drops the cut record: length 20 gives 2 whole records, and 232 is first
    // capped to 224, giving 28.
    const int whole = static_cast<int>(std::min<size_t>(length, 224) / 8);
    EXPECT_TRUE(load.opened);
    EXPECT_EQ(load.recordsRead, whole) << length;
    PlotRanges expected;
    // The first `whole` limits of the file's order are set, the rest keep zero.
    std::string stored = full.substr(0, 8 * static_cast<size_t>(whole)) +
                         std::string(224 - 8 * static_cast<size_t>(whole), '\0');
    // Eight zero bytes decode to 0.0, so the padded file loads as the wanted prefix followed by
    // untouched zero limits.
    WriteWholeFile(dir.File("expected"), stored);
    ASSERT_EQ(LoadScaleValues(dir.File("expected"), expected).recordsRead, 28);
    EXPECT_EQ(std::memcmp(&ranges, &expected, sizeof ranges), 0) << length;
  }
}

TEST(ScaleValuesFile, AMissingFileChangesNothing) {
  TempDirectory dir;
  // Starts from nonzero limits, so that a load that cleared them would be noticed.
  PlotRanges ranges = Numbered();
  const ScaleValuesLoad load = LoadScaleValues(dir.File("nothing"), ranges);
  EXPECT_FALSE(load.opened);
  EXPECT_EQ(load.recordsRead, 0);
  EXPECT_EQ(load.reason, "No such file or directory");
  const PlotRanges numbered = Numbered();
  EXPECT_EQ(std::memcmp(&ranges, &numbered, sizeof ranges), 0);
}

}  // namespace

}  // namespace micropinch
