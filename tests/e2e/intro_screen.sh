#!/usr/bin/env bash
# The intro screen on a real terminal: its rows and the prompt on row 24; a letter key
# goes on to the menu, and a cursor key ends the wait with its scan code left waiting,
# which the menu then reads (72, the up arrow, is "H": the help).
source "$(dirname "$0")/common.bash"

start_program
wait_for "press any key to continue ..."
expect_row 4 "     This is a program which calculates the dynamics of the"
expect_row 5 "     micropinching process in a (Z-pinch)-like device. It is"
expect_row 6 "     based on a simple plasma pinch dynamics model designed by"
expect_row 8 "     equations describing radiative energy losses from the"
expect_row 9 "     plasma column in case of radiation trapping."
expect_row 10 "                          micropinch, 2026"
expect_row 24 "press any key to continue ..."
keys k
wait_for "Two component mixture parameters:"
expect_row 10 "?>>"
keys C-c
expect_exit 130
expect_terminal_restored

restart_program
wait_for "press any key to continue ..."
keys Up
wait_for "STRIKE ANY KEY WHEN READY..."
expect_row 10 "?>> You are asked to change values of the menu items or accept suggested ones."
keys C-c
expect_exit 130
expect_terminal_restored

# Without a terminal the same text arrives as a transcript, keys read from standard
# input: the key is echoed in upper case after the prompt, and the program goes on to
# the menu until the input ends.
code=0
printf 'k' | (cd "$WORK" && "$BIN") > "$WORK/transcript.txt" || code=$?
[ "$code" = 1 ] || fail "ended input: exit code $code, expected 1"
grep -qxF "press any key to continue ...K" "$WORK/transcript.txt" || fail "the key was not echoed in upper case"
grep -qxF "Two component mixture parameters:" "$WORK/transcript.txt" || fail "no menu after the intro"
grep -qF "The keyboard input has ended." "$WORK/transcript.txt" || fail "no word on the ended input"
# Input that ends at the intro's prompt: the prompt's line is ended before the word.
code=0
printf '' | (cd "$WORK" && "$BIN") > "$WORK/ended.txt" || code=$?
[ "$code" = 1 ] || fail "input ended at the intro: exit code $code, expected 1"
[ "$(tail -n 2 "$WORK/ended.txt")" = $'press any key to continue ...\nThe keyboard input has ended.' ] ||
  fail "the intro's prompt and the word on the ended input: $(tail -n 2 "$WORK/ended.txt")"
grep -q $'\x1b' "$WORK/transcript.txt" && fail "escape sequences in the transcript"
finish
