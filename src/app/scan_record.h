#pragma once

#include <string>
#include <vector>

#include "model/pinch_parameters.h"
#include "studies/scan_identity.h"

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
inline std::string ScanRecordPath(const std::string& csvPath) {
  return csvPath + ".json";
}

std::string ScanRecordJson(const ScanIdentity& id, const std::vector<std::string>& varies,
                           const PinchParameters& base);

// The record of the merged file: the first part's record with the shard of the whole
// grid. Reads nothing but `partRecord`, a record that ReadScanRecord accepted.
std::string MergedScanRecordJson(const std::string& partRecord);

// Reads the record at `path` into *id (and its text into *text when not null). False
// with one line in *problem: it cannot be read, or is not a scan's record.
bool ReadScanRecord(const std::string& path, ScanIdentity* id, std::string* text,
                    std::string* problem);

}  // namespace micropinch
