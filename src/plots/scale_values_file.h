#pragma once

#include <string>

#include "plots/plot_ranges.h"

namespace micropinch {

// A scale-values file: the plot limits, kept under a name the user types.
//
// Layout: 28 records of 8 bytes, 224 bytes, no header or trailer. Each record is an IEEE
// 754 binary64 number, little-endian, the limit exactly as held in memory. Record order
// (byte offset = 8 * (record - 1)); the first three quantities upper limit first, the
// others lower limit first, and Qloss and Qin before Qtot:
//
//    1 time upper     2 time lower     3 timedif upper  4 timedif lower
//    5 Radius upper   6 Radius lower   7 Te lower       8 Te upper
//    9 Ne lower      10 Ne upper      11 Ni lower      12 Ni upper
//   13 Cur lower     14 Cur upper     15 Qloss lower   16 Qloss upper
//   17 Qin lower     18 Qin upper     19 Qtot lower    20 Qtot upper
//   21 nedt lower    22 nedt upper    23 Ca lower      24 Ca upper
//   25 beta lower    26 beta upper    27 tau lower     28 tau upper
//
// Bytes after record 28 are ignored when reading; the contents are not validated.

inline constexpr int kScaleValueRecords = 28;

// Writes all 28 records under fileName, used as typed (a bare name lies in the current
// directory). An existing file is replaced only once the new one is complete, so a store
// that fails leaves it as it was. False with the system's words in *reason on failure.
bool StoreScaleValues(const std::string& fileName, const PlotRanges& ranges, std::string* reason);

struct ScaleValuesLoad {
  bool opened = false;
  int recordsRead = 0;  // whole records read into the ranges, 0 to 28
  std::string reason;   // why the file could not be opened
};

// Reads the file's whole records in order into the matching limits; the limits of
// missing records (a short file, a trailing piece of a record) keep their values, and a
// file that cannot be opened changes nothing.
ScaleValuesLoad LoadScaleValues(const std::string& fileName, PlotRanges& ranges);

}  // namespace micropinch
