#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "studies/scan_grid.h"
#include "studies/setup_outcome.h"

namespace micropinch {

// The lines of a scan, CSV with LF line ends. The header names the columns:
//
//   index                 the setup's place in the grid, from 0 (parts of a scan merge by
//                         sorting on it)
//   NAME_UNIT ...         the value of each varied parameter in its menu unit ("P_torr",
//                         "ksi2", "t0_us")
//   stop_code, stop       how the run ended: 1 "CUR < 0", 2 "R < 1e-5 cm", 3 "T > 50 keV",
//                         5 an undefined state, 6 more rows than the plot store holds, 0 a
//                         setup the model cannot run ("cannot run: " and the reasons; the
//                         columns after it are then empty)
//   rows                  table rows of the run
//   final_time_us         time of the last step
//   peak_current_A        the largest current after a step
//   min_radius_cm, min_radius_time_us   the smallest radius and when it was first reached
//   max_Te_eV, max_Ne_per_cm3, max_Ni_per_cm   the largest temperature and densities
//   trapped               1 when the lines were trapped after some step, else 0
//   Qrad_T1_J, netau_T1_s_per_cm3, Qrad_T2_J, netau_T2_s_per_cm3   the run summary
//
// Numbers are the shortest decimals that read back as the same doubles.

std::string ScanHeader(const ScanGrid& grid);  // with its line end

// A column of the lines after the varied parameters' (the one place that defines them):
// its name, what it holds, and its value for an outcome that ran (an integer's value is
// a whole number; the text column's is its outcome's stopReason). A setup the model
// cannot run has stop code 0, the stop "cannot run: " and its reasons, and no value in
// the columns after the stop.
struct ScanOutcomeColumn {
  enum class Kind { kInteger, kNumber, kText };
  const char* name;
  Kind kind;
  double (*value)(const SetupOutcome& outcome);  // null for the text column
};
std::span<const ScanOutcomeColumn> ScanOutcomeColumns();

// The stop text of a setup the model cannot run.
std::string ScanRefusalText(const SetupOutcome& outcome);

// The line of setup `index` with the axis values `values` (with its line end), into *line.
void FormatScanLine(uint64_t index, const double* values, const ScanGrid& grid,
                    const SetupOutcome& outcome, std::string* line);

// The reader's side of FormatScanLine: whether a line (without its line end) is one
// that the scan of `header` writes, field by field: the header's number of fields; the
// index and the whole numbers in decimal digits without leading zeros; every other
// number exactly as FormatShortest writes it (no other spelling of the same value); the
// stop text as Text writes it (quoted when, and only when, it holds a comma, a quote or
// a line end); "cannot run: " and 13 empty fields for a setup that could not run; no
// carriage return.
class ScanLineCheck {
 public:
  explicit ScanLineCheck(std::string_view header);  // with or without its line end
  // False with the words for the first thing that is not as the scan writes it, to
  // follow the line's name: "has 2 fields; the scan writes 19", "has U_kV "1.50"; the
  // scan writes a number in its shortest form there".
  bool Check(std::string_view line, std::string* problem) const;

 private:
  std::vector<std::string> names_;                // of the header's fields
  mutable std::vector<std::string_view> fields_;  // of the line checked last
};

}  // namespace micropinch
