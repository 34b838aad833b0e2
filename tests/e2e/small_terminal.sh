#!/usr/bin/env bash
# A terminal smaller than 80 x 25: the program says that it needs 80 x 25 and takes no
# key until the terminal is resized; then the screen is drawn as the program left it,
# and it goes on. Ctrl-C still ends it while the terminal is too small.
source "$(dirname "$0")/common.bash"

cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
resize() { tmux -L "$SOCKET" resize-window -t e2e -x "$1" -y "$2"; }

PANE_COLUMNS=70 PANE_ROWS=20 start_program
wait_for "micropinch needs a terminal of 80 x 25 characters;"
expect_row 2 "this one has 70 x 20. Enlarge it to go on."
expect_row 3 "(Ctrl-C ends the program.)"
keys k
wait_for "The key was not taken: the screen cannot be shown yet."
resize 80 25
wait_for "press any key to continue ..."
expect_row 1 ""
expect_row 4 "     This is a program which calculates the dynamics of the"
expect_row 24 "press any key to continue ..."  # still waiting: the key was not taken
resize 80 24  # one row short
wait_for "this one has 80 x 24. Enlarge it to go on."
resize 80 25
wait_for "press any key to continue ..."
keys k
wait_for "Two component mixture parameters:"
expect_row 10 "?>>"
keys C-c
expect_exit 130
expect_terminal_restored

PANE_COLUMNS=70 PANE_ROWS=20 restart_program
wait_for "micropinch needs a terminal of 80 x 25 characters;"
keys C-c
expect_exit 130
expect_terminal_restored
finish
