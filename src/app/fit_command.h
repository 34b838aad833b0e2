#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "inference/derived_quantities.h"
#include "model/pinch_parameters.h"
#include "studies/current_fit.h"
#include "studies/current_trace.h"
#include "studies/fit_report.h"
#include "studies/scope_record.h"

namespace micropinch {

// What `micropinch fit ...` asks for: the arguments after "fit".
struct FitCommandLine {
  std::string setupPath;  // default setup41.pz
  std::string tracePath;  // --trace FILE: the first one's path, without its overrides
  // Every --trace as given, FILE or FILE:NAME=VALUE,... (fit_shots_command.h); several
  // with --shared or --each.
  std::vector<std::string> traces;
  std::vector<std::string> shared;  // --shared NAME[=LO:HI]: free and common to the shots
  bool each = false;                // --each: every shot fitted alone, into one table
  std::string tablePath;            // --table FILE.csv: the table of shots
  std::string traceUnits;           // --trace-units TIME,CURRENT
  // The record as it comes off the scope (studies/scope_record.h): --trace-kind current
  // or didt, --calibration FACTOR, --baseline FROM:TO or auto, --columns T,I,
  // --decimal-comma or --decimal-point, --sort.
  std::string traceKind = "current";
  std::string calibration;
  std::string baseline;
  std::string columns;
  DecimalMark decimals = DecimalMark::kAuto;
  bool sort = false;
  std::vector<std::string> free;       // --free NAME[=LO:HI], in order
  std::vector<std::string> overrides;  // --set NAME=VALUE, in order
  std::string window;                  // --window FROM:TO (us)
  std::string shift;                   // --shift US: the start of the shift
  std::string outputPath;              // --output FITTED.pz
  std::string reportPath;              // --report FILE.json
  std::string plotPath;                // --plot FILE.png
  bool show = false;                   // --show: the picture in the picture window
  bool shortCircuit = false;           // --short-circuit: the bank alone, no plasma
  std::string pinch;                   // --pinch auto|US: the pinch's time as a residual
  std::string sigma;                   // --sigma A: the known noise of one point
  bool profile = false;                // --profile: profile intervals for every parameter
  int jobs = 0;                        // --jobs N; 0: DefaultJobs
  int starts = 0;                      // --starts N; 0: as many as the search needs
  // --draws N: parameter sets drawn from the fit's uncertainty for what it says about the
  // plasma (inference/derived_quantities.h); 0 none. Their seed is --seed.
  int draws = kDefaultDraws;
  // --plot-derived NAME,NAME FILE: the joint scatter of two derived quantities.
  std::vector<std::string> plotDerived;
  std::string plotDerivedPath;
  // --synthetic-trace FILE: writes the model's current of the setup as a trace instead
  // of fitting, with --points N, --noise SHARE, --seed N, --shift US, --window FROM:TO.
  std::string syntheticPath;
  int points = 500;
  std::string noise = "0";
  uint64_t seed = 1;  // of the synthetic trace's noise, or of a fit's draws
  bool help = false;
  std::string error;  // set when the arguments cannot be understood
};

FitCommandLine ParseFitCommandLine(const std::vector<std::string>& arguments);

// The usage of the fit command.
std::string FitUsageText();

// Whether the files of the command line stay apart: every output (--output, --report,
// --plot, --synthetic-trace) a file of its own, and none of them the setup or the trace,
// compared as files (through links and hard links). Empty when they do, else the line
// that refuses them.
std::string FitFileClash(const FitCommandLine& cl);

// Reads the trace of --trace as the command does: in the units of --trace-units when
// given, with the reading's options (--columns, --decimal-comma or --decimal-point,
// --sort) and the record's conversion (FitRecordOptions, ConvertFitRecord), polling
// `interrupted` as TraceReadOptions says; what the conversion did goes into *record (its
// columns, its calibration, its baseline, a dI/dt integrated), which the fit needs as well
// (TakeRecord). kRefused with the command's line in *error ("trace.csv:14: ...").
TraceRead ReadFitRecord(const FitCommandLine& cl, const std::function<bool()>& interrupted,
                        CurrentTrace* trace, RecordInfo* record, std::string* error);

// The conversion of the record that the command line asks for: --trace-kind, --calibration
// and --baseline read. False with the command's line in *error.
bool FitRecordOptions(const FitCommandLine& cl, RecordOptions* conversion, std::string* error);
// The record as read (`raw`) turned into the current the fit takes, as the command turns
// it (a plain trace in amperes as it is), and what was done into *record. False with the
// line in *error that names the trace by `name` ("shot.csv: the trace is a record in
// volts ...").
bool ConvertFitRecord(CurrentTrace raw, const RecordOptions& conversion, const std::string& name,
                      CurrentTrace* trace, RecordInfo* record, std::string* error);

// After PrepareFit: what the record means for the fit (a current integrated from dI/dt
// has the integrated noise of its baseline's scatter; a current's baseline scatter is the
// noise of one point unless --sigma gave one) and for the report (*inputs).
void TakeRecord(RecordInfo record, FitOptions* options, FitInputs* inputs);

// The --set settings that go to the setup: all but the comparison's gain and offset,
// which PrepareFit takes.
std::vector<std::string> SetupOverrides(const FitCommandLine& cl);

// The fit the command line asks for, of `setup` (read, with the --set overrides applied)
// to `trace`: the window, the shift's start, the free parameters with their bounds, the
// starts and the threads, and where the inputs came from for the report. False with the
// command's line in *error ("--free L=200:300: the start 110 nH lies outside the bounds").
bool PrepareFit(const FitCommandLine& cl, const PinchParameters& setup, const CurrentTrace& trace,
                FitOptions* options, FitInputs* inputs, std::string* error);

// The lines that go with the fitted setup of --output: one for each extension item of the
// fitted setup that is not 0, which the file cannot hold, "fitted.pz holds no R0: give
// --set R0=7.9 when it is run"; empty without --output or without such an item.
std::vector<std::string> FittedSetupNotes(const FitCommandLine& cl, const FitResult& result);

// What the fit says about the plasma, as the command line asks (--draws, --seed), on the
// fit's threads and polling its interruption (options.jobs, options.interrupted).
DerivedResult DeriveFitQuantities(const FitCommandLine& cl, const FitOptions& options,
                                  const FitResult& result);

// How the files of a fit ended.
struct FitFilesWritten {
  bool stopped = false;               // `stop` asked before any was written: none is
  std::vector<std::string> failures;  // one line for each file that could not be written
};

// Writes the files the command line asks for (--output, --report, --plot,
// --plot-derived), the report and the figures with what the fit says about the plasma
// when `derived` is given, all or none:
// each is first made ready beside its name (FileReplacements). When one cannot be made
// ready, none is written and the failures say why; when `stop` (if given) returns true
// once all are ready, none is written and *stopped is set; else every one takes its name.
FitFilesWritten WriteFitFiles(const FitCommandLine& cl, const FitInputs& inputs,
                              const CurrentTrace& trace, const FitResult& result,
                              const std::function<bool()>& stop = {},
                              const DerivedResult* derived = nullptr);

// micropinch fit [SETUP] --trace FILE --free NAME[=LO:HI]... : fits the free parameters
// of the setup (SETUP, default setup41.pz, with its --set overrides) to the measured
// current trace, on --jobs threads, and writes the summary to `out`, the fitted setup
// (--output), the JSON report (--report) and the picture (--plot), and with --show shows
// the picture in the picture window until a key is pressed in it (or it is closed, or
// Ctrl-C); messages and, on a terminal, the progress line go to `errors`. Returns the exit code: 0
// done (also when the fit does not reach the trace: a line says so), 2 a command line, setup, trace
// or bound it refuses, 3 an output it could not write (then none is written), 130 after SIGINT
// (143 after SIGTERM), with no output written. A signal that comes once the files take their
// names is too late to stop them: the fit then ends as if it had not come.
int RunFitCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* errors);

// The progress line: "fit: 1234 model runs, 5/16 starts, best RMS 612 A, about 2 s left".
std::string FitProgressText(uint64_t runs, int startsDone, int starts, double bestRms,
                            double elapsedSeconds);

}  // namespace micropinch
