#pragma once

#include "console/console.h"
#include "console/text_stream.h"

namespace micropinch {

// Shows the intro screen and waits for a key: "press any key to continue ..." on row
// 24, the key (upper case) written after it. A key without a character code ends the
// wait with ESC, which is written; its scan code stays waiting for whoever reads the
// keyboard next. Returns the key read.
char ShowIntroScreen(Console& console, TextStream& out);

}  // namespace micropinch
