#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/results_columns.h"
#include "app/run_record.h"
#include "app/run_simulation.h"
#include "model/parameter_validation.h"
#include "model/pinch_parameters.h"
#include "model/pinch_state.h"
#include "plots/plot_series.h"

namespace micropinch {

// The batch run for a program that embeds micropinch (the Python module): a parameter set
// already read (a setup file with its --set settings applied), checked as the batch mode
// checks it and run through the program's run loop, so that every row is the one a batch
// run of the same set writes, bit for bit. The console text goes nowhere; the table comes
// back as the doubles of the --csv file's columns (ResultsColumns) and the record as what
// FILE.json is made from, so that whatever columns and fields these gain the embedding
// program sees too. No number goes through a text on the way.

// The lines that refuse a set the model cannot run, as the batch mode writes them after
// "micropinch: ": "the setup setup41.pz cannot be run:", then each reason on a line of its
// own after two blanks. No line end after the last.
std::string SetupRefusalText(const std::string& setupName,
                             const std::vector<ParameterProblem>& problems);

// What FILE.json of a run is made from; kept apart from the table and the samples, so
// that an embedding program may keep it and make the text only when it is asked for.
struct ScriptRecord {
  RunInputs inputs;
  PinchParameters params;  // as the run left them
  PinchState state;        // after the last step
  RunStop stop;
  int rows = 0;                     // table rows
  std::optional<RunEnergy> energy;  // none without rows
};

// FILE.json's bytes, with an empty "csv".
std::string ScriptRecordJson(const ScriptRecord& record);

struct ScriptRun {
  std::string refusal;  // not empty: the set was refused (SetupRefusalText), nothing ran
  RunEnd end = RunEnd::kStopped;
  ScriptRecord record;
  ResultsColumns table{0};  // the --csv file's rows, as doubles
  PlotSeries plots;         // a sample per row
};

// Runs `params` as `micropinch --batch` runs the setup `inputs` names with its overrides,
// but with no printer and no results file whatever Out says (their copies go nowhere).
// `setupName` is the name the refusal gives the set. Makes no system call.
ScriptRun RunForScript(const PinchParameters& params, const RunInputs& inputs,
                       const std::string& setupName);

}  // namespace micropinch
