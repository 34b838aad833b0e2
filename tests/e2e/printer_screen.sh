#!/usr/bin/env bash
# Printer commands that fail, on the full-screen display: the command's own error
# output must not land on the screen; the program tells the failure in its own one line,
# and says it again below the run summary, where it is still in view at the plot
# question; the screen keeps its layout, and the keys go on working.
source "$(dirname "$0")/common.bash"

cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
# Out = 2: the table goes to the printer.
printf '\x00\x00\x00\x00\x00\x00\x00\x40' | dd of="$WORK/setup41.pz" bs=8 seek=16 conv=notrunc status=none

# The text window's rows (columns 1 to 79) one after the other, so that a line the
# window wrapped reads as one.
window_text() { screen | awk '{ printf "%-79.79s", $0 }'; }
occurrences() { window_text | grep -oF -- "$1" | wc -l; }

check_target() {
  local target=$1 line=$2
  restart_program "--printer '$target'"
  walk_to_run
  wait_for "Want to see plots (Y/N) ? :"
  expect_row 3 " t,mks  st,cr R,cm   T,eV    Ne,cm-3 Ni,cm-1 CUR,A  an   dB   V,cm/s    tau"
  screen | grep -q '^sh:' && fail "$target: the shell's own message stands on the screen"
  # Between the summary and the plot question: the program's line, once.
  local below
  below=$(screen | awk '
    shown && /^Want to see plots/ { exit }
    shown { printf "%-79.79s", $0 }
    index($0, "Qrad(T2)=") == 1 { shown = 1 }' | sed 's/ *$//')
  [ "$below" = "$line" ] || fail "$target: below the summary '$below', expected '$line'"
  # The command's own words, if any, appear only inside the program's lines.
  local own=${line#*exit status [0-9]*: }
  if [ "$own" != "$line" ]; then
    [ "$(occurrences "$own")" = "$(occurrences "$line")" ] ||
      fail "$target: the command's own words stand on the screen by themselves"
  fi
  keys n
  wait_for "Want to see plots (Y/N) ? : N"
  expect_exit 0
  expect_terminal_restored
}

check_target '|false' "micropinch: cannot print on |false: the command failed with exit status 1"
shell_says=$(sh -c nonexistcmd 2>&1 || true)
line="micropinch: cannot print on |nonexistcmd: the command failed with exit status 127: $shell_says"
check_target '|nonexistcmd' "$line"

finish
