# The picture window in a whole session, run by picture_window.sh under xvfb-run: the
# iron spark's pictures twice, every key sent to the window with xdotool, as a user's
# keys arrive there. The key that ends the last picture leaves the window as it hides;
# the second repetition must wait for its own keys again, picture by picture.
# Usage: bash picture_window_session.bash path/to/micropinch (with DISPLAY set).
source "$(dirname "$0")/common.bash"

cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
# In a sanitizer build the leak checker runs at the program's end, after SDL has closed
# its video and unloaded the libraries it loaded for it: what those kept can no longer
# be named or told from a leak (the same 240 bytes whatever the session did). The
# window's own code is checked for leaks by the unit tests above, which keep SDL loaded.
PROGRAM_ENV="ASAN_OPTIONS='${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0'"
start_program "2>'$WORK/stderr'"
walk_to_run
wait_for "Want to see plots (Y/N) ? :"
keys y

# Waits until the pane shows the text on at least n rows.
wait_for_count() {
  wait_until "the screen never showed '$2' $1 times" eval "[ \"\$(screen | grep -cF -- '$2')\" -ge $1 ]"
}
window_id() { xdotool search --onlyvisible --name '^micropinch$' | head -n 1; }

for repetition in 1 2; do
  wait_for_count "$repetition" "Want to see Min and Max Values for Pictures (Y/N) ?" || break
  keys n
  wait_for "Picture 1 of 12," || break
  wait_until "the picture window was never shown" test -n "$(window_id)" || break
  id=$(window_id)
  # Time for keys that should not be there (a held key repeats every 40 ms or so).
  sleep 1
  if [ "$(screen | grep -cF "Repeat plots ? (y/n):")" -ne $((repetition - 1)) ] ||
    [ "$(screen | grep -o "Picture [0-9]* of 12," | tail -n 1)" != "Picture 1 of 12," ]; then
    fail "repetition $repetition went on from picture 1 with no key"
    screen >&2
    break
  fi
  for picture in $(seq 2 12); do
    xdotool key --window "$id" n
    wait_for "Picture $picture of 12," || break 2
  done
  xdotool key --window "$id" n
  wait_for_count "$repetition" "Repeat plots ? (y/n):" || break
  [ "$repetition" -eq 1 ] && keys y
done
keys n
expect_exit 0
[ "$failures" -eq 0 ] || cat "$WORK/stderr" >&2
finish
