/*
 * Turns the identity of a scan and the seal of its file into JSON text, and reads such text back
 * with checks. The ordered JSON type keeps keys in the order they were added, so sealing or
 * merging a parsed record replaces values in place and leaves the rest of the layout as it was.
 * Those two functions check nothing themselves and rely on the reader having accepted the text
 * first. In the reader, a bad value is thrown and becomes one line of text at the end.
 */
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

Json Seal(const std::optional<ScanFileSeal>& seal) {
  // Becomes JSON null, so the "csv" key has its place in the record before there is a seal.
  if (!seal) return nullptr;
  return Json{{"bytes", seal->bytes}, {"checksum", seal->checksum}};
}

// A record's value that is not what it must be: the words for it.
struct NotARecord {
  // The struct does not derive from std::exception, so the reader can catch it apart from the
  // library's errors and add these words to its message.
  std::string why;
};

uint64_t Count(const Json& record, const char* name, const char* where) {
  const Json& value = record.at(name);
  // The type is tested before the conversion, because get would turn -1 or 2.5 into some other
  // number without complaint. A whole number too large for 64 bits is parsed as floating point and
  // so fails here too.
  if (!value.is_number_unsigned() || value.get<uint64_t>() == 0)
    throw NotARecord{std::string("the record's ") + where + name + " value " + value.dump() +
                     " is not a count"};
  return value.get<uint64_t>();
}

bool IsChecksum(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string ScanRecordJson(const ScanIdentity& id, const std::vector<std::string>& varies,
                           const PinchParameters& base, const std::optional<ScanFileSeal>& seal) {
  Json record;
  record["program"] = "micropinch";
  record["version"] = id.version;
  record["grid"] = id.grid;
  record["setups"] = id.setups;
  // Cuts the last character unseen, so the header must end in its line end; ReadScanRecord puts it
  // back.
  record["header"] = id.header.substr(0, id.header.size() - 1);
  record["vary"] = varies;
  Json values = Json::object();
  for (const auto& page : kMenuItems) {
    for (const ParameterItem& item : page) {
      if (item.name[0] != '\0') values[item.name] = ItemValue(base, item);
    }
  }
  for (const ExtensionItem& extension : kExtensionItems) {
    // Extension values are listed only when they are not zero, unlike the menu items above.
    const double value = ItemValue(base, extension.item);
    if (value != 0) values[extension.item.name] = value;
  }
  record["base"] = values;
  record["shard"] = Shard(id.shard.part, id.shard.parts, ShardSetups(id));
  record["csv"] = Seal(seal);
  return record.dump(2) + "\n";
}

std::string MergedScanRecordJson(const std::string& partRecord, const ScanFileSeal& seal) {
  Json record = Json::parse(partRecord);
  // For part 2 of 3 of a grid of 6 setups, {2, 3, 2} becomes {1, 1, 6}.
  record["shard"] = Shard(1, 1, record["setups"].get<uint64_t>());
  record["csv"] = Seal(seal);
  return record.dump(2) + "\n";
}

std::string SealedScanRecordJson(const std::string& text, const ScanFileSeal& seal) {
  Json record = Json::parse(text);
  record["csv"] = Seal(seal);
  return record.dump(2) + "\n";
}

bool ReadScanRecord(const std::string& path, ScanRecord* record, std::string* problem) {
  std::string bytes, reason;
  if (!ReadFileContents(path, &bytes, &reason)) {
    *problem = "cannot read " + path + ": " + reason;
    return false;
  }
  // Filled apart from *record, which stays untouched when the text is refused.
  ScanRecord read;
  try {
    const Json json = Json::parse(bytes);
    if (json.at("program") != "micropinch") throw std::runtime_error("program");
    read.id.version = json.at("version").get<std::string>();
    read.id.grid = json.at("grid").get<std::string>();
    read.id.setups = Count(json, "setups", "");
    read.id.header = json.at("header").get<std::string>() + "\n";
    read.id.shard.part = Count(json.at("shard"), "part", "shard's ");
    read.id.shard.parts = Count(json.at("shard"), "parts", "shard's ");
    // Parts count from 1, so 3/3 passes and 4/3 does not; Count has already refused 0.
    if (read.id.shard.part > read.id.shard.parts)
      throw NotARecord{"the record's shard " + std::to_string(read.id.shard.part) + "/" +
                       std::to_string(read.id.shard.parts) + " is not a part of its parts"};
    const auto csv = json.find("csv");
    if (csv != json.end() && !csv->is_null()) {
      // The tests run left to right, so at() is reached only for a key that exists. A size of 0
      // bytes is accepted here.
      if (!csv->is_object() || !csv->contains("bytes") || !csv->at("bytes").is_number_unsigned() ||
          !csv->contains("checksum") || !IsChecksum(csv->at("checksum")))
        throw NotARecord{"the record's csv value " + csv->dump() + " is not a size and a checksum"};
      read.seal =
          ScanFileSeal{csv->at("bytes").get<uint64_t>(), csv->at("checksum").get<std::string>()};
    }
  } catch (const NotARecord& e) {
    *problem = path + " is not the record of a scan: " + e.why;
    return false;
  } catch (const std::exception&) {
    *problem = path + " is not the record of a scan";
    return false;
  }
  read.text = bytes;
  *record = std::move(read);
  return true;
}

}  // namespace micropinch
