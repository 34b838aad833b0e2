#pragma once

#include <cstdio>

#include "app/command_line.h"

namespace micropinch {

// micropinch merge PART... [--output FILE]: the parts of one scan, each written with
// --shard and --output (PART.json beside it), checked (studies/scan_parts.h) and merged
// into the bytes of the scan run in one process, on standard output or in FILE (with
// FILE.json, the sealed record of the whole scan, written first; FILE is the merge's
// alone while it is replaced, and SIGINT, SIGTERM and SIGHUP wait until both files are
// in place). A refusal is one line on `errors`, naming the part and the index or the
// line, and writes nothing. Returns 0 done, 2 parts it refuses or a FILE that another
// scan or merge is writing, 3 output it could not write.
int RunMergeCommand(const CommandLine& commandLine, std::FILE* errors);

}  // namespace micropinch
