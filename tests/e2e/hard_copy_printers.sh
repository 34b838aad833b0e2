#!/usr/bin/env bash
# "P" at a picture, on printers that work and on printers that fail, on the full-screen
# display without a picture window (the pictures go to PNG files): the picture's line
# says that it went to the printer, naming it, only once the printer took the whole
# copy, and otherwise says at that picture why it was not printed, in printable words;
# nothing more is told about the copy at the later pictures or at the end. A command
# that never reads holds the picture a few seconds, not for ever.
source "$(dirname "$0")/common.bash"

cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
PROGRAM_ENV="env -u DISPLAY -u WAYLAND_DISPLAY"

# The text window's rows (columns 1 to 79) one after the other, so that a line the
# window wrapped reads as one.
screen_text() { screen | awk '{ printf "%-79.79s", $0 }'; }

# Waits until the pane shows the text, wrapped or not (up to 10 s).
wait_for_wrapped() { wait_for "$1" screen_text; }

# Prints picture 1 on the printer given ("" for the default) and checks the line that
# the picture gets; the other pictures go on with Space.
check_copy() {
  local target=$1 line=$2
  rm -f "$WORK/LPT1.PRN"
  if [ -n "$target" ]; then
    restart_program "--printer '$target'"
  else
    restart_program
  fi
  walk_to_run
  walk_to_first_picture
  keys p
  wait_for_wrapped "$line"
  for n in $(seq 2 12); do
    wait_for "Picture $n of 12"
    keys Space
  done
  wait_for "Repeat plots ? (y/n):"
  keys n
  expect_exit 0
  screen_text | grep -qF "cannot print" && fail "${target:-LPT1.PRN}: the copy's failure was told again"
  expect_terminal_restored
}

check_copy "" "Picture 1 went to the printer LPT1.PRN."
# The ESC/P copy of the 640 x 480 screen: ESC 3 24, 60 bands of 646 bytes, ESC 2.
[ "$(stat -c %s "$WORK/LPT1.PRN" 2>/dev/null)" = 38765 ] || fail "LPT1.PRN does not hold the whole copy"
[ "$(head -c 3 "$WORK/LPT1.PRN" | od -An -tx1 | tr -d ' ')" = 1b3318 ] ||
  fail "the hard copy does not start with ESC 3 24"

cp "$WORK/LPT1.PRN" "$WORK/spooled.prn" 2>/dev/null || true

check_copy "|cat > piped.prn" "Picture 1 went to the printer |cat > piped.prn."
cmp -s "$WORK/piped.prn" "$WORK/spooled.prn" || fail "the command did not get the copy the spool file got"

check_copy "|false" "Picture 1 was not printed: |false: the command failed with exit status 1"
shell_says=$(sh -c nonexistcmd 2>&1 || true)
check_copy "|nonexistcmd" \
  "Picture 1 was not printed: |nonexistcmd: the command failed with exit status 127: $shell_says"
# head prints the first bytes of the copy: the escapes are shown, not sent to the screen.
check_copy "|head -c 8" \
  'Picture 1 was not printed: |head -c 8: the command ended before it had read everything: \x1b3\x18\x1b*\x06\x80\x02'
check_copy "|sleep 30" \
  "Picture 1 was not printed: |sleep 30: the command has taken nothing for 3 s and was ended"

finish
