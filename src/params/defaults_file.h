#pragma once

#include <string>
#include <vector>

#include "model/pinch_parameters.h"

namespace micropinch {

// The defaults file "setup41.pz": the parameter set kept between program runs.
//
// Layout: 27 records of 8 bytes, 216 bytes, no header, magic or checksum. Each record
// is an IEEE 754 binary64 number, little-endian; an integer field is stored as the
// double of its value. Record order (byte offset = 8 * (record - 1)):
//
//    1 Z1nuc    2 Z2nuc    3 A1       4 A2       5 mb1      6 mb2      7 ksi1
//    8 ksi2     9 ALF     10 C (uF)  11 P (torr) 12 U (kV) 13 im      14 H (cm)
//   15 L (nH)  16 R (cm)  17 Out     18 Bz      19 reserved 20 reserved
//   21 T1low   22 T1up    23 T2low   24 T2up    25 Rdist   26 t0 (s)  27 Rs (cm)
//
// A file of 26 records is complete but for Rs. Records 19 and 20 are carried through
// unchanged.

inline constexpr const char* kDefaultsFileName = "setup41.pz";
inline constexpr int kDefaultsRecords = 27;

// What loading found. Loading never fails: a missing file leaves every value as it
// was (zero at start), a short one loads the whole records present.
struct DefaultsLoad {
  bool opened = false;  // the file was opened and read
  std::string error;    // when not: the system's words for why ("No such file or directory")
  int errorNumber = 0;  // when not: the system's error number for it
  int recordsRead = 0;  // whole records read, 0 to 27
  // One line for each value that could not be used: an integer record that does not
  // fit its 16-bit field, or a number that is not finite. Such a field is set to 0.
  std::vector<std::string> warnings;
};

// Reads the file into `params`, record by record in file order. Records missing at
// the end leave their fields as they were; Rs is set to 0 unless record 27 was read.
// The integer fields take their records rounded to the nearest integer, ties to even.
DefaultsLoad LoadDefaults(const std::string& fileName, PinchParameters& params);

// The 27 records of the file, as SaveDefaults writes them.
std::string DefaultsFileBytes(const PinchParameters& params);

// Writes all 27 records. The file is replaced only once the new one is complete on
// disk, so a failed save leaves the old file as it was. On failure `error` holds one
// line saying why.
bool SaveDefaults(const std::string& fileName, const PinchParameters& params, std::string* error);

// The line of a save that failed: "Cannot save the defaults to NAME: REASON."
std::string SaveDefaultsFailure(const std::string& fileName, const std::string& reason);

// The nearest integer, ties to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), when it fits a
// 16-bit field; false for values outside -32768..32767 and for non-finite values.
bool NearestInt16(double value, int16_t* result);

}  // namespace micropinch
