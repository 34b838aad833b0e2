#pragma once

#include "console/console.h"
#include "console/text_stream.h"
#include "plots/plot_ranges.h"

namespace micropinch {

// The range dialogue before the pictures, in text mode, on the console whatever the
// output mode: it offers to list the limits, to store them in a scale-values file, and
// then to change them (read from a file, or pair by pair from the keyboard) and store
// them again, until the user declines to change more. Keys are taken without echo and
// compared in upper case; a key without a character code counts as a key other than
// "Y", and its scan code is the next key read.
//
// Beyond the bare dialogue: a store that fails, or a load that finds no file or a short
// one, is told in one line naming the file and the reason, and the dialogue goes on. A
// typed limit that is not a number, or not above zero (every plotted quantity is drawn
// on a logarithmic axis), keeps the old value, and a line says so.
void RunRangeDialogue(Console& console, TextStream& out, PlotRanges& ranges);

}  // namespace micropinch
