#pragma once

#include <string>

namespace micropinch {

inline constexpr size_t kDriverPathLimit = 66;

// What the command line asks for.
struct CommandLine {
  std::string driverPath;    // first plain argument, cut to 66 characters
  std::string printer;       // --printer TARGET; empty: environment or the spool file
  bool batch = false;        // --batch [SETUP]
  std::string setupPath;     // the batch run's defaults file
  std::string plotsDir;      // --plots DIR: result pictures as PNG files there
  std::string testCardPath;  // --test-card FILE.png
  bool help = false;
  bool version = false;
  std::string error;  // set when the command line cannot be understood
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text for --help and for a command line that cannot be understood.
std::string UsageText();

}  // namespace micropinch
