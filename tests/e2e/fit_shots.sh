#!/usr/bin/env bash
# micropinch fit with several shots: three synthetic shots of the deuterium focus with a
# common L of 100 nH, their own P and trigger, 1 % noise, one of them charged to 15 kV
# instead of 13.5 (given as its own override, b.csv:U=15): the shared fit recovers L and
# each P within twice their sigmas, L's sigma below a single shot's, the override applied
# to that shot only; the same report, summary and figure for 1 and 8 jobs; --each's table rows
# are the single fits of the shots bit for bit, the same bytes for 2 and 8 jobs, on
# standard output without --table; the outputs all or none; short-circuit shots
# together; the refusals of bad overrides and misuse of --shared.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/fit_common.bash"
command -v python3 > /dev/null || { echo "SKIPPED: python3 is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
cd "$WORK"

# name P shift seed [more --set]
shot() {
  local name=$1 p=$2 shift=$3 seed=$4
  shift 4
  fit --set t0=0 --set L=100 --set "P=$p" "$@" --synthetic-trace "$name" --noise 0.01 \
    --shift "$shift" --seed "$seed"
  expect_code 0 "the synthetic trace $name"
}
shot a.csv 3.0 0.05 1
shot b.csv 3.5 0.03 2 --set U=15
shot c.csv 4.0 0.07 3

SHOTS=(--set t0=0 --set L=125 --trace a.csv --trace b.csv:U=15,P=3.2 --trace c.csv
  --free P --free shift --shared L)
for jobs in 1 8; do
  fit "${SHOTS[@]}" --jobs "$jobs" --report "shots-$jobs.json" --table "shots-$jobs.csv" \
    --plot "shots-$jobs.svg"
  expect_code 0 "the shared fit with $jobs jobs"
  mv fit.out "summary-$jobs.txt"
done
grep -q "<svg" shots-1.svg || fail "the shots' figure is no SVG: $(head -c 200 shots-1.svg)"
for f in shots-%.json shots-%.csv summary-%.txt shots-%.svg; do
  cmp -s "${f/\%/1}" "${f/\%/8}" || fail "${f/\%/8} differs from ${f/\%/1}"
done
grep -q "^  L = " summary-1.txt || fail "the summary has no shared L: $(cat summary-1.txt)"
grep -q "b.csv.*U=15,P=3.2" summary-1.txt || fail "the summary's table: $(cat summary-1.txt)"

fit --set t0=0 --set L=125 --trace a.csv --free L --free P --free shift --report single-a.json
expect_code 0 "the single fit of a.csv"

python3 - shots-1.json single-a.json > check.txt <<'PY' || fail "the shared fit: $(cat check.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
single = json.load(open(sys.argv[2]))
problems = []
L = r["shared"][0]
if L["name"] != "L" or abs(L["value"] - 100) > 2 * L["uncertainty"]:
    problems.append("L %r +- %r" % (L["value"], L["uncertainty"]))
singleL = [f for f in single["free"] if f["name"] == "L"][0]
if not L["uncertainty"] < singleL["uncertainty"]:
    problems.append("the shared L's sigma %r is not below one shot's %r"
                    % (L["uncertainty"], singleL["uncertainty"]))
truths = [3.0, 3.5, 4.0]
if len(r["shots"]) != 3:
    problems.append("%d shots" % len(r["shots"]))
for shot, truth in zip(r["shots"], truths):
    P = [f for f in shot["free"] if f["name"] == "P"][0]
    if abs(P["value"] - truth) > 2 * P["uncertainty"]:
        problems.append("%s: P %r +- %r for %r" % (shot["trace"]["file"], P["value"],
                                                  P["uncertainty"], truth))
    if not shot["reached"] or abs(shot["rms_relative_to_peak"] - 0.01) > 0.0015:
        problems.append("%s: RMS %r of the peak" % (shot["trace"]["file"],
                                                    shot["rms_relative_to_peak"]))
    Ls = [f for f in shot["free"] if f["name"] == "L"][0]
    if not Ls["shared"] or Ls["value"] != L["value"]:
        problems.append("%s: its L is not the shared one" % shot["trace"]["file"])
# The override is the shot's own: its start of P, and U for it alone (the others reach
# their traces at 13.5 kV, which they would not at 15).
if r["shots"][1]["overrides"] != ["U=15", "P=3.2"]:
    problems.append("overrides %r" % r["shots"][1]["overrides"])
starts = [[f for f in s["free"] if f["name"] == "P"][0]["start"] for s in r["shots"]]
if starts != [3, 3.2, 3]:
    problems.append("P's starts %r" % starts)
if r["overrides"] != ["t0=0", "L=125"]:
    problems.append("common overrides %r" % r["overrides"])
n = len(r["joint"]["parameters"])
if n != 7 or len(r["joint"]["correlation"]) != 7:
    problems.append("%d joint parameters" % n)
if r["model_runs"] != r["model_runs_alone"] + r["model_runs_joint"] + r["model_runs_uncertainties"]:
    problems.append("model runs do not add up")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY

# The same shots without the override of b: its fit does not reach its trace.
fit --set t0=0 --set L=125 --trace a.csv --trace b.csv --trace c.csv --free P --free shift \
  --shared L --report no-override.json
expect_code 0 "the shared fit without b's override"
python3 - no-override.json > check.txt <<'PY' || fail "without the override: $(cat check.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
b = r["shots"][1]
print("b's RMS %r of the peak without its U=15" % b["rms_relative_to_peak"])
sys.exit(0 if b["rms_relative_to_peak"] > 0.02 else 1)
PY

# --each: every shot alone, each row its single fit's.
EACH=(--set t0=0 --set L=125 --each --trace a.csv --trace b.csv:U=15 --free L --free P
  --free shift)
fit "${EACH[@]}" --jobs 2 --table each-2.csv
expect_code 0 "--each with 2 jobs"
grep -q "into each-2.csv" fit.out || fail "--each --table said: $(cat fit.out)"
fit "${EACH[@]}" --jobs 8
expect_code 0 "--each to standard output"
cp fit.out each-8.csv
cmp -s each-2.csv each-8.csv || fail "--each's table differs for 2 and 8 jobs"
fit --set t0=0 --set L=125 --set U=15 --trace b.csv --free L --free P --free shift \
  --report single-b.json
expect_code 0 "the single fit of b.csv"
python3 - each-2.csv single-a.json single-b.json > check.txt <<'PY' || fail "--each: $(cat check.txt)"
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1])))
problems = []
if len(rows) != 2:
    problems.append("%d rows" % len(rows))
for row, path in zip(rows, sys.argv[2:]):
    single = json.load(open(path))
    for f in single["free"]:
        unit = "_" + f["unit"] if f["unit"] else ""
        for key, value in ((f["name"] + unit, f["value"]),
                           (f["name"] + "_sigma" + unit, f["uncertainty"])):
            if float(row[key]) != value:
                problems.append("%s %s: %s in the table, %r alone" % (row["trace"], key,
                                                                     row[key], value))
    if float(row["rms_A"]) != single["rms_A"]:
        problems.append("%s: rms %s, %r alone" % (row["trace"], row["rms_A"], single["rms_A"]))
    if row["stop_reason"] != single["stop"]["reason"]:
        problems.append("%s: stop %r" % (row["trace"], row["stop_reason"]))
if rows and rows[1]["overrides"] != "U=15":
    problems.append("overrides %r" % rows[1]["overrides"])
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY

# What is refused, with exit code 2 and nothing written.
cases=(
  "--trace a.csv --trace b.csv --free P|--trace is given twice: several shots need --shared NAME"
  "--trace a.csv:P=abc --trace b.csv --free P --shared L|--trace a.csv:P=abc: P=abc: abc is not a number"
  "--trace a.csv --trace b.csv:Q=1 --free P --shared L|--trace b.csv:Q=1: Q=1: no parameter is called Q"
  "--trace a.csv:P=2.5 --free P --each --trace b.csv:gain=0|--trace b.csv:gain=0: gain=0: give gain=G"
  "--trace a.csv:L=90 --trace b.csv --free P --shared L|--trace a.csv:L=90: L is --shared"
  "--each --trace a.csv --trace b.csv --free P --shared L|--shared does not go with --each"
  "--trace a.csv --free P --shared L|--shared needs several --trace"
  "--trace a.csv --trace b.csv --free P --shared L --shared L|--shared L is given twice"
  "--trace a.csv --trace b.csv --free P --shared Q|--shared Q: no parameter is called Q"
  "--trace a.csv --trace b.csv --free L=50:200 --shared L=60:300|the bounds of L are given by --free L=50:200 already"
  "--trace a.csv --trace b.csv --free P --shared L --output x|--output writes one fitted setup"
  "--each --trace a.csv --trace b.csv --free P --plot x.png|--plot draws one fit, or shots"
  "--trace a.csv --trace b.csv --free P --shared L --plot x.jpg|x.jpg"
  "--each --trace a.csv --free P --report x|--report is the report of one fit or of shots"
  "--trace a.csv --free P --table x|--table needs --each or several --trace"
  "--trace a.csv --trace b.csv --free P --shared L --report a.csv|--report a.csv is the trace a.csv"
  "--trace :P=2 --free P|--trace :P=2: no file name before the overrides"
)
for c in "${cases[@]}"; do
  read -r -a args <<< "${c%|*}"
  fit --set t0=0 "${args[@]}"
  [ "$code" = 2 ] || fail "${c%|*}: exit code $code, expected 2"
  grep -qF -- "${c#*|}" fit.err || fail "${c%|*} said: $(head -1 fit.err)"
  for f in x x.png; do [ ! -e "$f" ] || fail "${c%|*} wrote $f"; done
done
head -1 a.csv | grep -q SYNTHETIC || fail "a refusal changed the trace a.csv"

# Outputs all or none: a table or a report that cannot be written leaves the other
# unwritten, says so and ends with 3.
fit --set t0=0 --each --trace a.csv --free L --starts 2 --table nodir/day.csv
expect_code 3 "--each with a table in a missing folder"
grep -q "cannot write the table nodir/day.csv" fit.err || fail "the failed table: $(cat fit.err)"
[ ! -s fit.out ] || fail "a table not written is said to be: $(cat fit.out)"
fit --set t0=0 --trace a.csv --trace c.csv --free P --shared L --starts 2 \
  --report nodir/r.json --table written.csv
expect_code 3 "a report in a missing folder"
grep -q "cannot write the report nodir/r.json" fit.err || fail "the failed report: $(cat fit.err)"
[ ! -e written.csv ] || fail "the table was written though the report could not be"

# Short-circuit shots of one bank: L shared, each R0 its own.
for i in 1 2; do
  fit --short-circuit --set R0=$((4 + 3 * i)) --synthetic-trace "sc$i.csv" --noise 0.01 --seed "$i"
  expect_code 0 "the short circuit sc$i.csv"
done
fit --short-circuit --trace sc1.csv --trace sc2.csv --free R0 --shared L --report sc.json
expect_code 0 "short-circuit shots together"
python3 - sc.json > check.txt <<'PY' || fail "short-circuit shots: $(cat check.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
L = r["shared"][0]
R0 = [[f for f in s["free"] if f["name"] == "R0"][0] for s in r["shots"]]
print(L, R0)
ok = abs(L["value"] - 110) <= 2 * L["uncertainty"]
ok = ok and all(abs(p["value"] - t) <= 2 * p["uncertainty"] for p, t in zip(R0, (7, 10)))
ok = ok and all(s["stop"]["code"] == 0 and s["reached"] for s in r["shots"])
sys.exit(0 if ok else 1)
PY

# A path with a ':' in it: as it is without overrides, with a ':' at its end before
# nothing, and split at the last ':' before overrides.
cp a.csv "run:1.csv"
cp b.csv "run:U=15.csv"
fit --set t0=0 --set L=125 --each --trace "run:1.csv" --trace "run:U=15.csv:" \
  --trace "run:1.csv:P=2.8" --free L --free P --free shift --starts 2
expect_code 0 "paths with ':'"
python3 - fit.out > check.txt <<'PY' || fail "paths with ':': $(cat check.txt)"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
got = [(r["trace"], r["overrides"]) for r in rows]
want = [("run:1.csv", ""), ("run:U=15.csv", ""), ("run:1.csv", "P=2.8")]
print(got)
sys.exit(0 if got == want else 1)
PY
finish
