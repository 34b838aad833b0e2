#pragma once

#include <string>

#include "console/console.h"
#include "console/output_channels.h"
#include "console/text_stream.h"
#include "model/energy_accounts.h"
#include "model/pinch_parameters.h"
#include "model/pinch_state.h"
#include "model/step_interval.h"
#include "plots/plot_series.h"

namespace micropinch {

// Sees every table row as it is written, for a copy of the table in another form.
// Called once per row, so it must cost no allocation.
class TableRowObserver {
 public:
  virtual ~TableRowObserver() = default;
  // The state of the row and its Bennett ratio, as the row shows them.
  virtual void Row(const PinchState& state, double bennettRatio) = 0;
  // The energy accounts this observer's rows show, or null: the run starts them from the
  // initial state and adds every step to them (AccountEnergyStep), before the stage switch.
  virtual EnergyAccounts* energyAccounts() { return nullptr; }
};

// What the run works on. The run changes no parameter but Out, which the run-time keys
// switch.
struct RunContext {
  PinchParameters& params;
  PinchState& state;
  Console& console;
  TextStream& out;  // the standard output, attached to the console
  OutputChannels& channels;
  PlotSeries& plots;
  char lastKey = 0;
  std::string undefinedState;               // what the step found undefined, for stop code 5
  TableRowObserver* rowObserver = nullptr;  // when set, sees every row after the console
};

enum class RunEnd {
  kStopped,          // a stop condition or the user ended the run; the summary is written
  kSampleStoreFull,  // a row found the plot store full; the program must end (exit code 1)
};

// Drives the model from the initial state to a stop: intervals of im steps, one table
// row after each (console, and printer or results file as Out says), a plot sample per
// row, the run-time keys after every step, the stop message and the run summary. Last,
// the printer's and the results file's jobs are ended and their failures repeated
// (OutputChannels::FinishRun), also after a full plot store.
RunEnd RunSimulation(RunContext& run);

}  // namespace micropinch
