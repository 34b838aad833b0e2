#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "console/number_line.h"
#include "console/text_screen.h"
#include "console/text_stream.h"
#include "host/key_source.h"
#include "host/screen_sink.h"

namespace micropinch {

// How often the console asks its key source and shows the screen. KeyWaiting runs
// after every integration step, so it asks the operating system at most once per
// poll interval, and reads the clock only on every clockEvery-th call in between (a
// step takes a few hundred ns, the clock a few tens). A zero poll interval asks the
// key source on every call.
struct ConsoleTiming {
  std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(1);
  std::chrono::nanoseconds presentInterval = std::chrono::milliseconds(20);
  int clockEvery = 32;
};

// The result of ReadNumberLine: the number, or the word that was not one.
struct NumberEntry {
  bool ok = false;
  double value = 0;
  std::string word;  // the first word of the line, when it was not a number
};

inline constexpr int kLineInputLimit = 126;  // characters kept per input line
inline constexpr int kCtrlC = 3;

// The text console of the program: the text screen with its window and cursor,
// the keyboard with PC key codes, and line input with echo. It is the console
// target of the standard text stream. Ctrl-C ends the program from any key read
// (ProgramExit with code 130); input that ends for good ends it with code 1.
class Console : public TextSink {
 public:
  Console(KeySource& keys, ScreenSink& sink, ConsoleTiming timing = {});

  void ClearTextWindow();
  void PlaceCursor(int column, int row);
  void SetTextWindow(int left, int top, int right, int bottom);
  void SetBrightWhite();

  void Write(std::string_view text) override;
  void EndLine() override;

  // True when a key is waiting; does not take it.
  bool KeyWaiting();
  // Waits until a key is waiting, without taking it (KeyWaiting polled until true,
  // without spinning).
  void WaitUntilKeyWaiting();
  // Waits for a key and takes it, without echo. A key without a character code gives
  // 0, and its scan code on the next call.
  int GetKey();
  // As GetKey, but a key without a character code gives 27 (ESC), then its scan code.
  int GetKeyChar();

  // Reads lines with echo until one holds a word, which is taken as a decimal number;
  // the rest of that line is discarded.
  NumberEntry ReadNumberLine();
  // Reads one line with echo and returns it whole.
  std::string ReadTextLine();

  // From now on the rows that scroll out of the top of the text window are kept in
  // `rows` (nullptr: no longer), for ScrollWindowView; `rows` must outlive its use.
  void KeepScrolledRows(ScrolledRows* rows) { screen_.KeepScrolledRows(rows); }
  // Pages the text window's rows above the cursor's row over the rows kept, for a key
  // without a character code: PgUp and PgDn a window's height back or forth, Home to
  // the first row kept, End to the rows as written. The cursor's row, where a prompt
  // waits, stays. False for any other scan code, which changes nothing. Only the
  // screen changes: a transcript gets nothing.
  bool ScrollWindowView(int scanCode);

  // Shows the screen on the backend now if it changed.
  void Present();

  const TextScreen& screen() const { return screen_; }
  // Puts back a screen taken earlier with screen() (a copy): what was written since is
  // gone, and the backend shows the screen as it was at its next present.
  void RestoreScreen(const TextScreen& saved);

 private:
  int TakeKey(unsigned char extendedLead);
  bool Poll();
  void Fetch();
  std::string ReadLine();
  void EraseLastEcho();

  KeySource& keys_;
  ScreenSink& sink_;
  ConsoleTiming timing_;
  TextScreen screen_;
  unsigned long presentedChanges_ = ~0UL;
  std::chrono::steady_clock::time_point nextPoll_{};
  std::chrono::steady_clock::time_point nextPresent_{};
  int callsUntilClock_ = 0;

  bool Pending() const { return pending_.has_value() || pendingScan_ >= 0; }

  // A key taken from the source but not yet from the console, and the scan code owed
  // after the 0 or 27 of a key without a character code.
  std::optional<PcKey> pending_;
  int pendingScan_ = -1;
};

}  // namespace micropinch
