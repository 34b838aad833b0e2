#pragma once

#include <stdexcept>
#include <string>

namespace micropinch {

// Ends the program from deep inside it: carries the exit code and the message that
// must reach the user. Only main catches it; it restores the terminal, runs the
// termination handlers, writes the message on the standard output and exits.
class ProgramExit : public std::runtime_error {
 public:
  ProgramExit(int exitCode, const std::string& message)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace micropinch
