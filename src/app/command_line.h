#pragma once

#include <string>
#include <vector>

namespace micropinch {

inline constexpr size_t kDriverPathLimit = 66;
inline constexpr int kMaxJobs = 1024;  // threads of a scan: more would only cost memory

// What the command line asks for.
struct CommandLine {
  std::string driverPath;              // first plain argument, cut to 66 characters
  std::string printer;                 // --printer TARGET; empty: environment or the spool file
  bool batch = false;                  // --batch [SETUP]
  std::string setupPath;               // the batch run's defaults file
  std::string plotsDir;                // --plots DIR: result pictures as PNG files there
  std::string testCardPath;            // --test-card FILE.png
  bool list = false;                   // --list [SETUP]: the parameter tables, then the end
  std::vector<std::string> overrides;  // --set NAME=VALUE, in order (--batch, --list, scan)
  std::string csvPath;                 // --csv FILE: the table as CSV, FILE.json beside it
  bool scan = false;                   // scan [SETUP]: one CSV line per setup of a grid
  std::vector<std::string> varies;     // scan --vary NAME=VALUES, in order
  std::string outputPath;              // scan --output FILE; empty: standard output
  int jobs = 0;                        // scan --jobs N; 0: DefaultJobs
  std::string shard;                   // scan --shard K/N or slurm; empty: the whole grid
  std::string resumePath;              // scan --resume FILE: continue the scan in FILE
  std::string plotPath;                // scan --plot FIGURE: the scan's figure (.png .svg .pdf)
  std::string plotValue;               // scan --plot-value NAME: the column it shows
  bool merge = false;                  // merge PART...: the parts of a scan into one
  std::vector<std::string> parts;      // merge's PART files
  bool fit = false;                    // fit ...: the arguments after "fit" (app/fit_command.h)
  std::vector<std::string> fitArguments;
  bool plot = false;  // plot ...: the arguments after "plot" (app/plot_command.h)
  std::vector<std::string> plotArguments;
  bool help = false;
  bool version = false;
  std::string error;  // set when the command line cannot be understood
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text for --help and for a command line that cannot be understood.
std::string UsageText();

}  // namespace micropinch
