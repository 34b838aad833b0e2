#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace micropinch {

// Breaks a line of text into lines of at most `width` characters at the blanks between
// words, for a window in which the console would otherwise wrap in the middle of a
// word. The first line keeps the text's own leading blanks; each further line begins
// with `indent` blanks. The blanks at a break are dropped, those inside a line kept. A
// word longer than a line's room is cut at the width, the only place it can go.
// REQUIRES: indent < width.
std::vector<std::string> WrapAtWords(std::string_view text, int width, int indent);

}  // namespace micropinch
