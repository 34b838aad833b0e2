#pragma once

#include <string>
#include <string_view>

#include "host/byte_sink.h"

namespace micropinch {

// The program's standard output as a byte sink, written straight through with no stdio
// buffer: each Write reaches the file or pipe before it returns, so what a reader sees
// ends where a Write ended. Open and Create do nothing (it is always open), nor does Close.
class StandardOutputSink : public ByteSink {
 public:
  bool Open(std::string*) override { return true; }
  bool Write(std::string_view bytes, std::string* error) override;
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "standard output"; }
};

// True when standard error is a terminal, where a progress line may be shown.
bool StandardErrorIsTerminal();

// Rewrites the one line at the cursor of standard error with `text`: a carriage return,
// the text, and blanks over what is left of a longer line before.
void ShowStatusLine(std::string_view text);
// Ends the status line, so that what follows starts on a line of its own.
void EndStatusLine();

// The processors this process may run on (its affinity mask, as a batch system such as
// Slurm sets it), at least 1.
int UsableProcessors();

}  // namespace micropinch
