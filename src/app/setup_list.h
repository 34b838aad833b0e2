#pragma once

#include <cstdio>

#include "app/command_line.h"

namespace micropinch {

// micropinch --list [SETUP]: the setup (default setup41.pz) with its --set overrides as
// the three parameter tables of the menu pages, the program page's derived line
// included, as the run's listing shows them, on `out`; then the end. Returns the exit
// code: 0, or 2 when the setup cannot be read, an override cannot be applied, or the
// model cannot run the set (the tables are shown, the reasons follow on `errors`).
int ListSetup(const CommandLine& commandLine, std::FILE* out, std::FILE* errors);

}  // namespace micropinch
