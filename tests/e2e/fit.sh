#!/usr/bin/env bash
# micropinch fit: a synthetic trace of the deuterium focus fitted back (the fitted setup
# loads and runs, the report holds its fields), the same bytes of every output with 1 and
# 8 jobs, the trace's refusals (a malformed line, decreasing times, missing units) and a
# start outside its bounds with exit code 2, a trace the model cannot reach, and Ctrl-C
# (SIGINT), which leaves an earlier fitted setup as it was and no half-written file; the
# progress line on a terminal; the example's fit recovered with its descents listed, and
# the warning of a minimum that one descent alone reached.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/fit_common.bash"
command -v python3 > /dev/null || { echo "SKIPPED: python3 is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
cd "$WORK"

fit --set t0=0 --set L=100 --set P=3.3 --synthetic-trace trace.csv --noise 0.01 --shift 0.05
expect_code 0 "the synthetic trace"
head -1 trace.csv | grep -q "SYNTHETIC" || fail "the synthetic trace is not labelled: $(head -1 trace.csv)"
[ "$(grep -cv '^#' trace.csv)" = 501 ] || fail "the trace has $(grep -cv '^#' trace.csv) lines"

START=(--set t0=0 --set L=130 --set P=2.31 --trace trace.csv --free L --free P --free shift)
for jobs in 1 8; do
  fit "${START[@]}" --jobs "$jobs" --output "fitted-$jobs.pz" --report "report-$jobs.json" \
    --plot "fit-$jobs.png"
  expect_code 0 "$jobs jobs"
  mv fit.out "summary-$jobs.txt"
  [ ! -s fit.err ] || fail "a clean fit wrote on standard error: $(head -2 fit.err)"
done
for f in fitted-%.pz report-%.json fit-%.png summary-%.txt; do
  cmp -s "${f/\%/1}" "${f/\%/8}" || fail "${f/\%/8} differs from ${f/\%/1}"
done
[ "$(stat -c %s fitted-1.pz)" = 216 ] || fail "the fitted setup is not a defaults file"
grep -q "^  L     = " summary-1.txt || fail "the summary: $(cat summary-1.txt)"
"$BIN" --batch fitted-1.pz > batch.txt || fail "the fitted setup does not run: $(tail -2 batch.txt)"
python3 - report-1.json fitted-1.pz > check.txt <<'PY' || fail "the report: $(cat check.txt)"
import json, struct, sys
r = json.load(open(sys.argv[1]))
setup = struct.unpack("<27d", open(sys.argv[2], "rb").read())
problems = []
names = [f["name"] for f in r["free"]]
if names != ["L", "P", "shift"]: problems.append("free %s" % names)
truth = {"L": 100, "P": 3.3, "shift": 0.05}
for f in r["free"]:
    for key in ("unit", "start", "lower", "upper", "value", "uncertainty", "at_bound"):
        if key not in f: problems.append("%s has no %s" % (f["name"], key))
    if abs(f["value"] - truth[f["name"]]) > 0.02 * truth[f["name"]]:
        problems.append("%s = %s" % (f["name"], f["value"]))
if setup[14] != r["free"][0]["value"] or setup[10] != r["free"][1]["value"]:
    problems.append("the fitted setup holds L %s, P %s" % (setup[14], setup[10]))
for key in ("rms_A", "rms_relative_to_peak", "measured", "fitted", "model_runs", "version"):
    if key not in r: problems.append("no " + key)
if not 0.009 < r["rms_relative_to_peak"] < 0.011: problems.append("rms %s" % r["rms_relative_to_peak"])
if set(r["measured"]) != {"peak_current_A", "peak_time_us", "dip_time_us", "dip_current_A"}:
    problems.append("measured %s" % sorted(r["measured"]))
if not r["reached"] or r["model_runs"] < 100: problems.append("reached %s runs %s" % (r["reached"], r["model_runs"]))
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY

# The example's fit (L = 120 nH, P = 4 torr, the switch at 0.2 us): each value within
# twice its uncertainty of the truth, in at most 300 model runs (the one descent that
# meets the wall where the run's stop crosses the trace's end walks along it to the best
# minimum), every descent in the report and at the best minimum, and P's profile in at
# most 500 more; with one descent alone, the line that says that nothing confirms its
# minimum.
EXAMPLE="$MICROPINCH_SOURCE_DIR/examples/fit-deuterium-focus"
fit "$EXAMPLE/setup41.pz" --trace "$EXAMPLE/trace.csv" --free L --free P --free shift \
  --report example.json --jobs 4
expect_code 0 "the example's fit"
[ ! -s fit.err ] || fail "the example's fit wrote on standard error: $(head -2 fit.err)"
grep -q "4 descents from 41 points (4 reached the best minimum)" fit.out ||
  fail "the example's summary: $(head -1 fit.out)"
python3 - example.json > check.txt <<'PY' || fail "the example's report: $(cat check.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
problems = []
truth = {"L": 120, "P": 4, "shift": 0.2}
for f in r["free"]:
    if abs(f["value"] - truth[f["name"]]) > 2 * f["uncertainty"]:
        problems.append("%s = %s +- %s" % (f["name"], f["value"], f["uncertainty"]))
if r["model_runs"] > 300: problems.append("%d model runs" % r["model_runs"])
if r["profile_model_runs"] > 500: problems.append("%d profile runs" % r["profile_model_runs"])
if len(r["descents"]) != r["starts"]: problems.append("%d descents listed" % len(r["descents"]))
for d in r["descents"]:
    if set(d) != {"sample", "begin", "end", "rms_A", "runs", "minimum", "at_wall"} or set(d["end"]) != set(truth):
        problems.append("descent %s" % d)
at_best = [d for d in r["descents"] if d["minimum"] == 0]
if r["descents_at_best"] != len(at_best) or len(at_best) < 4:
    problems.append("%s descents at the best" % r["descents_at_best"])
if min(d["rms_A"] for d in r["descents"]) != r["minima"][0]["rms_A"]:
    problems.append("the best minimum is not the least descent's end")
# One sigma below along the covariance puts points after the run's stop for L and P: the
# others refitted there, L's chi^2 rises by about 1 and P's far more, so P alone is
# profiled, for that reason.
checks = {c["name"]: c for c in r.get("linear_check", [])}
if not (checks.get("L", {}).get("points_after_stop") and not checks["L"]["misses"]):
    problems.append("L's check %s" % checks.get("L"))
if not checks.get("P", {}).get("misses"): problems.append("P's check %s" % checks.get("P"))
if [(p["name"], p["reason"]) for p in r.get("profile_intervals_68", [])] != [("P", "stop")]:
    problems.append("profiles %s" % r.get("profile_intervals_68"))
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY
# P's profile ends against a search of L and the shift (8 descents) with P held there: chi^2
# up by 1 (the refits along the wall of the run's stop are easily caught on its far side,
# where they put the interval's lower end a tenth of the way out).
python3 - example.json > ends.txt <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
p = r["profile_intervals_68"][0]
unit = (r["error_bars"]["noise_A"] * r["error_bars"]["inflation"]) ** 2
print(p["lower"], p["upper"], r["rms_A"], unit)
PY
read -r P_LOW P_HIGH BEST_RMS UNIT < ends.txt
for P_END in "$P_LOW" "$P_HIGH"; do
  fit "$EXAMPLE/setup41.pz" --trace "$EXAMPLE/trace.csv" --set "P=$P_END" --free L --free shift \
    --draws 0 --starts 8 --report held.json --jobs 4
  expect_code 0 "the fit with P held at its profile's end"
  python3 - held.json "$BEST_RMS" "$UNIT" > held.txt <<'PY' || fail "P's profile end $P_END: $(cat held.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
best, unit = float(sys.argv[2]), float(sys.argv[3])
rise = 600 * (r["rms_A"] ** 2 - best ** 2) / unit
print("chi^2 up by %.3f" % rise)
sys.exit(0 if abs(rise - 1) < 0.1 else 1)
PY
done
fit "$EXAMPLE/setup41.pz" --trace "$EXAMPLE/trace.csv" --free L --free P --free shift --starts 1
expect_code 0 "one descent"
grep -q "^micropinch: only one descent of 1 reached the best minimum, RMS [0-9.]* A at L = " fit.err ||
  fail "one descent said: $(cat fit.err)"

# Refusals: exit code 2 and one line naming the file, the line and what is wrong.
printf '# scope\ntime_us,current_kA\n0,0\n0.1,1\n0.2,x\n' > bad.csv
fit --trace bad.csv --free L
expect_code 2 "a malformed line"
grep -qF 'micropinch: bad.csv:5: the current "x" is not a number' fit.err || fail "a malformed line said: $(cat fit.err)"
printf 'time_us,current_kA\n0,0\n0.2,1\n0.1,2\n' > back.csv
fit --trace back.csv --free L
expect_code 2 "decreasing times"
grep -qF "micropinch: back.csv:4: the time 0.1 does not increase" fit.err || fail "decreasing times said: $(cat fit.err)"
grep -v '^#' trace.csv | tail -n +2 > bare.csv
fit --trace bare.csv --free L
expect_code 2 "missing units"
grep -qF "micropinch: bare.csv: no header names the units" fit.err || fail "missing units said: $(cat fit.err)"
fit --trace bare.csv --trace-units us,A --set t0=0 --free L --starts 2 --jobs 2
expect_code 0 "--trace-units"
fit "${START[@]}" --free U=20:30
expect_code 2 "a start outside its bounds"
grep -qF -- "--free U=20:30: the start 13.5 kV lies outside the bounds 20 .. 30 kV" fit.err ||
  fail "a start outside its bounds said: $(cat fit.err)"
[ "$(wc -l < fit.err)" = 1 ] || fail "a refusal took $(wc -l < fit.err) lines"

# An output that cannot be written: exit code 3, and the fit's outputs are all written or
# none, so the report beside it is not written either.
fit "${START[@]}" --starts 2 --output no-such-folder/f.pz --report written.json
expect_code 3 "an output in a missing folder"
grep -qF "no-such-folder/f.pz" fit.err || fail "an output in a missing folder said: $(cat fit.err)"
[ ! -e written.json ] || fail "the report was written beside a setup that could not be"
[ -z "$(ls | grep '\.new-')" ] || fail "a temporary is left: $(ls | grep '\.new-')"

# A trace ten times what the bank drives: the best result and a line that says so.
awk -F, '/^[0-9]/ { printf "%s,%.17g\n", $1, $2 * 10; next } { print }' trace.csv > big.csv
fit --set t0=0 --trace big.csv --free L --free shift --report big.json
expect_code 0 "an unreachable trace"
grep -q "the fit does not reach the trace" fit.err || fail "an unreachable trace said: $(cat fit.err)"
python3 -c 'import json,sys; sys.exit(json.load(open("big.json"))["reached"] is not False)' ||
  fail "the report of an unreachable trace says it was reached"

# Ctrl-C: exit code 130, the fitted setup of before as it was, nothing half written.
cp fitted-1.pz kept.pz
cp kept.pz long.pz
"$BIN" fit "${START[@]}" --starts 100000 --jobs 2 --output long.pz --report long.json 2> long.err &
pid=$!
sleep 1  # past the setup, the trace and the start of the search
kill -INT "$pid"
code=0
wait "$pid" || code=$?
[ "$code" = 130 ] || fail "the interrupted fit ended with $code, expected 130"
grep -q "fit interrupted; nothing written" long.err || fail "the interrupted fit said: $(cat long.err)"
cmp -s kept.pz long.pz || fail "the interrupted fit changed the fitted setup"
[ ! -e long.json ] || fail "the interrupted fit wrote a report"
ls | grep -q '\.new$' && fail "a half-written file is left: $(ls | grep '\.new$')"

# On a terminal, standard error shows the progress (model runs, starts, the best RMS) and
# the summary follows on a line of its own (a pane tall enough for the summary with its
# table of the plasma's quantities and energy terms, its lines wrapped at 80 columns).
PANE_ROWS=100 start_program fit "${START[*]}" --starts 64 --jobs 2 --output terminal.pz
wait_for "64/64 starts, best RMS"
expect_exit 0
screen | grep -q "^  L     = " || fail "the summary on a terminal: $(screen)"
[ "$(stat -c %s terminal.pz 2>/dev/null)" = 216 ] || fail "the fit on a terminal wrote no setup"

finish
