#!/usr/bin/env bash
# The intro screen on a real terminal: its rows, the prompt on row 24, a letter key
# echoed in upper case, and a cursor key that ends the wait without a visible echo.
source "$(dirname "$0")/common.bash"

start_program
wait_for "press any key to continue ..."
expect_row 4 "     This is a program which calculates the dynamics of the"
expect_row 6 "     based on a simple plasma pinch dynamics model designed by"
expect_row 9 "     plasma column in case of radiation trapping."
expect_row 10 "                          micropinch, 2026"
expect_row 24 "press any key to continue ..."
keys k
wait_for "press any key to continue ...K"
expect_exit 0
# The last screen stays readable after the program has ended.
screen | grep -qF "micropinching process" || fail "the last screen did not stay on the terminal"
expect_terminal_restored

restart_program
wait_for "press any key to continue ..."
keys Up
expect_exit 0
screen | grep -qxF "press any key to continue ..." || fail "a cursor key must leave no visible echo"
expect_terminal_restored
finish
