#include "app/scan_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/example_setups.h"
#include "support/scan_grid_of.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

using Json = nlohmann::ordered_json;

struct ScanRecordTest : testing::Test {
  ScanIdentity Id(ScanShard shard) const { return IdentifyScan(base, grid, shard, "1.0"); }
  std::string Text(ScanShard shard, const std::optional<ScanFileSeal>& seal = {}) const {
    return ScanRecordJson(Id(shard), varies, base, seal);
  }
  // The record in `text`, read from a file; the problem when it is refused.
  std::string Read(const std::string& text, ScanRecord* record) const {
    WriteWholeFile(path, text);
    std::string problem;
    return ReadScanRecord(path, record, &problem) ? "" : problem;
  }

  std::vector<std::string> varies{"U=15:25:5", "P=5,10"};
  ScanGrid grid = GridOf(varies);
  PinchParameters base = IronVacuumSparkSetup();
  TempDirectory dir{"scan-record"};
  std::string path = dir.File("scan.csv.json");
};

// A record reads back as the scan it was written for, with the seal of its file once
// that is done; sealing a record, or merging parts into the whole, gives the record of
// the whole scan done in one process, byte for byte.
TEST_F(ScanRecordTest, ARecordReadsBackWithItsSeal) {
  ScanRecord record;
  ASSERT_EQ(Read(Text({2, 3}), &record), "");
  std::string difference;
  EXPECT_TRUE(SameScan(record.id, Id({2, 3}), &difference)) << difference;
  EXPECT_EQ(record.id.shard.part, 2u);
  EXPECT_EQ(record.id.shard.parts, 3u);
  EXPECT_FALSE(record.seal.has_value());
  EXPECT_EQ(record.text, Text({2, 3}));
  EXPECT_EQ(Json::parse(record.text)["csv"], nullptr);

  const ScanFileSeal seal{123456, "0123456789abcdef"};
  ASSERT_EQ(Read(Text({}, seal), &record), "");
  ASSERT_TRUE(record.seal.has_value());
  EXPECT_EQ(record.seal->bytes, 123456u);
  EXPECT_EQ(record.seal->checksum, "0123456789abcdef");
  EXPECT_EQ(SealedScanRecordJson(Text({}), seal), Text({}, seal));
  EXPECT_EQ(MergedScanRecordJson(Text({2, 3}, ScanFileSeal{5, "fedcba9876543210"}), seal),
            Text({}, seal));
  // A record of a program before seals has no "csv": it reads as one without a seal.
  auto old = Json::parse(Text({}));
  old.erase("csv");
  ASSERT_EQ(Read(old.dump(2), &record), "");
  EXPECT_FALSE(record.seal.has_value());
}

// A value that is not what the record holds there is named, not read as some other
// number ("the scan has only 0 setups there").
TEST_F(ScanRecordTest, AValueThatIsNotACountIsNamed) {
  struct Case {
    const char* field;  // "setups", "shard.part", "csv"
    const char* value;
    const char* problem;
  };
  const Case cases[] = {
      {"setups", "-1", "the record's setups value -1 is not a count"},
      {"setups", "1e30", "the record's setups value 1e+30 is not a count"},
      {"setups", "1180591620717411303424",  // 2^70
       "the record's setups value 1.1805916207174113e+21 is not a count"},
      {"setups", "0", "the record's setups value 0 is not a count"},
      {"setups", "2.5", "the record's setups value 2.5 is not a count"},
      {"setups", "\"10\"", "the record's setups value \"10\" is not a count"},
      {"shard.part", "0", "the record's shard's part value 0 is not a count"},
      {"shard.parts", "-3", "the record's shard's parts value -3 is not a count"},
      {"shard.part", "4", "the record's shard 4/3 is not a part of its parts"},
      {"csv", "{\"bytes\": -1, \"checksum\": \"0123456789abcdef\"}",
       "the record's csv value {\"bytes\":-1,\"checksum\":\"0123456789abcdef\"} is not a size "
       "and a checksum"},
      {"csv", "{\"bytes\": 10, \"checksum\": \"0123\"}",
       "the record's csv value {\"bytes\":10,\"checksum\":\"0123\"} is not a size and a "
       "checksum"},
      {"csv", "7", "the record's csv value 7 is not a size and a checksum"},
  };
  for (const Case& c : cases) {
    auto record = Json::parse(Text({2, 3}));
    const std::string field = c.field;
    auto& at = field.starts_with("shard.") ? record["shard"][field.substr(6)] : record[field];
    at = Json::parse(c.value);
    ScanRecord read;
    EXPECT_EQ(Read(record.dump(2), &read), path + " is not the record of a scan: " + c.problem)
        << c.field << " " << c.value;
  }
  ScanRecord read;
  EXPECT_EQ(Read("{\"program\": \"micropinch\"}", &read), path + " is not the record of a scan");
}

}  // namespace

}  // namespace micropinch
