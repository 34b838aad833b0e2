#!/usr/bin/env bash
# The number of jobs of scan and fit without --jobs: inside a Slurm job the CPUs of its
# task (SLURM_CPUS_PER_TASK), counted as the threads a scan starts (traced with strace -f),
# at most the cores the process may use (taskset); outside Slurm those cores. A
# SLURM_CPUS_PER_TASK that is no number refuses the command before anything is written,
# unless --jobs is given. Exits 77 (a skip) without strace or taskset.
source "$(dirname "$0")/common.bash"
# A sanitizer's run time starts a thread of its own and its leak checker does not work
# under a tracer: the threads counted are the program's only without it.
# (ldd's whole output first: grep -q in a pipe ends before it and, under pipefail, the
# pipe's SIGPIPE would read as no match.)
if [[ "$(ldd "$BIN" 2>/dev/null)" == *libasan* ]]; then
  echo "SKIPPED: a sanitizer build starts threads of its own and cannot be traced"
  exit 77
fi
for tool in strace taskset; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (strace, util-linux)"; exit 77; }
done
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"
cp "$EXAMPLES/deuterium-focus/setup41.pz" "$WORK/"
cd "$WORK"
GRID=(--vary P=0.5:20:40:log)  # 40 setups: more than the threads of every case

# threads CORES SLURM_CPUS_PER_TASK...: the threads a scan on CORES cores starts, with the
# variable set to the value given (unset when there is none).
threads() {
  local cores=$1
  shift
  rm -f trace.txt
  if [ $# -gt 0 ]; then
    SLURM_CPUS_PER_TASK=$1 taskset -c "$cores" strace -f -qq -e trace=clone,clone3 -o trace.txt \
      "$BIN" scan "${GRID[@]}" --output scan.csv 2> scan.err || fail "the scan with SLURM_CPUS_PER_TASK=$1 failed: $(cat scan.err)"
  else
    (unset SLURM_CPUS_PER_TASK; taskset -c "$cores" strace -f -qq -e trace=clone,clone3 -o trace.txt \
      "$BIN" scan "${GRID[@]}" --output scan.csv 2> scan.err) || fail "the scan failed: $(cat scan.err)"
  fi
  [ -s trace.txt ] || { fail "strace wrote no trace (is tracing allowed here?)"; echo 0; return; }
  grep -cE '^[0-9]+ +clone3?\(' trace.txt || true
}

# The cores this test may use, one a line (from a list such as 0-3,8,10-14).
usable=$(awk '/^Cpus_allowed_list:/ { n = split($2, parts, ","); for (i = 1; i <= n; i++) {
  m = split(parts[i], r, "-"); for (c = r[1]; c <= (m > 1 ? r[2] : r[1]); c++) print c } }' /proc/self/status)
first=$(head -1 <<< "$usable")
four=""
[ "$(wc -l <<< "$usable")" -lt 4 ] || four=$(head -4 <<< "$usable" | paste -sd,)

[ "$(threads "$first" 1)" = 1 ] || fail "SLURM_CPUS_PER_TASK=1: $(threads "$first" 1) threads"
if [ -n "$four" ]; then
  for case in "2|2" "3|3" "4|4" "16|4" "|4"; do
    value=${case%%|*}
    expected=${case##*|}
    if [ -n "$value" ]; then got=$(threads "$four" "$value"); else got=$(threads "$four"); fi
    [ "$got" = "$expected" ] ||
      fail "on 4 cores with SLURM_CPUS_PER_TASK=${value:-(not set)}: $got threads, expected $expected"
  done
else
  echo "note: fewer than 4 usable cores here; only the one-core case was run"
fi

# No number: refused with the variable named, before the output is made; --jobs overrides.
code=0
SLURM_CPUS_PER_TASK=eight "$BIN" scan "${GRID[@]}" --output refused.csv 2> refused.err || code=$?
[ "$code" = 2 ] || fail "scan with SLURM_CPUS_PER_TASK=eight: exit code $code, expected 2"
grep -qxF 'micropinch: SLURM_CPUS_PER_TASK is "eight", not a whole number of CPUs (--jobs N sets the number of jobs)' refused.err ||
  fail "scan's refusal: $(cat refused.err)"
[ ! -e refused.csv ] || fail "the refused scan made its output"
SLURM_CPUS_PER_TASK=eight "$BIN" scan "${GRID[@]}" --jobs 2 --output given.csv 2> given.err ||
  fail "scan --jobs 2 with SLURM_CPUS_PER_TASK=eight failed: $(cat given.err)"
cmp -s given.csv scan.csv || fail "scan --jobs 2 gives other bytes"

fit=$EXAMPLES/fit-deuterium-focus
code=0
SLURM_CPUS_PER_TASK=0 "$BIN" fit "$fit/setup41.pz" --trace "$fit/trace.csv" --free L --starts 1 \
  --output fitted.pz > fit.out 2> fit.err || code=$?
[ "$code" = 2 ] || fail "fit with SLURM_CPUS_PER_TASK=0: exit code $code, expected 2"
grep -qF 'SLURM_CPUS_PER_TASK is "0", not a whole number of CPUs (--jobs N sets the number of jobs)' fit.err ||
  fail "fit's refusal: $(cat fit.err)"
[ ! -e fitted.pz ] || fail "the refused fit wrote its output"
SLURM_CPUS_PER_TASK=0 "$BIN" fit "$fit/setup41.pz" --trace "$fit/trace.csv" --free L --starts 1 \
  --jobs 1 > fit.out 2> fit.err || fail "fit --jobs 1 with SLURM_CPUS_PER_TASK=0 failed: $(cat fit.err)"
finish
