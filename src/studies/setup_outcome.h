#pragma once

#include <atomic>
#include <string>

#include "model/energy_accounts.h"
#include "model/pinch_parameters.h"

namespace micropinch {

// What one run of a setup came to, for a scan: gathered straight from the model state
// after every step, with no table, no console and no plot store. The run is the one a
// batch run of the same parameters makes, step for step: the same checks before it, the
// same stop conditions, rows of im steps, and the same end after more rows than the plot
// store holds.
struct SetupOutcome {
  // Not empty when the model cannot run the setup: the reasons, "; " between them. No
  // other field is then set.
  std::string refusal;
  bool interrupted = false;  // the run was broken off; no field is set

  int stopCode = 0;           // 1 to 3 as the table's stop message, 5 undefined, 6 too many rows
  std::string stopReason;     // "T > 50 keV", "The state became undefined: ...", ...
  int rows = 0;               // table rows the run writes
  double finalTime = 0;       // s, the time of the last defined step
  double peakCurrent = 0;     // A, the largest current after a step
  double minRadius = 0;       // cm, the smallest radius after a step
  double minRadiusTime = 0;   // s, when it was first reached
  double maxTemperature = 0;  // eV
  double maxElectronDensity = 0;   // cm^-3
  double maxLinearIonDensity = 0;  // cm^-1
  bool trapped = false;            // lines were trapped ("+") after some step
  // The run summary: radiated energy (J, negative) and ne*tau (cm^-3*s) in the windows.
  double radEnergy1 = 0, neTau1 = 0, radEnergy2 = 0, neTau2 = 0;
  // With SetupRunOptions::energy: the energy balance of the last table row, as the run
  // record's `energy` has it (the same accounts, kept after every step, and BalanceOf at
  // the row). Set only when `balanced`.
  EnergyBalance energy;
  // The accounts were kept and the run wrote a row: a run without a row has no balance,
  // as its record has no `energy`.
  bool balanced = false;
};

struct SetupRunOptions {
  // Every step cut into stepDivisor smaller ones (StepOptions::Divided, rows of
  // im * stepDivisor steps), for judging the model's numerical error in what the run
  // comes to (step_error.h); the program's runs never take it. 1: the program's step.
  // REQUIRES: stepDivisor >= 1.
  int stepDivisor = 1;
  // The energy accounts kept after every step (AccountEnergySums), for
  // SetupOutcome::energy. A scan does not keep them: without, the run takes the steps of
  // a run without a table, not even a test more.
  bool energy = false;
};

// Runs the setup to its end. `cancel` is read after every step: once it is true the run
// stops and the outcome says interrupted. Allocates only for the texts of its outcome.
SetupOutcome RunSetup(const PinchParameters& params, const std::atomic<bool>& cancel);
// The same run with every step cut into stepDivisor smaller ones (StepOptions::Divided,
// rows of im * stepDivisor steps), for judging the model's numerical error in what the
// run comes to (step_error.h); the program's runs never take it. A divisor of 1 is the
// run above. REQUIRES: stepDivisor >= 1.
SetupOutcome RunSetup(const PinchParameters& params, const std::atomic<bool>& cancel,
                      int stepDivisor);
// The run with the options.
SetupOutcome RunSetup(const PinchParameters& params, const std::atomic<bool>& cancel,
                      const SetupRunOptions& options);

}  // namespace micropinch
