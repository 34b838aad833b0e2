#!/usr/bin/env bash
# Opens the picture window on a virtual X server (Xvfb), draws the test card in it,
# reads the window back from the server and compares it pixel for pixel; also sends
# keys to the window; then a whole session whose pictures are shown twice, the keys
# sent to the window (picture_window_session.bash). Usage: picture_window.sh path/to/micropinch. Without xvfb-run it
# exits 77, which CTest reports as a skip.
set -euo pipefail
binary_dir="$(dirname "$1")"
# A build without the window (CMake's MICROPINCH_BUILT_WITHOUT) has none of its tests.
case "${MICROPINCH_BUILT_WITHOUT:-}" in *,window,*)
  echo "SKIPPED: this build has no picture window (SDL2)"
  exit 77 ;;
esac
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run is not installed (scripts/deps installs it)"
  exit 77  # CTest's skip code for the end-to-end tests
fi
export MICROPINCH_XVFB=1
# Under the leak checker of a sanitizer build: what libdbus keeps is not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/picture_window.lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
xvfb-run --auto-servernum --server-args="-screen 0 1600x1200x24" \
  "$binary_dir/micropinch_tests" --gtest_filter='XvfbWindow.*' >"$log" 2>&1 || status=$?
cat "$log"
[ "$status" -eq 0 ] || exit "$status"
# All four window tests must have run, not been skipped.
grep -q "^\[  PASSED  \] 4 tests" "$log"
! grep -q '^\[  SKIPPED' "$log"
if ! command -v xdotool >/dev/null 2>&1; then
  echo "SKIPPED: xdotool is not installed (scripts/deps installs it)"
  exit 77
fi
xvfb-run --auto-servernum --server-args="-screen 0 1600x1200x24" \
  bash "$(dirname "$0")/picture_window_session.bash" "$1"
