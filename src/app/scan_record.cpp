#include "app/scan_record.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/file_read.h"
#include "params/parameter_items.h"

namespace micropinch {

namespace {

using Json = nlohmann::ordered_json;

Json Shard(uint64_t part, uint64_t parts, uint64_t setups) {
  return Json{{"part", part}, {"parts", parts}, {"setups", setups}};
}

}  // namespace

std::string ScanRecordJson(const ScanIdentity& id, const std::vector<std::string>& varies,
                           const PinchParameters& base) {
  Json record;
  record["program"] = "micropinch";
  record["version"] = id.version;
  record["grid"] = id.grid;
  record["setups"] = id.setups;
  record["header"] = id.header.substr(0, id.header.size() - 1);
  record["vary"] = varies;
  Json values = Json::object();
  for (const auto& page : kMenuItems) {
    for (const ParameterItem& item : page) {
      if (item.name[0] != '\0') values[item.name] = ItemValue(base, item);
    }
  }
  record["base"] = values;
  record["shard"] = Shard(id.shard.part, id.shard.parts, ShardSetups(id));
  return record.dump(2) + "\n";
}

std::string MergedScanRecordJson(const std::string& partRecord) {
  Json record = Json::parse(partRecord);
  record["shard"] = Shard(1, 1, record["setups"].get<uint64_t>());
  return record.dump(2) + "\n";
}

bool ReadScanRecord(const std::string& path, ScanIdentity* id, std::string* text,
                    std::string* problem) {
  std::string bytes, reason;
  if (!ReadFileContents(path, &bytes, &reason)) {
    *problem = "cannot read " + path + ": " + reason;
    return false;
  }
  try {
    const Json record = Json::parse(bytes);
    if (record.at("program") != "micropinch") throw std::runtime_error("program");
    ScanIdentity read;
    read.version = record.at("version").get<std::string>();
    read.grid = record.at("grid").get<std::string>();
    read.setups = record.at("setups").get<uint64_t>();
    read.header = record.at("header").get<std::string>() + "\n";
    read.shard.part = record.at("shard").at("part").get<uint64_t>();
    read.shard.parts = record.at("shard").at("parts").get<uint64_t>();
    if (read.shard.parts < 1 || read.shard.part < 1 || read.shard.part > read.shard.parts)
      throw std::runtime_error("shard");
    *id = read;
  } catch (const std::exception&) {
    *problem = path + " is not the record of a scan";
    return false;
  }
  if (text) *text = bytes;
  return true;
}

}  // namespace micropinch
