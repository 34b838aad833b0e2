/*
 * Checks the defaults file from both sides, with each fixture test working in a temporary
 * directory of its own. Load tests write their records straight through the codec rather than with
 * SaveDefaults, so a mistake in the save order cannot hide the same mistake in the load. Save
 * tests look at the raw bytes or load them back, and the failure tests check what is reported and
 * what stays on disk. The last two tests cover the rounding helper and the codec alone.
 */
#include "params/defaults_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "params/record_codec.h"
#include "support/file_size_limit.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

namespace fs = std::filesystem;

// A defaults file in a fresh directory of its own.
class DefaultsFileTest : public testing::Test {
 protected:
  // The stream closes when the function returns, so the bytes are in the file before a test loads
  // it. `extra` goes after the last record, for files longer than the layout.
  void WriteRecords(const std::vector<double>& values, std::string extra = "") {
    std::ofstream out(path_, std::ios::binary);
    for (double v : values) {
      Record r = EncodeDouble(v);
      out.write(reinterpret_cast<const char*>(r.data()), r.size());
    }
    out << extra;
  }
  std::string FileBytes() const { return ReadWholeFile(path_); }
  // `record` counts from 1 as in the layout table, so record 27 is read from byte 208. The caller
  // must pass enough bytes, as nothing is checked here.
  double RecordAt(const std::string& bytes, int record) const {
    Record r;
    std::copy_n(bytes.begin() + 8 * (record - 1), 8, r.begin());
    return DecodeDouble(r);
  }
  // Records 1..n holding 1, 2, 3, ...: every field shows which record it came from.
  static std::vector<double> Numbered(int n) {
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
  }

  // Must stay ahead of dir_ and path_: members are initialized in the order they are declared, and
  // both take their values from temp_.
  TempDirectory temp_{"defaults"};
  fs::path dir_ = temp_.path;
  std::string path_ = temp_.File(kDefaultsFileName);
};

// Since every record holds its own number, two swapped table entries show up as two wrong values,
// and the failure names the record that was read instead.
TEST_F(DefaultsFileTest, RecordOrderIsNotTheMenuOrder) {
  WriteRecords(Numbered(27));
  PinchParameters p;
  DefaultsLoad load = LoadDefaults(path_, p);
  EXPECT_TRUE(load.opened);
  EXPECT_EQ(load.recordsRead, 27);
  EXPECT_TRUE(load.warnings.empty());
  EXPECT_EQ(p.Z1nuc, 1);
  EXPECT_EQ(p.Z2nuc, 2);
  EXPECT_EQ(p.A1, 3);
  EXPECT_EQ(p.A2, 4);
  EXPECT_EQ(p.mb1, 5);
  EXPECT_EQ(p.mb2, 6);
  EXPECT_EQ(p.ksi1, 7);
  EXPECT_EQ(p.ksi2, 8);
  EXPECT_EQ(p.ALF, 9);
  EXPECT_EQ(p.C, 10);
  EXPECT_EQ(p.P, 11);
  EXPECT_EQ(p.U, 12);
  EXPECT_EQ(p.im, 13);
  EXPECT_EQ(p.H, 14);
  EXPECT_EQ(p.L, 15);
  EXPECT_EQ(p.R, 16);
  EXPECT_EQ(p.Out, 17);
  EXPECT_EQ(p.Bz, 18);
  EXPECT_EQ(p.reserved19, EncodeDouble(19));
  EXPECT_EQ(p.reserved20, EncodeDouble(20));
  EXPECT_EQ(p.T1low, 21);
  EXPECT_EQ(p.T1up, 22);
  EXPECT_EQ(p.T2low, 23);
  EXPECT_EQ(p.T2up, 24);
  EXPECT_EQ(p.Rdist, 25);
  EXPECT_EQ(p.t0, 26);
  EXPECT_EQ(p.Rs, 27);
}

TEST_F(DefaultsFileTest, TwentySixRecordsLeaveRsAtZero) {
  WriteRecords(Numbered(26));
  PinchParameters p;
  // A non-zero start value shows that the load clears Rs itself, rather than just leaving a zero
  // alone.
  p.Rs = 0.5;
  DefaultsLoad load = LoadDefaults(path_, p);
  EXPECT_EQ(load.recordsRead, 26);
  EXPECT_EQ(p.t0, 26);
  EXPECT_EQ(p.Rs, 0.0);
}

TEST_F(DefaultsFileTest, Record27LoadsRs) {
  std::vector<double> v = Numbered(26);
  v.push_back(0.25);
  WriteRecords(v);
  PinchParameters p;
  LoadDefaults(path_, p);
  EXPECT_EQ(p.Rs, 0.25);
}

// The text adds 39 bytes to the 216, so lengths 0 to 255 are tried. A length of 215 gives 26
// records and Rs 0, 216 gives 27, and 255 / 8 = 31 is capped at 27.
TEST_F(DefaultsFileTest, EveryLengthOfACutFileLoadsTheWholeRecordsPresent) {
  WriteRecords(Numbered(27), "bytes after the last record are ignored");
  std::string whole = FileBytes();
  for (size_t length = 0; length <= whole.size(); ++length) {
    {
      // The inner block closes the stream before the load; otherwise the bytes could still sit in
      // its buffer.
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(whole.data(), static_cast<std::streamsize>(length));
    }
    PinchParameters p;
    p.Rs = 9;
    DefaultsLoad load = LoadDefaults(path_, p);
    int records = static_cast<int>(std::min<size_t>(length / 8, 27));
    // An assertion that stops the test, so one wrong length does not repeat its failures for all
    // the longer ones.
    ASSERT_EQ(load.recordsRead, records) << length;
    EXPECT_EQ(p.Z1nuc, records >= 1 ? 1 : 0) << length;
    EXPECT_EQ(p.R, records >= 16 ? 16 : 0) << length;
    EXPECT_EQ(p.t0, records >= 26 ? 26 : 0) << length;
    EXPECT_EQ(p.Rs, records == 27 ? 27 : 0) << length;
  }
}

// The fixture creates the directory but no file, so the path does not exist unless a test writes
// it.
TEST_F(DefaultsFileTest, MissingFileLoadsNothing) {
  PinchParameters p;
  DefaultsLoad load = LoadDefaults(path_, p);
  EXPECT_FALSE(load.opened);
  EXPECT_EQ(p.Z1nuc, 0);
  EXPECT_EQ(p.im, 0);
  EXPECT_EQ(p.Rs, 0);
}

TEST_F(DefaultsFileTest, IntegerRecordsRoundToNearestTiesToEven) {
  struct Case {
    double stored;
    int16_t loaded;
  };
  const Case cases[] = {{2.5, 2}, {3.5, 4},  {2.7, 3},         {-2.5, -2},        {0.5, 0},
                        {1.5, 2}, {-0.4, 0}, {32767.4, 32767}, {-32768.0, -32768}};
  for (const Case& c : cases) {
    std::vector<double> v = Numbered(27);
    // The vector counts from 0 and the layout from 1, so index 4 is record 5. All three integer
    // fields set here must round alike.
    v[4] = c.stored;   // mb1
    v[12] = c.stored;  // im
    v[16] = c.stored;  // Out
    WriteRecords(v);
    PinchParameters p;
    LoadDefaults(path_, p);
    EXPECT_EQ(p.mb1, c.loaded) << c.stored;
    EXPECT_EQ(p.im, c.loaded) << c.stored;
    EXPECT_EQ(p.Out, c.loaded) << c.stored;
  }
}

TEST_F(DefaultsFileTest, ValuesThatCannotBeUsedAreZeroedAndNamed) {
  std::vector<double> v = Numbered(27);
  v[5] = 40000;                                      // mb2: beyond 16 bits
  v[12] = -32768.6;                                  // im: rounds below -32768
  v[10] = std::numeric_limits<double>::quiet_NaN();  // P
  v[15] = std::numeric_limits<double>::infinity();   // R
  v[18] = std::numeric_limits<double>::quiet_NaN();  // reserved: carried, not used
  WriteRecords(v);
  PinchParameters p;
  DefaultsLoad load = LoadDefaults(path_, p);
  EXPECT_EQ(p.mb2, 0);
  EXPECT_EQ(p.im, 0);
  EXPECT_EQ(p.P, 0);
  EXPECT_EQ(p.R, 0);
  EXPECT_EQ(p.mb1, 5);
  // Stops the test when the count is wrong, because the lines below index the list. Warnings
  // follow file order, not the order of the assignments above: records 6, 11, 13 and 16, that is
  // mb2, P, im and R.
  ASSERT_EQ(load.warnings.size(), 4u);
  EXPECT_NE(load.warnings[0].find("record 6 (mb2) holds 40000"), std::string::npos)
      << load.warnings[0];
  EXPECT_NE(load.warnings[1].find("(P)"), std::string::npos);
  EXPECT_NE(load.warnings[2].find("(im)"), std::string::npos);
  EXPECT_NE(load.warnings[3].find("(R)"), std::string::npos);
  // Compared as bytes because a NaN is not equal even to itself. The four warnings above also show
  // that this record raised none.
  EXPECT_EQ(p.reserved19, EncodeDouble(std::numeric_limits<double>::quiet_NaN()));
}

// The values are picked to show any loss: a double one bit above 3, a subnormal, a negative zero,
// fractions with no exact binary form, and both ends of the 16-bit range.
TEST_F(DefaultsFileTest, SaveAndLoadRestoreEveryBit) {
  PinchParameters p;
  p.Z1nuc = 1;
  p.Z2nuc = 26;
  p.A1 = 4;
  p.A2 = 55.847;
  p.mb1 = 2;
  p.mb2 = -32768;
  p.ksi1 = 0.1;
  p.ksi2 = 1 - 0.1;
  p.Out = 32767;
  p.P = std::nextafter(3.0, 4.0);
  p.H = 5e-324;  // the smallest subnormal
  p.R = -0.0;
  p.U = 13.5;
  p.L = 110;
  p.C = 30;
  p.ALF = 1e308;
  p.im = 50;
  p.Bz = 1.0 / 3.0;
  p.Rdist = 0.5;
  p.Rs = 0.25;
  p.t0 = 1.5e-6;
  p.T1low = 200;
  p.T1up = 500;
  p.T2low = 1000;
  p.T2up = 3000;
  p.reserved19 = {1, 2, 3, 4, 5, 6, 7, 8};
  p.reserved20 = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};  // a NaN pattern
  std::string error;
  ASSERT_TRUE(SaveDefaults(path_, p, &error)) << error;
  EXPECT_EQ(FileBytes().size(), 216u);

  PinchParameters q;
  LoadDefaults(path_, q);
  // Comparing encodings is stricter than ==, which would take -0.0 and 0.0 as equal and so miss a
  // lost sign in R.
  auto bits = [](double d) { return EncodeDouble(d); };
  EXPECT_EQ(bits(q.Z1nuc), bits(p.Z1nuc));
  EXPECT_EQ(bits(q.A2), bits(p.A2));
  EXPECT_EQ(bits(q.ksi2), bits(p.ksi2));
  EXPECT_EQ(bits(q.P), bits(p.P));
  EXPECT_EQ(bits(q.H), bits(p.H));
  EXPECT_EQ(bits(q.R), bits(p.R));
  EXPECT_EQ(bits(q.ALF), bits(p.ALF));
  EXPECT_EQ(bits(q.Bz), bits(p.Bz));
  EXPECT_EQ(bits(q.t0), bits(p.t0));
  EXPECT_EQ(bits(q.Rs), bits(p.Rs));
  EXPECT_EQ(q.mb1, p.mb1);
  EXPECT_EQ(q.mb2, p.mb2);
  EXPECT_EQ(q.im, p.im);
  EXPECT_EQ(q.Out, p.Out);
  EXPECT_EQ(q.reserved19, p.reserved19);
  EXPECT_EQ(q.reserved20, p.reserved20);

  // And the file written again from the loaded set is the same file.
  std::string first = FileBytes();
  // The second save overwrites the same path, so the first bytes are copied out beforehand.
  // Comparing all 216 bytes also brings in the fields not compared one by one above, such as A1, C
  // and U.
  ASSERT_TRUE(SaveDefaults(path_, q, &error)) << error;
  EXPECT_EQ(FileBytes(), first);
}

TEST_F(DefaultsFileTest, SavedFileHoldsLittleEndianRecordsInFileOrder) {
  PinchParameters p;
  p.t0 = 0.5 * 1e-6;  // as the menu stores 0.5 us
  p.im = 7;
  p.Rs = 0.125;
  std::string error;
  ASSERT_TRUE(SaveDefaults(path_, p, &error)) << error;
  std::string bytes = FileBytes();
  // Has to hold before the fixed offsets below are used, the highest of which is 208 + 7 = 215.
  ASSERT_EQ(bytes.size(), 216u);
  // Exact equality works here because halving a double of this size loses nothing, so 0.5 * 1e-6
  // is the same double as 5e-7.
  EXPECT_EQ(RecordAt(bytes, 26), 5e-7);
  EXPECT_EQ(RecordAt(bytes, 13), 7.0);
  EXPECT_EQ(RecordAt(bytes, 27), 0.125);
  // 0.125 is 3FC0000000000000: the high byte comes last.
  EXPECT_EQ(static_cast<unsigned char>(bytes[208 + 7]), 0x3F);
  EXPECT_EQ(static_cast<unsigned char>(bytes[208 + 6]), 0xC0);
  // Nothing loaded: the reserved records are eight zero bytes each.
  EXPECT_EQ(bytes.substr(144, 16), std::string(16, '\0'));
}

TEST_F(DefaultsFileTest, AFailedSaveSaysWhyAndKeepsTheOldFile) {
  WriteRecords(Numbered(27));
  std::string old = FileBytes();
  PinchParameters p;
  std::string error;
  {
    // The limit lasts only for this block. The old file is written before it begins, and the
    // checks on the file and directory come after it is lifted.
    FileSizeLimit limit(100);  // the 216 bytes cannot be written
    EXPECT_FALSE(SaveDefaults(path_, p, &error));
  }
  EXPECT_EQ(error, "Cannot save the defaults to " + path_ + ": File too large.");
  EXPECT_EQ(FileBytes(), old);
  // Nothing is left beside it.
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path(), fs::path(path_));
}

TEST_F(DefaultsFileTest, SaveIntoAMissingDirectoryFails) {
  PinchParameters p;
  std::string error;
  // The missing folder lies inside the fixture's own directory, so the path cannot exist by
  // chance. Only a non-empty reason is required, not its wording.
  EXPECT_FALSE(SaveDefaults((dir_ / "no such dir" / kDefaultsFileName).string(), p, &error));
  EXPECT_FALSE(error.empty());
}

TEST(NearestInt16, RangeAndTies) {
  int16_t n = 99;
  // Lies below the 16-bit range but rounds back to -32768, so it is accepted: the limit applies to
  // the rounded number.
  EXPECT_TRUE(NearestInt16(-32768.4, &n));
  EXPECT_EQ(n, -32768);
  EXPECT_TRUE(NearestInt16(32767.5, &n) == false);  // rounds to 32768
  EXPECT_FALSE(NearestInt16(std::numeric_limits<double>::quiet_NaN(), &n));
  EXPECT_FALSE(NearestInt16(-std::numeric_limits<double>::infinity(), &n));
  EXPECT_TRUE(NearestInt16(-2.5, &n));
  EXPECT_EQ(n, -2);
}

// NaN is left out because the == check could never pass for it. The sign is compared separately,
// as 0.0 == -0.0 would hide a lost sign.
TEST(RecordCodec, RoundTripsEdgeValues) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.5,
                           5e-324,
                           2.2250738585072014e-308,
                           1.7976931348623157e308,
                           std::numeric_limits<double>::infinity(),
                           0.1,
                           3.141592653589793};
  for (double v : values) {
    Record r = EncodeDouble(v);
    EXPECT_EQ(std::signbit(DecodeDouble(r)), std::signbit(v));
    EXPECT_EQ(DecodeDouble(r), v);
  }
  // Pins the byte order, which the round trips cannot: an encoder and decoder that both reversed
  // the bytes would still pass them.
  EXPECT_EQ(EncodeDouble(1.0), (Record{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

}  // namespace

}  // namespace micropinch
