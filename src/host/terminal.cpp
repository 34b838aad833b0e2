#include "host/terminal.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace micropinch {

bool TerminalBuiltIn() {
  return true;
}

namespace {

// What a signal handler needs to give the terminal back: prepared while the program
// is sane, used only with async-signal-safe calls.
struct RestoreData {
  termios savedModes{};
  bool haveModes = false;
  char sequence[256] = {};  // leave the alternate screen, attributes off, cursor on
  size_t sequenceLength = 0;
  // The last screen presented, as lines of text, for the user to read afterwards.
  char screenText[kScreenRows * (kScreenColumns + 1)] = {};
  size_t screenLength = 0;
  volatile sig_atomic_t active = 0;
};
RestoreData g_restore;

void AppendCapability(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(cap);
  if (g_restore.sequenceLength + n >= sizeof g_restore.sequence) return;
  std::memcpy(g_restore.sequence + g_restore.sequenceLength, cap, n);
  g_restore.sequenceLength += n;
}

void WriteAll(const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, data, n);
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// True when the terminal has fewer rows or columns than the text screen.
bool TooSmall() {
  return LINES < kScreenRows || COLS < kScreenColumns;
}

void RestoreFromSignal(int sig) {
  if (g_restore.active) {
    g_restore.active = 0;
    if (g_restore.haveModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.savedModes);
    WriteAll(g_restore.sequence, g_restore.sequenceLength);
    WriteAll(g_restore.screenText, g_restore.screenLength);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                     SIGBUS, SIGFPE,  SIGILL, SIGABRT};

void UpdateScreenText(const ScreenView& view) {
  auto cells = [&view](int row, int column) { return view.At(row, column); };
  int lastRow = -1;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      if (cells(row, column).character != ' ') lastRow = row;
    }
  }
  size_t n = 0;
  for (int row = 0; row <= lastRow; ++row) {
    int end = kScreenColumns;
    while (end > 0 && cells(row, end - 1).character == ' ') --end;
    for (int column = 0; column < end; ++column) {
      g_restore.screenText[n++] = cells(row, column).character;
    }
    g_restore.screenText[n++] = '\n';
  }
  g_restore.screenLength = n;
}

}  // namespace

std::optional<PcKey> PcKeyFromCurses(int ch) {
  auto extended = [](unsigned char scan) { return PcKey{0, scan}; };
  switch (ch) {
    case KEY_UP:
      return extended(scan::kUp);
    case KEY_DOWN:
      return extended(scan::kDown);
    case KEY_LEFT:
      return extended(scan::kLeft);
    case KEY_RIGHT:
      return extended(scan::kRight);
    case KEY_HOME:
      return extended(scan::kHome);
    case KEY_END:
      return extended(scan::kEnd);
    case KEY_PPAGE:
      return extended(scan::kPageUp);
    case KEY_NPAGE:
      return extended(scan::kPageDown);
    case KEY_IC:
      return extended(scan::kInsert);
    case KEY_DC:
      return extended(scan::kDelete);
    case KEY_BACKSPACE:
      return PcKey{8, 0};
    case KEY_ENTER:
      return PcKey{13, 0};
    case '\n':
      return PcKey{13, 0};
    case 127:
      return PcKey{8, 0};
    default:
      break;
  }
  if (ch >= KEY_F(1) && ch <= KEY_F(10)) {
    return extended(static_cast<unsigned char>(scan::kF1 + (ch - KEY_F(1))));
  }
  if (ch > 0 && ch < 256) return PcKey{static_cast<unsigned char>(ch), 0};
  return std::nullopt;  // mouse, resize and keys a PC keyboard has no code for
}

namespace {

// Whether the terminal type in TERM is one ncurses can draw a whole screen on: it must
// know the type, and the terminal must be able to place its cursor (ncurses takes a
// "dumb" terminal too, and then shows nothing until the program ends). Looked up
// without touching the terminal.
bool ScreenTerminal(std::string* error) {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    *error = "the terminal type is unknown (check TERM)";
    return false;
  }
  const char* place = tigetstr(const_cast<char*>("cup"));
  const bool canPlace = place != nullptr && place != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!canPlace) {
    const char* type = std::getenv("TERM");
    *error = std::string("the terminal type ") + (type ? type : "") +
             " cannot place the cursor (check TERM)";
  }
  return canPlace;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string* error) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;  // no error
  if (!ScreenTerminal(error)) return nullptr;
  std::unique_ptr<Terminal> t(new Terminal());
  g_restore.haveModes = ::tcgetattr(STDIN_FILENO, &g_restore.savedModes) == 0;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    *error = "the terminal type is unknown (check TERM)";
    return nullptr;
  }
  set_term(screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  idlok(stdscr, TRUE);
  set_escdelay(50);  // ms: a lone ESC against the start of a key sequence
  if (has_colors()) {
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    bkgdset(COLOR_PAIR(1));
  }
  g_restore.sequenceLength = 0;
  AppendCapability("rmkx");
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
  t->Forget();  // nothing shown yet
  t->active_ = true;
  t->tooSmall_ = TooSmall();
  if (t->tooSmall_) t->ShowSizeNotice();
  g_restore.screenLength = 0;
  g_restore.active = 1;
  for (int sig : kRestoringSignals) std::signal(sig, RestoreFromSignal);
  return t;
}

Terminal::~Terminal() {
  Restore();
}

void Terminal::Restore() {
  if (!active_) return;
  active_ = false;
  g_restore.active = 0;
  endwin();
  std::fflush(stdout);
  WriteAll(g_restore.screenText, g_restore.screenLength);
}

void Terminal::Forget() {
  for (auto& row : shown_) {
    for (auto& cell : row) cell = ScreenCell{'\0', 0};
  }
}

void Terminal::ShowSizeNotice() {
  erase();
  const std::string size = std::to_string(COLS) + " x " + std::to_string(LINES);
  const std::string notice[] = {
      "micropinch needs a terminal of " + std::to_string(kScreenColumns) + " x " +
          std::to_string(kScreenRows) + " characters;",
      "this one has " + size + ". Enlarge it to go on.",
      "(Ctrl-C ends the program.)",
      "",
      keyRefused_ ? "The key was not taken: the screen cannot be shown yet." : "",
  };
  int row = 0;
  for (const std::string& line : notice) mvaddnstr(row++, 0, line.c_str(), COLS);
  move(LINES - 1, 0);
  refresh();
}

std::optional<PcKey> Terminal::Decode(int ch) {
  if (ch == KEY_RESIZE) {
    // The terminal's contents are not to be trusted after a resize: draw it all again.
    Forget();
    clearok(stdscr, TRUE);
    tooSmall_ = TooSmall();
    keyRefused_ = false;
    if (tooSmall_) {
      ShowSizeNotice();
    } else if (lastView_.rows[0] != nullptr) {
      Present(lastView_);
    } else {
      refresh();
    }
    return std::nullopt;
  }
  std::optional<PcKey> key = PcKeyFromCurses(ch);
  // A key typed while the screen cannot be shown answers nothing the user has seen;
  // Ctrl-C (3) still ends the program.
  if (key && tooSmall_ && key->character != 3) {
    if (!keyRefused_) {
      keyRefused_ = true;
      ShowSizeNotice();
    }
    return std::nullopt;
  }
  return key;
}

bool Terminal::KeyReady() {
  if (haveKey_) return true;
  if (!active_) return false;
  nodelay(stdscr, TRUE);
  for (;;) {
    int ch = getch();
    if (ch == ERR) return false;
    if (auto key = Decode(ch)) {
      key_ = *key;
      haveKey_ = true;
      return true;
    }
  }
}

std::optional<PcKey> Terminal::WaitKey() {
  if (haveKey_) {
    haveKey_ = false;
    return key_;
  }
  if (!active_) return std::nullopt;
  nodelay(stdscr, FALSE);
  for (;;) {
    int ch = getch();
    if (ch == ERR) {
      // A closed terminal reads as errors for ever: the input has ended.
      if (::isatty(STDIN_FILENO) == 0) return std::nullopt;
      continue;
    }
    if (auto key = Decode(ch)) return key;
  }
}

void Terminal::Present(const ScreenView& view) {
  if (!active_) return;
  lastView_ = view;
  if (tooSmall_) {
    UpdateScreenText(view);
    return;  // the size notice stays until the terminal is large enough
  }
  for (int row = 0; row < kScreenRows && row < LINES; ++row) {
    for (int column = 0; column < kScreenColumns && column < COLS; ++column) {
      const ScreenCell& cell = view.At(row, column);
      if (cell == shown_[row][column]) continue;
      shown_[row][column] = cell;
      // The bottom-right corner of the terminal cannot take a character without
      // scrolling it on some terminals.
      if (row == LINES - 1 && column == COLS - 1) continue;
      chtype attr = (cell.attribute & 0x08) ? A_BOLD : A_NORMAL;
      mvaddch(row, column, static_cast<unsigned char>(cell.character) | attr);
    }
  }
  move(view.cursorRow < LINES ? view.cursorRow : LINES - 1,
       view.cursorColumn < COLS ? view.cursorColumn : COLS - 1);
  refresh();
  UpdateScreenText(view);
}

void Terminal::Bell() {
  if (active_) beep();
}

}  // namespace micropinch
