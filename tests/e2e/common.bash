# Shared helpers of the end-to-end tests: a private tmux server, a scratch working
# directory, and checks on what the pane shows. Source it; $1 of the test is the
# micropinch binary.
set -euo pipefail

# A feature that this build left out (CMake sets MICROPINCH_BUILT_WITHOUT, ",terminal,"
# for example): a test that drives it (its screens in tmux, its window under Xvfb) is
# skipped with the reason.
case "${MICROPINCH_BUILT_WITHOUT:-}" in *,terminal,*)
  ! grep -q 'start_program' "$0" || { echo "SKIP: this build has no terminal (ncurses)"; exit 77; } ;;
esac
case "${MICROPINCH_BUILT_WITHOUT:-}" in *,window,*)
  ! grep -qi 'xvfb' "$0" || { echo "SKIP: this build has no picture window (SDL2)"; exit 77; } ;;
esac

BIN=$(readlink -f "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/micropinch-e2e.XXXXXX")
SOCKET="micropinch-e2e-$$-1"
sockets=("$SOCKET")
failures=0

cleanup() {
  for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Starts micropinch with the given arguments (shell words: a redirection may be among
# them) in an 80 x 25 pane, in $WORK; the exit code lands in $WORK/exit-code when it
# ends. PANE_COLUMNS and PANE_ROWS give the pane another size, PROGRAM_ENV variable
# assignments for the program ("TERM=dumb").
start_program() {
  tmux -L "$SOCKET" -f /dev/null new-session -d -s e2e -x "${PANE_COLUMNS:-80}" -y "${PANE_ROWS:-25}" \
    "cd '$WORK' && stty -g > '$WORK/modes-before'; ${PROGRAM_ENV:-} '$BIN' $*; echo \$? > '$WORK/exit-code.tmp'; stty -g > '$WORK/modes-after'; mv '$WORK/exit-code.tmp' '$WORK/exit-code'; sleep 600"
}

screen() { tmux -L "$SOCKET" capture-pane -p -t e2e; }
# The pane with the lines that the terminal wrapped joined again.
joined_screen() { tmux -L "$SOCKET" capture-pane -p -J -t e2e; }
row() { screen | sed -n "${1}p"; }
keys() { tmux -L "$SOCKET" send-keys -t e2e "$@"; }

# Waits until the pane shows the text (up to 10 s); a second argument names the function
# that prints the pane (default screen).
wait_for() {
  local text=$1 view=${2:-screen}
  for _ in $(seq 100); do
    "$view" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $text"
  screen >&2
  return 1
}

# Waits until the command succeeds (up to 10 s), for what the screen does not show,
# such as a file being written; the description says what never happened.
wait_until() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
  return 1
}

# From the intro through the three menu pages, each left as it is with Enter; the keys
# given (a run-time key, say) follow the last Enter at once.
walk_to_run() {
  wait_for "press any key to continue ..."
  keys Space
  wait_for "Two component mixture parameters:"
  keys Enter
  wait_for "Setup parameters:"
  keys Enter
  wait_for "Program parameters:"
  keys Enter "$@"
}

# From the end of the run to picture 1: plots yes, the data limits (no range dialogue).
walk_to_first_picture() {
  wait_for "Want to see plots (Y/N) ? :"
  keys y
  wait_for "Want to see Min and Max Values for Pictures (Y/N) ?"
  keys n
  wait_for "Picture 1 of 12"
}

# Waits for the program to end and checks its exit code.
expect_exit() {
  local want=$1
  for _ in $(seq 100); do
    [ -s "$WORK/exit-code" ] && break
    sleep 0.1
  done
  local got
  got=$(cat "$WORK/exit-code" 2>/dev/null || echo "none")
  [ "$got" = "$want" ] || fail "exit code $got, expected $want"
}

# The terminal modes after the program are the modes before it.
expect_terminal_restored() {
  cmp -s "$WORK/modes-before" "$WORK/modes-after" || fail "the terminal modes were not restored"
}

# The process id of the program running in this test's pane (a child of the pane's
# shell; other tests may be running the same binary at the same time).
program_pid() {
  local shell
  shell=$(tmux -L "$SOCKET" list-panes -t e2e -F '#{pane_pid}')
  pgrep -P "$shell" -f -- "$BIN" || true
}

# Starts the program afresh in a new pane, on a tmux server of its own: a new server
# on the socket of one just killed could meet it still shutting down.
restart_program() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  SOCKET="micropinch-e2e-$$-$((${#sockets[@]} + 1))"
  sockets+=("$SOCKET")
  rm -f "$WORK/exit-code"
  start_program "$@"
}

expect_row() {
  local n=$1 want=$2 got
  got=$(row "$n" | sed 's/[[:space:]]*$//')
  [ "$got" = "$want" ] || fail "row $n is '$got', expected '$want'"
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
