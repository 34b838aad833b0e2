#!/usr/bin/env bash
# The processor time of whole batch runs, from the start of the process to its end:
# a run of 1483 steps and 149 table rows with the results file (the iron vacuum spark
# example with R = 0.3 cm, half iron, ALF = 2.63), the same without the results file,
# --version alone, and the floor: a static C program that writes a line and ends
# (bench/print_line.c, built beside the benchmarks). perf stat's task-clock and page
# faults over many runs, the medians of them, the commands taken in turn run by run;
# hyperfine's wall-clock mean as well when it is installed.
#   bench/batch_run.sh [BINARY] [RUNS]    (default: build/micropinch, 300 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(readlink -f "${1:-$root/build/micropinch}")
runs=${2:-300}
floor=$(dirname "$bin")/print_line
command -v perf >/dev/null || { echo "perf is not installed (Debian: linux-perf)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Record N (1-based) of a defaults file set to a number.
set_double() {
  perl -e 'print pack("d<", $ARGV[0])' "$3" | dd of="$1" bs=8 seek=$(($2 - 1)) conv=notrunc status=none
}
for out in 3 1; do
  mkdir -p "$work/out$out"
  setup="$work/out$out/setup41.pz"
  cp "$root/examples/iron-vacuum-spark/setup41.pz" "$setup"
  set_double "$setup" 16 0.3   # R, cm
  set_double "$setup" 7 0.5    # ksi1
  set_double "$setup" 8 0.5    # ksi2
  set_double "$setup" 9 2.63   # ALF
  set_double "$setup" 17 "$out"
done
(cd "$work/out3" && "$bin" --batch > transcript.txt)
echo "setup: $(grep -cE '^ ?[0-9]+\.[0-9]{6} [01]' "$work/out3/transcript.txt") rows," \
  "$(grep -c $'\r' "$work/out3/PZ41.OUT") lines in PZ41.OUT"

# Each command `runs` times, in turn run by run; then the median task-clock (ms, with the
# quartiles) and page faults of each.
names=("batch run, results file:   " "batch run, no results file:" "--version:                 " "floor (print_line):         ")
dirs=("$work/out3" "$work/out1" "$work/out1" "$work/out1")
cmds=("$bin --batch" "$bin --batch" "$bin --version" "$floor")
for _ in $(seq "$runs"); do
  for i in "${!cmds[@]}"; do
    [[ $i == 3 && ! -x $floor ]] && continue
    (cd "${dirs[$i]}" && perf stat -x, -e task-clock,page-faults -o "$work/stat" -- ${cmds[$i]} > /dev/null 2>&1)
    echo "$i $(grep task-clock "$work/stat" | cut -d, -f1) $(grep page-faults "$work/stat" | cut -d, -f1)" >> "$work/times"
  done
done
median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)], v[int(NR / 4) + 1], v[int(3 * NR / 4)]}'; }
for i in "${!cmds[@]}"; do
  read -r t q1 q3 < <(awk -v i="$i" '$1 == i {print $2}' "$work/times" | median) || continue
  read -r f _ < <(awk -v i="$i" '$1 == i {print $3}' "$work/times" | median)
  printf '%s %.3f ms (quartiles %.3f, %.3f), %d page faults\n' "${names[$i]}" "$t" "$q1" "$q3" "$f"
done
if command -v hyperfine >/dev/null; then
  (cd "$work/out3" && hyperfine -N --warmup 20 --runs "$runs" --style basic \
    "$bin --batch" "$bin --version" 2>/dev/null | grep -E 'Benchmark|Time')
fi
