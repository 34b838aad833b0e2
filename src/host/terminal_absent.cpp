// The terminal of a program built without ncurses: there is none. The batch mode, the
// commands for scripts and the plain transcript need no terminal.
#include "host/terminal.h"

namespace micropinch {

bool TerminalBuiltIn() {
  return false;
}

std::unique_ptr<Terminal> Terminal::Open(std::string*) {
  return nullptr;
}

Terminal::~Terminal() = default;

void Terminal::Restore() {}

bool Terminal::KeyReady() {
  return false;
}

std::optional<PcKey> Terminal::WaitKey() {
  return std::nullopt;
}

void Terminal::Present(const ScreenView&) {}

void Terminal::Bell() {}

}  // namespace micropinch
