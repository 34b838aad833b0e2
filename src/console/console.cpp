#include "console/console.h"

#include <limits>

#include "host/program_exit.h"

namespace micropinch {

Console::Console(KeySource& keys, ScreenSink& sink, ConsoleTiming timing)
    : keys_(keys), sink_(sink), timing_(timing) {}

void Console::ClearTextWindow() {
  screen_.ClearWindow();
  sink_.CursorMoved();
}

void Console::PlaceCursor(int column, int row) {
  screen_.PlaceCursor(column, row);
  sink_.CursorMoved();
}

void Console::SetTextWindow(int left, int top, int right, int bottom) {
  screen_.SetWindow(left, top, right, bottom);
  sink_.CursorMoved();
}

void Console::SetBrightWhite() {
  screen_.SetAttribute(TextScreen::kBrightWhiteAttribute);
}

void Console::Write(std::string_view text) {
  screen_.Write(text);
  sink_.Text(text);
  if (text.find('\a') != std::string_view::npos) sink_.Bell();
}

void Console::EndLine() {
  screen_.NewLine();
  sink_.LineEnd();
}

void Console::RestoreScreen(const TextScreen& saved) {
  screen_.RestoreFrom(saved);
  Present();
}

bool Console::ScrollWindowView(int scanCode) {
  const int page = screen_.CursorRow() - screen_.windowTop();  // the rows above the prompt
  const int back = screen_.rowsBack();
  switch (scanCode) {
    case scan::kPageUp:
      screen_.ShowRowsBack(back + page);
      return true;
    case scan::kPageDown:
      screen_.ShowRowsBack(back > page ? back - page : 0);
      return true;
    case scan::kHome:
      screen_.ShowRowsBack(std::numeric_limits<int>::max());
      return true;
    case scan::kEnd:
      screen_.ShowRowsBack(0);
      return true;
    default:
      return false;
  }
}

void Console::Present() {
  if (screen_.changes() == presentedChanges_) return;
  presentedChanges_ = screen_.changes();
  sink_.Present(screen_.View());
}

// Moves one key from the source into pending_; Ctrl-C ends the program here,
// whoever asked.
void Console::Fetch() {
  std::optional<PcKey> key = keys_.WaitKey();
  if (!key) {
    Present();
    throw ProgramExit(1, "The keyboard input has ended.");
  }
  if (key->character == kCtrlC) {
    Present();
    throw ProgramExit(130, "");
  }
  pending_ = key;
}

bool Console::Poll() {
  if (Pending()) return true;
  if (--callsUntilClock_ > 0) return false;
  callsUntilClock_ = timing_.pollInterval.count() > 0 ? timing_.clockEvery : 1;
  auto now = std::chrono::steady_clock::now();
  if (now >= nextPresent_) {
    nextPresent_ = now + timing_.presentInterval;
    Present();
  }
  if (now < nextPoll_) return false;
  nextPoll_ = now + timing_.pollInterval;
  if (!keys_.KeyReady()) return false;
  Fetch();
  return true;
}

bool Console::KeyWaiting() {
  return Poll();
}

void Console::WaitUntilKeyWaiting() {
  if (Pending()) return;
  Present();
  Fetch();
}

int Console::TakeKey(unsigned char extendedLead) {
  if (pendingScan_ >= 0) {
    int scan = pendingScan_;
    pendingScan_ = -1;
    return scan;
  }
  if (!pending_) {
    Present();
    Fetch();
  }
  PcKey key = *pending_;
  pending_.reset();
  if (key.character != 0) return key.character;
  pendingScan_ = key.scan;
  return extendedLead;
}

int Console::GetKey() {
  return TakeKey(0);
}

int Console::GetKeyChar() {
  return TakeKey(27);
}

void Console::EraseLastEcho() {
  int column = screen_.CursorColumn();
  int row = screen_.CursorRow();
  if (column > screen_.windowLeft()) {
    --column;
  } else if (row > screen_.windowTop()) {
    column = screen_.windowRight();
    --row;
  } else {
    return;
  }
  screen_.PlaceCursor(column - screen_.windowLeft() + 1, row - screen_.windowTop() + 1);
  // A blank in the window's last column would wrap the cursor on; put it back.
  screen_.Put(' ');
  screen_.PlaceCursor(column - screen_.windowLeft() + 1, row - screen_.windowTop() + 1);
}

// Line input: printable characters are echoed and kept (at most kLineInputLimit),
// Backspace deletes the last one, ESC clears the line, Enter ends it and moves to the
// next line. Keys without a character code are ignored. The echo shows on the screen;
// the finished line reaches a transcript as text.
std::string Console::ReadLine() {
  std::string line;
  for (;;) {
    int key = GetKey();
    if (key == 0) {
      GetKey();  // the scan code of a cursor or function key: no part of a line
      continue;
    }
    if (key == 13) break;
    if (key == 8 || key == 127) {
      if (!line.empty()) {
        line.pop_back();
        EraseLastEcho();
      }
    } else if (key == 27) {
      while (!line.empty()) {
        line.pop_back();
        EraseLastEcho();
      }
    } else if (key >= 32 && key != 127 && static_cast<int>(line.size()) < kLineInputLimit) {
      line += static_cast<char>(key);
      screen_.Put(static_cast<char>(key));
    }
  }
  sink_.Text(line);
  EndLine();
  return line;
}

NumberEntry Console::ReadNumberLine() {
  for (;;) {
    std::string line = ReadLine();
    NumberEntry entry;
    std::string_view word;
    switch (ParseNumberWord(line, &entry.value, &word)) {
      case NumberWord::kNoWord:
        continue;
      case NumberWord::kNumber:
        entry.ok = true;
        return entry;
      case NumberWord::kNotNumber:
        entry.word = std::string(word);
        entry.value = 0;
        return entry;
    }
  }
}

std::string Console::ReadTextLine() {
  return ReadLine();
}

}  // namespace micropinch
