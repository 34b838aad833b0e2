#pragma once

#include <memory>
#include <string>

#include "host/key_source.h"
#include "host/screen_sink.h"

namespace micropinch {

// The interactive console on a real terminal, through ncurses: keys decoded from the
// terminal's escape sequences into PC key codes (terminfo knows them for any terminal),
// and the text screen mirrored onto it. The terminal runs raw, so Ctrl-C and Ctrl-Z
// arrive as the characters 3 and 26.
//
// A terminal smaller than the text screen shows instead a notice that the program
// needs 80 x 25 and takes no key but Ctrl-C, until it is resized to hold the screen;
// the screen is then drawn as the program left it.
//
// Restore() gives the terminal back as it was and writes the last screen's text onto
// it, so the run summary stays readable after the program has ended. A terminating or
// fatal signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) restores the terminal the same way before the signal takes its course.
class Terminal : public KeySource, public ScreenSink {
 public:
  // Takes over the terminal on standard input and output; nothing when either is no
  // terminal, or when the terminal cannot be used (then the reason goes to `error`).
  static std::unique_ptr<Terminal> Open(std::string* error);
  ~Terminal() override;

  void Restore();

  bool KeyReady() override;
  std::optional<PcKey> WaitKey() override;
  void Present(const ScreenView& view) override;
  void Bell() override;

 private:
  Terminal() = default;
  // Takes one key code from ncurses: a resize redraws, a key is mapped to its PC key
  // (nothing while the terminal is too small).
  std::optional<PcKey> Decode(int ch);
  void Forget();  // the terminal's contents are unknown: the next present draws them all
  void ShowSizeNotice();

  bool active_ = false;
  bool tooSmall_ = false;    // fewer rows or columns than the text screen
  bool keyRefused_ = false;  // a key was typed while too small, and said so
  bool haveKey_ = false;
  PcKey key_{};
  ScreenCell shown_[kScreenRows][kScreenColumns];
  ScreenView lastView_;  // what was presented last, to draw again after a resize
};

// False in a program built without ncurses (MICROPINCH_TERMINAL=OFF, host/terminal_absent.cpp):
// Open then never gives a terminal, and the interactive program has no screen to run on.
bool TerminalBuiltIn();

// Maps one ncurses key code to a PC key, or nothing for a code without a PC key.
std::optional<PcKey> PcKeyFromCurses(int ch);

}  // namespace micropinch
