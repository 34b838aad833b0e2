#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/command_line.h"

namespace micropinch {

// micropinch scan [SETUP] --vary NAME=VALUES ... : the base setup (SETUP, default
// setup41.pz) with its --set overrides, one CSV line per setup of the grid (scan_csv.h)
// on standard output or in --output FILE, run on --jobs threads (default every usable
// core). Messages and, on a terminal, the progress line go to `errors`. Returns the exit
// code: 0 done, 2 a command line or setup it refuses, 3 output it could not write, 130
// after SIGINT (143 after SIGTERM) with the lines written so far whole.
int RunScanCommand(const CommandLine& commandLine, std::FILE* errors);

// The progress line: "[#######-------------]  350/1000 setups  35%  about 2 s left".
std::string ScanProgressText(uint64_t done, uint64_t total, double elapsedSeconds);

}  // namespace micropinch
