#!/usr/bin/env bash
# UTF-8 typed into a number item on a real terminal: every byte beyond ASCII shows as
# one "?" in the echo and in the quoted word, so the screen the program keeps and the
# terminal agree, and later pages and notices are drawn where they belong.
source "$(dirname "$0")/common.bash"

cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
start_program
wait_for "press any key to continue ..."
keys Space
wait_for "Two component mixture parameters:"

keys 1
wait_for "item No1 =?"
keys -H c3 a9 31  # e acute in UTF-8, then "1"
wait_for "item No1 =? ??1"
keys Enter
wait_for "is not a number"
expect_row 10 '"??1" is not a number; item 1 keeps its value.'
expect_row 11 "?>>"

keys 1
wait_for "item No1 =?"
keys -H ef bc 95  # a fullwidth five
wait_for "item No1 =? ???"
expect_row 11 "?>>item No1 =? ???"
keys Enter
wait_for '"???" is not a number'

# A plain word afterwards: the page and the notice, closing quote and all.
keys 1 x y z Enter
wait_for '"xyz" is not a number'
expect_row 1 "Two component mixture parameters:"
expect_row 7 "  1       4       2     1.000      3       1       4      2     0.000"
expect_row 10 '"xyz" is not a number; item 1 keeps its value.'
expect_row 11 "?>>"
keys C-c
expect_exit 130
expect_terminal_restored
finish
