#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/command_line.h"

namespace micropinch {

// micropinch scan [SETUP] --vary NAME=VALUES ... : the base setup (SETUP, default
// setup41.pz) with its --set overrides, one CSV line per setup of the grid (scan_csv.h)
// on standard output or in --output FILE, run on --jobs threads (default every usable
// core); --shard K/N or slurm runs a part of it. Into a file, FILE.json beside it
// (scan_record.h) says which scan it holds, and seals the file once the scan is done;
// --resume FILE continues the scan FILE holds after its last whole line. The file is
// the scan's alone while it runs (HeldFile). Messages and, on a terminal, the progress
// line go to `errors`. Returns the exit code: 0 done, 2 a command line, setup or file to
// resume it refuses, or a file that another scan or merge is writing, 3 output it could
// not write, 130 after SIGINT (143 after SIGTERM) with the lines written so far whole,
// from the first moment on.
int RunScanCommand(const CommandLine& commandLine, std::FILE* errors);

// The progress line: "[#######-------------]  350/1000 setups  35%  about 2 s left". The
// time left comes from the pace of the setups done in `elapsedSeconds`, those after the
// `before` that an interrupted scan had written.
std::string ScanProgressText(uint64_t done, uint64_t total, double elapsedSeconds,
                             uint64_t before = 0);

}  // namespace micropinch
