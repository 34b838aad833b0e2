#!/usr/bin/env bash
# Builds the program in Release with GCC and with clang (plain cmake, no project
# options) and runs every example in batch mode with both: the transcripts and the
# results files must be the same byte for byte, since the arithmetic flags make the
# table independent of the compiler and its optimisation.
#   bench/compare_compilers.sh [WORKDIR]    (default: a fresh folder under /tmp)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
for cxx in g++ clang++; do
  cmake -S "$root" -B "$work/$cxx" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
    -DMICROPINCH_BENCH=OFF >/dev/null
  cmake --build "$work/$cxx" -j "$(nproc)" --target micropinch >/dev/null
done
status=0
for example in "$root"/examples/*/; do
  name=$(basename "$example")
  for cxx in g++ clang++; do
    run="$work/run-$cxx-$name"
    rm -rf "$run" && mkdir -p "$run" && cp "$example/setup41.pz" "$run/"
    (cd "$run" && "$work/$cxx/micropinch" --batch >transcript.txt; echo "exit $?" >>transcript.txt) || true
  done
  if cmp -s "$work/run-g++-$name/transcript.txt" "$work/run-clang++-$name/transcript.txt" &&
     cmp -s "$work/run-g++-$name/PZ41.OUT" "$work/run-clang++-$name/PZ41.OUT"; then
    echo "$name: same bytes ($(wc -c <"$work/run-g++-$name/PZ41.OUT") in PZ41.OUT)"
  else
    echo "$name: the builds differ"; status=1
  fi
done
exit $status
