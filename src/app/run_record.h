#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/results_csv.h"
#include "app/run_simulation.h"
#include "host/file_sink.h"
#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

// The record of a run for scripts (--csv FILE): the table as CSV in FILE (ResultsCsv), and
// beside it FILE.json with what the run was made from and what it came to:
//
//   program, version     "micropinch", the program's version
//   setup, overrides     the setup file (null when the menu gave the values) and the
//                        --set settings in their order
//   csv                  FILE
//   parameters           every menu item: {name, unit, value}, in menu order, the value in
//                        the menu's unit (t0 in us, the shortest decimal that the menu
//                        stores as the setup's t0; mb1, mb2, Out, im as integers)
//   t0_s                 the t0 held, in seconds: a t0 that no entry of the menu stores
//                        (9.8e-6 s, whose nearest value in us stores as another double)
//                        is the setup's exactly here, so with the parameters it rebuilds
//                        the setup
//   derived              quarter_period_us, peak_current_A, total_Ni_per_cm: the derived
//                        line of the program page (null where it shows n/a)
//   stop                 {code, reason}: 1 to 4 as the table's stop message says it, 5 an
//                        undefined state, 6 more rows than the plot store holds
//   summary              for windows 1 and 2: {window, T_low_eV, T_up_eV,
//                        radiated_energy_J, time_us, netau_s_per_cm3}
//   energy               the energy balance (model/energy_accounts.h) at the last row: every
//                        term of the CSV's energy columns by the same name, start_energy_J,
//                        final_closure, and largest_closure with largest_closure_time_us,
//                        the closure of largest magnitude after any step, and last
//                        resistive_loss_J; null without rows. A setup with an extension
//                        item set (R0) has it at the end of parameters; one without lists
//                        the menu's items only
//   rows                 the number of CSV rows
//
// One unit per quantity, as in the CSV: times in us, currents in A, energies in J.
// Numbers are written with the shortest decimal that reads back as the same double.

// The JSON file beside a CSV file: "run.csv" gives "run.csv.json".
std::string RunRecordJsonPath(const std::string& csvPath);

// What the run was made from, beyond its parameters.
struct RunInputs {
  std::optional<std::string> setupPath;  // none: the menu
  std::vector<std::string> overrides;    // "NAME=VALUE"
};

// How a run ended, as the record tells it.
struct RunStop {
  int code = 0;
  std::string reason;
};
RunStop DescribeRunEnd(const PinchState& state, RunEnd end, const std::string& undefinedState);

// The energy balance of a run for its record: the balance of the last row and the
// accounts after the last step.
struct RunEnergy {
  EnergyBalance last;
  EnergyAccounts accounts;
};

// The JSON text (ends with a line end). `energy` null: the run wrote no row.
std::string RunRecordJson(const RunInputs& inputs, const std::string& csvPath,
                          const PinchParameters& params, const PinchState& state,
                          const RunStop& stop, int rows, const RunEnergy* energy = nullptr);

// FILE and FILE.json of one run. Begin before the run (the CSV's header; a FILE.json of an
// earlier run is removed, so a run that is broken off leaves no record that belongs to
// another; a link, device or pipe of that name stays), rows() to the run loop, Finish
// after it.
class RunRecord {
 public:
  explicit RunRecord(std::string csvPath);

  const std::string& csvPath() const { return csvPath_; }
  TableRowObserver& rows() { return csv_; }

  // False with one line in *error: "cannot write the table run.csv: Permission denied".
  bool Begin(std::string* error);
  bool Finish(const RunInputs& inputs, const PinchParameters& params, const PinchState& state,
              const RunStop& stop, std::string* error);

 private:
  std::string csvPath_;
  FileSink file_;
  ResultsCsv csv_;
};

}  // namespace micropinch
