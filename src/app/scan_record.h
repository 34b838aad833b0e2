#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/pinch_parameters.h"
#include "studies/scan_identity.h"
#include "studies/scan_parts.h"

namespace micropinch {

// The record of a scan written to a file (--output FILE, --resume FILE): FILE.json beside
// it says which scan the lines are of, so that `micropinch merge` can check that parts
// belong together and `scan --resume` that a file is the one to continue. The CSV stays
// as it is for every other reader. Its fields:
//
//   program, version   "micropinch", the program's version
//   grid               16 hex digits that tell this scan from others: a fingerprint of
//                      the header, every varied value and every value of the base setup
//   setups             the setups of the whole grid
//   header             the CSV's header line, without its line end
//   vary               the --vary texts, in order
//   base               the base setup (the setup file with its --set overrides): every
//                      menu item's value by its name, in the menu's unit
//   shard              {part, parts, setups}: the file holds the setups part-1,
//                      part-1+parts, ... of the grid, `setups` of them
//   csv                {bytes, checksum} once the scan is done (ScanFileSeal): the
//                      file's size and the FileChecksum of its bytes, 16 hex digits;
//                      null while the scan is being written or when it was cut short
//
// A scan writes the record before the header and seals it when its last line is
// written; a merge writes the sealed record of the whole scan before the merged file.
// So the record beside a file is always this file's, or one that is told apart from
// it: a record of another scan is either sealed (and the file is not what it seals) or
// is followed by its own header.
inline std::string ScanRecordPath(const std::string& csvPath) {
  return csvPath + ".json";
}

std::string ScanRecordJson(const ScanIdentity& id, const std::vector<std::string>& varies,
                           const PinchParameters& base,
                           const std::optional<ScanFileSeal>& seal = std::nullopt);

// The record of the merged file: the first part's record with the shard of the whole
// grid and the merged file's seal. Reads nothing but `partRecord`, a record that
// ReadScanRecord accepted.
std::string MergedScanRecordJson(const std::string& partRecord, const ScanFileSeal& seal);

// The record `record` (a record that ReadScanRecord accepted) with the file's seal.
std::string SealedScanRecordJson(const std::string& record, const ScanFileSeal& seal);

// What a record says.
struct ScanRecord {
  ScanIdentity id;
  std::optional<ScanFileSeal> seal;  // the file's, once the scan is done
  std::string text;                  // the record as it is in its file
};

// Reads the record at `path` into *record. False with one line in *problem: it cannot be
// read, or is not a scan's record (naming the value that is not, as "the record's
// setups value -1 is not a count").
bool ReadScanRecord(const std::string& path, ScanRecord* record, std::string* problem);

}  // namespace micropinch
