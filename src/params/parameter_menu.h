#pragma once

#include <string>

#include "console/console.h"
#include "console/text_stream.h"
#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

// What the parameter menu works on.
struct MenuContext {
  Console& console;
  TextStream& out;  // the standard output, attached to the console
  PinchParameters& params;
  PinchState& state;
  std::string defaultsFileName;
  char lastKey = 0;  // the key most recently read
};

// The three-page dialogue in which the user reviews and edits the parameters before
// the run: the mixture, the discharge set-up, the program parameters. Loads the
// defaults file first; "d" saves all three pages to it, and a notice under the page
// names the file written (or why it could not be). Returns when the last page is
// left with a parameter set the model can run; a set it cannot run is named on
// leaving, and the dialogue starts again on the first page with every value kept.
void RunParameterMenu(MenuContext& menu);

// Writes "?>>" and reads keys until one is legal: Enter, Ctrl-Z, "1".."9", "D", "H"
// (letters in either case). Returns it upper-cased.
int ReadMenuKey(MenuContext& menu);

// Writes "STRIKE ANY KEY WHEN READY..." at column 25, row 24 and waits until a key is
// waiting, without taking it.
void WaitStrikeAnyKey(MenuContext& menu);

}  // namespace micropinch
