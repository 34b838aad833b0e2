#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/fit_command.h"
#include "host/interrupt_signals.h"

namespace micropinch {

// Several shots of one setup: `micropinch fit SETUP --trace a.csv --trace b.csv:P=2.5
// --free P --free shift --shared L` fits them together, L common to all and P and the
// shift each shot's own; `--each` fits each shot alone into one table.

// A --trace argument: FILE, or FILE:NAME=VALUE[,NAME=VALUE]... with the shot's own
// settings (menu names and values, as --set), applied to that shot's setup after --set.
struct ShotTrace {
  std::string path;
  std::vector<std::string> overrides;  // NAME=VALUE, in order
};

// Splits a --trace argument at its last ':' when all that follows it is one or more
// NAME=VALUE items separated by commas, each with a name before its '='; a ':' at the
// very end ends the path with no overrides (for a path with a ':' followed by what looks
// like NAME=VALUE: "run:a=1.csv:"). Otherwise the whole argument is the path
// ("C:/shots/a.csv", "12:30.csv").
void SplitShotTrace(const std::string& text, ShotTrace* shot);

// What the command line cannot do with its traces, or empty: several --trace without
// --shared or --each, --shared with --each or with one trace, --table without shots,
// and the outputs of a single fit (--output, --show; --report and --plot with --each).
std::string ShotsCommandLineProblem(const FitCommandLine& cl);

// The overrides of the --trace argument `text`, each checked (a menu name and a value
// it holds, or gain and offset; not a --shared parameter) and appended to *overrides.
// False with one line naming the shot in *error: "--trace b.csv:P=x: P=x: x is not a
// number (P in torr)".
bool ShotTraceOverrides(const FitCommandLine& cl, const std::string& text,
                        std::vector<std::string>* overrides, std::string* error);

// The free parameters of every shot: --free's, and each --shared NAME that is not among
// them (--shared NAME implies --free NAME; --shared NAME=LO:HI gives its bounds, which a
// --free NAME=LO:HI must not give as well), and the shared names in order. False with
// one line in *error.
bool SharedFree(const FitCommandLine& cl, std::vector<std::string>* free,
                std::vector<std::string>* sharedNames, std::string* error);

// What a fit of several shots gave: as RunFitShots writes it, or the Python module
// returns it.
struct ShotsRun {
  int code = 0;              // the exit code
  bool interrupted = false;  // nothing written, nothing else set
  std::string error;         // refused (code 2): the line, and nothing written
  int errorNumber = 0;       // the system's error number when the setup could not be read
  std::string failedTrace;   // the trace that could not be read, when one could not
  std::vector<std::string> setupWarnings;  // of the setup file's values
  std::string summary;                     // for standard output
  std::vector<std::string> warnings;       // "FILE: line" for each shot's shortfalls
  std::vector<std::string> failures;       // files not written (code 3; then none is)
  std::string report;                      // the joint fit's JSON report (not with --each)
  std::string table;                       // the CSV table of shots
  std::vector<FitResult> rows;             // each shot's fit, alone or its part of the joint
};

// The fit of several shots or each alone, its files written all or none; `interrupted`
// is polled as FitOptions::interrupted is, `status` (if given) takes the progress line,
// and `beforeRenames` (if given) is called once the files are ready: true stops them
// (interrupted).
ShotsRun FitShots(const FitCommandLine& cl, const std::function<bool()>& interrupted,
                  const std::function<void(const std::string&)>& status,
                  const std::function<bool()>& beforeRenames);

// Runs the fit of several shots (--shared) or each alone (--each), as RunFitCommand
// says for the exit codes: 0 done, 2 refused, 3 an output not written (then none is),
// 130 or 143 after a signal with nothing written.
int RunFitShots(const FitCommandLine& cl, InterruptSignals& signals, std::FILE* out,
                std::FILE* errors);

}  // namespace micropinch
