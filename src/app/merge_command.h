#pragma once

#include <cstdio>

#include "app/command_line.h"

namespace micropinch {

// micropinch merge PART... [--output FILE]: the parts of one scan, each written with
// --shard and --output (PART.json beside it), checked (studies/scan_parts.h) and merged
// into the bytes of the scan run in one process, on standard output or in FILE (with
// FILE.json, the record of the whole scan). A refusal is one line on `errors`, naming
// the part and the index, and writes nothing. Returns 0 done, 2 parts it refuses, 3
// output it could not write.
int RunMergeCommand(const CommandLine& commandLine, std::FILE* errors);

}  // namespace micropinch
