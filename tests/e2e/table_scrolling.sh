#!/usr/bin/env bash
# At the plot question the table window pages back over every row of the run: PgUp and
# PgDn a window's height, Home to the first row, End to the summary as written; the
# question stays on row 25, other keys are ignored, and the answer goes on as before.
source "$(dirname "$0")/common.bash"

cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
# The lines that the run writes into the table window, as the batch mode writes them:
# the table rows, an empty line, the header, the stop message and the summary.
(cd "$WORK" && "$BIN" --batch) | sed -n '/^ t,mks /,$p' | sed '1,2d; s/[[:space:]]*$//' > "$WORK/window-lines"
mapfile -t lines < "$WORK/window-lines"
count=${#lines[@]}
[ "$count" -gt 60 ] || fail "the run wrote only $count lines; the test needs more than three windows"
rm -f "$WORK/PZ41.OUT"

row_is() { [ "$(row "$1" | sed 's/[[:space:]]*$//')" = "$2" ]; }
# Waits until the window's first row shows line $1 (1-based) of the run, and checks the
# rest of the window and the question below it.
expect_window_from() {
  local first=$1
  wait_until "row 5 never showed line $first: ${lines[first - 1]}" row_is 5 "${lines[first - 1]}"
  expect_row 14 "${lines[first + 8]}"
  expect_row 24 "${lines[first + 18]}"
  expect_row 25 "Want to see plots (Y/N) ? :"
}

start_program
walk_to_run
wait_for "Want to see plots (Y/N) ? :"
last=$((count - 19))  # the first of the 20 lines above the question
expect_window_from "$last"
expect_row 3 " t,mks  st,cr R,cm   T,eV    Ne,cm-3 Ni,cm-1 CUR,A  an   dB   V,cm/s    tau"

keys Home
expect_window_from 1
keys PgDn
expect_window_from 21
keys x  # ignored, here as anywhere at the question
keys PgUp
expect_window_from 1
keys PgUp  # nothing before the first row
keys End
expect_window_from "$last"
keys PgUp
expect_window_from $((last - 20))
keys PgDn
expect_window_from "$last"
keys PgUp PgUp
expect_window_from $((last - 40))

# The answer shows the window as written again, with the answer after the question.
keys n
wait_for "Want to see plots (Y/N) ? : N"
expect_exit 0
expect_terminal_restored
screen | grep -qxF "${lines[count - 1]}" || fail "the summary is not on the last screen"
finish
