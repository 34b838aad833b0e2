#pragma once

#include <string>

#include "app/run_simulation.h"
#include "host/byte_sink.h"
#include "model/pinch_state.h"

namespace micropinch {

// The results table as CSV for scripts (--csv FILE): a header line of names with their
// units, then one line for every table row with every quantity of the row and its loss
// columns, each number the shortest decimal that reads back as the same double. Lines
// end in LF. Columns, in the table's order:
//
//   time_us        time (us)                  stage           0 shell, 1 column
//   trapping       "+", "-", " " (the cr mark; empty before the first step)
//   radius_cm      radius                     Te_eV           temperature
//   Ne_per_cm3     electron density           Ni_per_cm       ions per cm of length
//   current_A      current                    anomalous       "+" or "-" (the an mark)
//   bennett_ratio  dB                         inward_speed_cm_per_s  -velocity
//   optical_depth  tau
//   Qcoul_W_per_cm Qan_W_per_cm Qmag_W_per_cm Qouf_W_per_cm Qrad_W_per_cm  (losses < 0)
//
// Each row is formatted in a fixed buffer and written with one call, so a row costs no
// allocation and the file always ends with a whole line. After a failure nothing more is
// written; the first failure is kept for the caller.
class ResultsCsv : public TableRowObserver {
 public:
  // REQUIRES: `file` outlives this.
  explicit ResultsCsv(ByteSink& file) : file_(file) {}
  ~ResultsCsv() override;
  ResultsCsv(const ResultsCsv&) = delete;
  ResultsCsv& operator=(const ResultsCsv&) = delete;

  // Empties (or makes) the file and writes the header. False with the reason.
  bool Begin(std::string* error);
  void Row(const PinchState& state, double bennettRatio) override;
  // Closes the file. False with the reason when any write failed or the close did.
  bool Finish(std::string* error);

  int rows() const { return rows_; }  // rows written whole

  static const char* Header();  // without the line end

 private:
  ByteSink& file_;
  bool open_ = false;
  bool failed_ = false;
  std::string error_;
  int rows_ = 0;
  char line_[1024];
};

}  // namespace micropinch
