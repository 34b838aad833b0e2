#pragma once

namespace micropinch {

// Exit codes of the program and of its commands for scripts (doc/session.md, "Exit codes").
inline constexpr int kExitNormal = 0;
inline constexpr int kExitTooManyRows = 1;
inline constexpr int kExitRefusedSetup = 2;
inline constexpr int kExitPlotsNotWritten = 3;   // batch --plots: a picture could not be written
inline constexpr int kExitRecordNotWritten = 3;  // --csv: the table or its record was not written
// batch: the printer or the results file did not get all of the run's text
inline constexpr int kExitOutputLost = 4;

// The commands for scripts (scan, merge, fit): done; a command line, setup or input
// refused; an output that could not be written.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitNotWritten = 3;

}  // namespace micropinch
