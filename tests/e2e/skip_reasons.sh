#!/usr/bin/env bash
# scripts/skip-reasons on a small CTest project of its own: a skipped unit test gives its
# GTEST_SKIP() message, a script that exits 77 its last line, and a test that ran is
# not listed.
source "$(dirname "$0")/common.bash"
command -v cmake > /dev/null || { echo "SKIPPED: cmake is not installed"; exit 77; }

project="$WORK/project"
mkdir -p "$project"
cat > "$project/CMakeLists.txt" << 'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(skips NONE)
enable_testing()
# What a skipped Google Test prints, and how gtest_discover_tests tells CTest of it.
add_test(NAME Window.Opens COMMAND printf "%s\n" "[ RUN      ] Window.Opens"
  "src/window_test.cpp:51: Skipped" "needs a display:" "none is set"
  "[  SKIPPED ] Window.Opens (0 ms)" "[  SKIPPED ] 1 test, listed below:")
set_tests_properties(Window.Opens PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME e2e.tool COMMAND sh -c "echo starting; echo 'SKIPPED: the tool is not installed'; exit 77")
set_tests_properties(e2e.tool PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME e2e.runs COMMAND sh -c "echo all checks passed")
CMAKE
cmake -S "$project" -B "$project/build" > /dev/null
ctest --test-dir "$project/build" > "$WORK/ctest.txt" 2>&1 || fail "the small project's tests failed"
"$MICROPINCH_SOURCE_DIR/scripts/skip-reasons" "$project/build" "$WORK/ctest.txt" > "$WORK/reasons.txt"
expected="Skipped tests and why:
  Window.Opens: needs a display: none is set
  e2e.tool: SKIPPED: the tool is not installed"
[ "$(cat "$WORK/reasons.txt")" = "$expected" ] ||
  fail "the reasons are '$(cat "$WORK/reasons.txt")', expected '$expected'"

finish
