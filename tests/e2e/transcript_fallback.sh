#!/usr/bin/env bash
# Where the full screen cannot be drawn, the program says why and writes a plain
# transcript instead: on a terminal that cannot place its cursor (TERM=dumb), the
# transcript with its prompts on the terminal; with the standard output redirected,
# a line on the terminal that says where the transcript goes and where keys come from.
source "$(dirname "$0")/common.bash"

cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"

PROGRAM_ENV="TERM=dumb" start_program
wait_for "micropinch: the terminal type dumb cannot place the cursor (check TERM)"
joined_screen | grep -qxF "micropinch: the terminal type dumb cannot place the cursor (check TERM); writing a plain transcript instead" ||
  fail "the notice of the dumb terminal is not one line"
wait_for "     micropinching process in a (Z-pinch)-like device. It is"
wait_for "press any key to continue ..."  # the prompt is out before the program waits
screen | grep -q $'\x1b' && fail "escape sequences on the dumb terminal"
keys k Enter  # the terminal's line mode hands both on with Enter: the key, then Enter
wait_for "Setup parameters:"
screen | grep -qxF "Two component mixture parameters:" || fail "no first page in the transcript"
keys C-d  # the end of the input, in the terminal's line mode
wait_for "The keyboard input has ended."
expect_exit 1
expect_terminal_restored

restart_program "> transcript.txt"
here=$(cd "$WORK" && pwd -P)
wait_for "micropinch: the standard output is not a terminal"
joined_screen | grep -qxF "micropinch: the standard output is not a terminal: writing a plain transcript to $here/transcript.txt and reading the keys from the standard input, a line at a time when Enter is pressed" ||
  fail "the notice does not say where the transcript goes: $(joined_screen | head -3)"
wait_until "the intro's prompt never reached the transcript" \
  grep -qF "press any key to continue ..." "$WORK/transcript.txt"
keys k Enter
wait_until "the keys typed did not reach the menu" grep -qxF "Setup parameters:" "$WORK/transcript.txt"
grep -qxF "press any key to continue ...K" "$WORK/transcript.txt" || fail "the intro's key was not echoed"
keys C-d
expect_exit 1
grep -qxF "The keyboard input has ended." "$WORK/transcript.txt" || fail "no word on the ended input"
expect_terminal_restored
finish
