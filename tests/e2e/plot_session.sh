#!/usr/bin/env bash
# A whole session with the result plots on a virtual X server: the intro, the menu, the
# run, "Y" at the plot question, the range dialogue, then the twelve pictures in the
# picture window with the keys typed into the window ("p" prints the first), and no
# repetition. With --plots the pictures are also written as PNG files, and the hard
# copy lands in the spool file. Exits 77 (a skip) without xvfb-run or xdotool.
source "$(dirname "$0")/common.bash"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/deps installs it)"
    exit 77
  fi
done

# A private X server for this test.
display=$((100 + $$ % 400))
Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; cleanup' EXIT
export DISPLAY=":$display"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
# In a sanitizer build the leak checker stays off for this one process: at its end SDL
# unloads the X libraries it loaded, and what they keep (Xlib's caches, libdbus) is
# reported from modules that no longer have a name, so no suppression can match it. Our
# own code is leak-checked by the unit tests of the plots and of the picture window.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
start_program --plots pics
walk_to_run
walk_to_first_picture

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^micropinch$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the picture window never appeared"

# Each key goes into the window; the terminal names the next picture when it is shown.
xdotool key --window "$window" p
wait_for "Picture 1 went to the printer LPT1.PRN."
for n in $(seq 2 12); do
  wait_for "Picture $n of 12"
  xdotool key --window "$window" space
done
wait_for "Repeat plots ? (y/n):"
screen | grep -q "Picture 12 of 12" && fail "the picture lines stayed on the text screen"
xdotool search --onlyvisible --name '^micropinch$' >/dev/null 2>&1 && fail "the window stayed open"
keys n
expect_exit 0
expect_terminal_restored

for n in $(seq -w 1 12); do
  [ -s "$WORK/pics/plot-r01-p$n.png" ] || fail "picture $n was not written to pics/"
done
# The hard copy: ESC 3 24, then 60 bands of ESC * 6 with 640 columns, then ESC 2.
prn="$WORK/LPT1.PRN"
if [ -f "$prn" ]; then
  [ "$(head -c 3 "$prn" | od -An -tx1 | tr -d ' ')" = 1b3318 ] || fail "the hard copy does not start with ESC 3 24"
  [ "$(stat -c %s "$prn")" = 38765 ] || fail "the hard copy is $(stat -c %s "$prn") bytes, not 38765"
else
  fail "\"p\" printed nothing"
fi
finish
