#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"

namespace micropinch {

// The files a run reads or writes besides the CSV and the pictures: each with the words
// that name it in a refusal.
struct RunFiles {
  std::string resultsFile;  // "PZ41.OUT" in the working folder
  std::string printerFile;  // the printer target when it is a file or device; empty for a command
  std::string setup;        // the setup read (and, in the menu, saved)
};

// The files of a run: the results file, the printer target (`printerTarget` as
// ChoosePrinterTarget gives it) and the setup of the command line.
RunFiles FilesOfRun(const CommandLine& cl, const std::string& printerTarget);

// Whether the names of --csv (and its record FILE.json) and of the pictures of --plots
// DIR (DIR/plot-rRR-pPP.png) stay apart from each other and from the run's other files:
// one of them that is the results file, the printer file or the setup would mix two
// outputs in one file or write over the setup. Names are compared as files
// (SameFile), not as texts. Empty when they stay apart, else the one line that
// refuses them.
std::string OutputNameClash(const CommandLine& cl, const RunFiles& files);

// A file of a command with the words that name it in a refusal ("--report r.json", "the
// trace t.csv").
struct NamedFile {
  std::string path;  // empty: no file
  std::string words;
};

// Whether each of a command's outputs has a file of its own: none of `outputs` is
// another of them or one of the command's `inputs`, compared as files (SameFile: through
// links, hard links and other spellings of the name). Empty when they stay apart, else
// the words for the first clash: "--report t.csv is the trace t.csv".
std::string NameClash(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs);

}  // namespace micropinch
