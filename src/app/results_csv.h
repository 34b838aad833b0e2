#pragma once

#include <span>
#include <string>

#include "app/run_simulation.h"
#include "host/byte_sink.h"
#include "model/energy_accounts.h"
#include "model/pinch_state.h"

namespace micropinch {

// What one row of the CSV shows: the state of the table row and what the run keeps
// beside it.
struct CsvRow {
  const PinchState& state;
  double bennettRatio;    // dB, as the table row shows it
  double neTauCumulated;  // cm^-3*s, the rows' neTauInterval summed in order
  EnergyBalance energy;   // J, the balance after the row's step
};

// A column of the CSV: its name, with the unit in it, and its value for a row. Every
// column is a number.
struct CsvColumn {
  const char* name;
  double (*value)(const CsvRow& row);
};

// The columns, in their order (the one place that defines them):
//
//   time_us        time (us)                  stage           0 shell, 1 column
//   trapping       1 when the line radiation was reduced by trapping (the cr mark "+"),
//                  0 otherwise: "-", the blank of a hydrogen-like mixture without line
//                  radiation, and no mark yet before the first step
//   radius_cm      radius                     Te_eV           temperature
//   Ne_per_cm3     electron density           Ni_per_cm       ions per cm of length
//   current_A      current                    anomalous       1 when the anomalous
//                                                             collisions win (the an mark
//                                                             "+"), 0 otherwise
//   bennett_ratio  dB                         inward_speed_cm_per_s  -velocity
//   optical_depth  tau
//   Qcoul_W_per_cm Qan_W_per_cm Qmag_W_per_cm Qouf_W_per_cm Qrad_W_per_cm  (losses < 0)
//   C_over_A, beta the corona-limit ratios of picture 11
//   netau_interval_s_per_cm3   ne*dt summed over the row's steps (the plots' nedtInterval)
//   netau_cumulated_s_per_cm3  the sum of that column up to the row (pictures 9 and 10)
//   bank_energy_J, capacitor_energy_J, inductance_energy_J, thermal_energy_J,
//   kinetic_energy_J, axial_field_energy_J, ohmic_heating_J, magnetic_work_J,
//   radiated_energy_J, outflow_energy_J, swept_gas_energy_J, neck_change_energy_J,
//   energy_closure     the energy balance (EnergyBalance, model/energy_accounts.h)
//   trapping_1, trapping_2   1 when the line radiation of component 1 (2) was reduced by
//                  trapping in the row's step, 0 otherwise: the trapping column shows
//                  the mark of the component evaluated last, which for a hydrogen-like
//                  second component is its blank whatever the first one's lines do;
//                  0 for a component that is absent, hydrogen-like, or not yet stepped.
////   resistive_loss_J   the heat of the bank's resistance R0 since t0 (0 without one)
//   (trapping_1, trapping_2 and resistive_loss_J stand last, so that the columns before
//   them keep their places)
std::span<const CsvColumn> ResultsCsvColumns();

// The names of the columns joined by commas, without a line end.
std::string ResultsCsvHeader();

// What the rows need beyond their state, kept across the run: the energy accounts, which
// the run loop starts and feeds after every step (TableRowObserver::energyAccounts), and
// the cumulated ne*tau.
class CsvRowAccounts {
 public:
  EnergyAccounts& energy() { return energy_; }
  const EnergyAccounts& energy() const { return energy_; }
  // The next row: call once for every table row, in order.
  CsvRow Next(const PinchState& state, double bennettRatio);

 private:
  EnergyAccounts energy_;
  double neTau_ = 0;
};

// The results table as CSV for scripts (--csv FILE): a header line of the column names,
// then one line for every table row, each number the shortest decimal that reads back as
// the same double. Lines end in LF.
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
  EnergyAccounts* energyAccounts() override { return &accounts_.energy(); }
  // Closes the file. False with the reason when any write failed or the close did.
  bool Finish(std::string* error);

  int rows() const { return rows_; }  // rows written whole
  const EnergyAccounts& energy() const { return accounts_.energy(); }
  // The energy balance of the last row (all zero before one).
  const EnergyBalance& lastBalance() const { return lastBalance_; }

  static std::string Header() { return ResultsCsvHeader(); }

 private:
  ByteSink& file_;
  bool open_ = false;
  bool failed_ = false;
  std::string error_;
  int rows_ = 0;
  CsvRowAccounts accounts_;
  EnergyBalance lastBalance_;
  char line_[2048];
};

}  // namespace micropinch
