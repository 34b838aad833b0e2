#!/usr/bin/env bash
# However the program ends, the terminal gets its modes back and the last screen stays
# readable: Ctrl-C, SIGTERM, SIGHUP and a fatal signal.
source "$(dirname "$0")/common.bash"

check_end() {
  local how=$1 want=$2
  wait_for "press any key to continue ..."
  case "$how" in
    ctrl-c) keys C-c ;;
    *) kill -s "$how" "$(program_pid)" ;;
  esac
  expect_exit "$want"
  expect_terminal_restored
  screen | grep -qF "micropinching process" || fail "after $how the last screen is gone"
}

start_program
check_end ctrl-c 130
restart_program
check_end TERM 143
restart_program
check_end HUP 129
restart_program
check_end SEGV 139
finish
