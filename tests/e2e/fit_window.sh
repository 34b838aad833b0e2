#!/usr/bin/env bash
# micropinch fit --show on a virtual X server (Xvfb): the picture window opens after the
# outputs are written, a key pressed in it ends the program (exit code 0), and so does
# Ctrl+C in it (exit code 0 too: the outputs are written, and 130 would say that none
# is); without a display a line says that there is no window.
# Exits 77 (a skip) without xvfb-run or xdotool.
source "$(dirname "$0")/common.bash"
command -v xvfb-run > /dev/null || { echo "SKIPPED: xvfb-run is not installed"; exit 77; }
command -v xdotool > /dev/null || { echo "SKIPPED: xdotool is not installed"; exit 77; }
# Under the leak checker of a sanitizer build: what libdbus keeps is not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/picture_window.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
cd "$WORK"
"$BIN" fit --set t0=0 --synthetic-trace trace.csv --noise 0.01 ||
  fail "the synthetic trace: exit code $?"
FIT=(fit --set t0=0 --set L=120 --trace trace.csv --free L --starts 4 --report report.json --show)

code=0
env -u DISPLAY "$BIN" "${FIT[@]}" > plain.out 2> plain.err || code=$?
[ "$code" = 0 ] || fail "--show without a display: exit code $code"
grep -qF -- "--show: there is no picture window here" plain.err || fail "--show without a display said: $(cat plain.err)"
ls picture-*.png 2> /dev/null && fail "--show without a display wrote picture files"

# In the virtual display: $1 the keys to press in the window; the exit code, whether the
# report was there while the window was, and the messages go to files.
cat > "$WORK/in-display.sh" << 'SH'
bin=$1 keys=$2
shift 2
rm -f report.json
timeout 60 "$bin" "$@" > show.out 2> show.err &
pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name micropinch 2> /dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
echo "${window:-none}" > window.txt
[ -s report.json ] && echo yes > report-before.txt || echo no > report-before.txt
# The window may be gone before the last key is sent (Ctrl+C ends the program).
[ -n "$window" ] && { xdotool key --window "$window" "$keys" 2> /dev/null || true; }
code=0
wait "$pid" || code=$?
echo "$code" > code.txt
SH
# In a sanitizer build the display's GL driver, which SDL loads with the window and
# unloads with it, leaves allocations of its own that the leak checker can no longer
# name (nor suppress); the program's own leaks are checked by the runs without a window.
# (grep reads all of ldd's output: grep -q would end at the first match, and ldd, cut off
# before it is done, would fail the pipe under pipefail, now and then.)
if ldd "$BIN" 2> /dev/null | grep libasan > /dev/null; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi
for case in "space|0" "ctrl+c|0"; do
  keys=${case%|*}
  want=${case#*|}
  xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    bash "$WORK/in-display.sh" "$BIN" "$keys" "${FIT[@]}" || fail "xvfb-run failed"
  [ "$(cat window.txt)" != none ] || fail "no picture window opened: $(cat show.err)"
  [ "$(cat report-before.txt)" = yes ] || fail "the report was not written before the window"
  [ "$(cat code.txt)" = "$want" ] || fail "$keys in the window: exit code $(cat code.txt), expected $want: $(cat show.err)"
  grep -q "^  L = " show.out || fail "$keys: the summary: $(cat show.out)"
done

finish
