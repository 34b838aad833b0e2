/*
 * Fills lines greedily in one pass from left to right: words join the current line with the blanks
 * before them until the next would pass the width, and a finished line is not revisited.
 */
#include "console/word_wrap.h"

namespace micropinch {

std::vector<std::string> WrapAtWords(std::string_view text, int width, int indent) {
  if (width < 1) width = 1;
  // Leaves each further line room for at least one character: width 2 and indent 5 give indent 1.
  // With an indent equal to the width, the cutting loop below would take nothing each turn and
  // never end.
  if (indent >= width) indent = width - 1;
  if (indent < 0) indent = 0;
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  // The text's own leading blanks stay with the first line.
  while (at < text.size() && text[at] == ' ' && line.size() + 1 < static_cast<size_t>(width))
    line += text[at++];
  size_t room = static_cast<size_t>(width);
  bool lineHasWord = false;
  while (at < text.size()) {
    const size_t blanksEnd = text.find_first_not_of(' ', at);
    if (blanksEnd == std::string_view::npos) break;  // trailing blanks
    const std::string_view blanks = text.substr(at, blanksEnd - at);
    size_t wordEnd = text.find(' ', blanksEnd);
    if (wordEnd == std::string_view::npos) wordEnd = text.size();
    std::string_view word = text.substr(blanksEnd, wordEnd - blanksEnd);
    at = wordEnd;
    // Without a word on the line there is no break, so leading blanks or an indent never go out
    // alone.
    if (lineHasWord && line.size() + blanks.size() + word.size() > room) {
      lines.push_back(line);
      line.assign(static_cast<size_t>(indent), ' ');
      lineHasWord = false;
    } else if (lineHasWord) {
      line += blanks;
    }
    // A word that fills more than a whole line goes out in pieces of the width.
    while (line.size() + word.size() > room) {
      const size_t fits = room - line.size();
      line += word.substr(0, fits);
      word.remove_prefix(fits);
      lines.push_back(line);
      line.assign(static_cast<size_t>(indent), ' ');
    }
    line += word;
    lineHasWord = !word.empty() || lineHasWord;
  }
  // Empty or blank text still gives one line.
  if (lineHasWord || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace micropinch
