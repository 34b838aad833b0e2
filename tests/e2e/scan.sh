#!/usr/bin/env bash
# micropinch scan: the same bytes with 1 and 8 jobs, a range of one point that is the
# batch run of that setup, a logarithmic range through zero and an unknown name refused,
# command-line mistakes told in one line, a setup in the grid that cannot be run, an
# interrupted scan (SIGINT) that leaves whole lines and exit code 130, SIGTERM in the first
# milliseconds (exit code 143), an output that cannot be written, and the progress line on
# a terminal.
source "$(dirname "$0")/common.bash"
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"
command -v python3 > /dev/null || { echo "python3 is missing"; exit 77; }
cp "$EXAMPLES/deuterium-focus/setup41.pz" "$WORK/"
cd "$WORK"

# scan ARGS...: exit code in $code, standard output in scan.csv, standard error in scan.err.
scan() {
  code=0
  "$BIN" scan "$@" > scan.csv 2> scan.err || code=$?
}
expect_code() { [ "$code" = "$1" ] || fail "$2: exit code $code, expected $1: $(head -3 scan.err)"; }

GRID=(--vary P=0.5:20:15:log --vary ksi2=0,0.005,0.01 --vary U=12:15:4
  --set Z2nuc=26 --set A2=56 --set mb2=1)
scan "${GRID[@]}" --jobs 1
expect_code 0 "one job"
mv scan.csv one.csv
[ ! -s scan.err ] || fail "a scan with its output redirected wrote on standard error: $(head -2 scan.err)"
scan "${GRID[@]}" --jobs 8
expect_code 0 "eight jobs"
cmp -s one.csv scan.csv || fail "8 jobs give other bytes than 1 job"
[ "$(wc -l < one.csv)" = 181 ] || fail "$(wc -l < one.csv) lines for 180 setups and the header"
head -1 one.csv | grep -qxF "index,P_torr,ksi2,U_kV,stop_code,stop,rows,final_time_us,peak_current_A,min_radius_cm,min_radius_time_us,max_Te_eV,max_Ne_per_cm3,max_Ni_per_cm,trapped,Qrad_T1_J,netau_T1_s_per_cm3,Qrad_T2_J,netau_T2_s_per_cm3" ||
  fail "header: $(head -1 one.csv)"
[ "$(cut -d, -f1 one.csv | tail -n +2 | tr '\n' ' ')" = "$(seq -s ' ' 0 179) " ] ||
  fail "the lines are not in grid order"
"$BIN" scan "${GRID[@]}" --output file.csv 2> /dev/null
cmp -s one.csv file.csv || fail "--output wrote other bytes than standard output"

# A range of one point is the batch run of that setup, to the last bit.
scan --vary P=3:3:1 --set U=14
expect_code 0 "one point"
[ "$(wc -l < scan.csv)" = 2 ] || fail "one point gave $(wc -l < scan.csv) lines"
"$BIN" --batch --set P=3 --set U=14 --csv run.csv > run.txt
python3 - scan.csv run.csv > check.txt <<'PY' || fail "one point against the batch run: $(cat check.txt)"
import csv, json, sys
(line,) = list(csv.DictReader(open(sys.argv[1], newline="")))
rows = list(csv.DictReader(open(sys.argv[2], newline="")))
record = json.load(open(sys.argv[2] + ".json"))
w1, w2 = record["summary"]
want = {
    "index": "0", "P_torr": "3", "stop_code": str(record["stop"]["code"]),
    "stop": record["stop"]["reason"], "rows": str(len(rows)),
    "final_time_us": rows[-1]["time_us"],
    "Qrad_T1_J": repr(w1["radiated_energy_J"]), "netau_T1_s_per_cm3": repr(w1["netau_s_per_cm3"]),
    "Qrad_T2_J": repr(w2["radiated_energy_J"]), "netau_T2_s_per_cm3": repr(w2["netau_s_per_cm3"]),
    "trapped": "1" if any(r["trapping"] == "+" for r in rows) else "0",
}
problems = ["%s %r, the run %r" % (k, line[k], v) for k, v in want.items()
            if (float(line[k]) != float(v) if k.startswith(("Q", "netau", "final")) else line[k] != v)]
bounds = [("peak_current_A", "current_A", max), ("max_Te_eV", "Te_eV", max),
          ("max_Ne_per_cm3", "Ne_per_cm3", max), ("max_Ni_per_cm", "Ni_per_cm", max)]
for column, row_column, pick in bounds:
    if float(line[column]) < pick(float(r[row_column]) for r in rows):
        problems.append("%s %s below the rows' %s" % (column, line[column], row_column))
if float(line["min_radius_cm"]) > min(float(r["radius_cm"]) for r in rows):
    problems.append("min_radius_cm above the rows'")
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY

# Refusals: one line on standard error, exit code 2, no CSV.
for case in "P=0:10:5:log|a logarithmic range cannot reach or pass through zero" \
  "P=-1:10:5:log|a logarithmic range cannot reach or pass through zero" \
  "Pressure=1,2|no parameter is called Pressure" "P=1:10:1|a range of one value needs FROM = TO" \
  "im=1:10:4:log|2.154434690031884: im holds a whole number" \
  "=1|no parameter name before =; the names are Z1nuc"; do
  vary=${case%%|*}
  scan --vary "$vary"
  expect_code 2 "--vary $vary"
  grep -qF -- "micropinch: --vary $vary: ${case#*|}" scan.err || fail "--vary $vary said: $(cat scan.err)"
  [ "$(wc -l < scan.err)" = 1 ] || fail "--vary $vary: $(wc -l < scan.err) lines on standard error"
  [ ! -s scan.csv ] || fail "--vary $vary still wrote: $(head -1 scan.csv)"
done
scan --vary P=1 --set Q=2
expect_code 2 "--set Q=2"
grep -qF -- "--set Q=2: no parameter is called Q" scan.err || fail "scan --set Q=2 said: $(cat scan.err)"
# A mistake in a scan's command line is one line, not the whole usage.
for args in "--vary P=1 --jobs 0|--jobs needs a whole number from 1 to 1024, not 0" \
  "|scan needs --vary NAME=VALUES" "--vary P=1 --output a.csv --output b.csv|--output is given twice" \
  "--vary P=1 --shard 1/2 --shard 2/2|--shard is given twice"; do
  read -ra words <<< "${args%%|*}"
  scan "${words[@]}"
  expect_code 2 "scan ${args%%|*}"
  [ "$(cat scan.err)" = "micropinch: ${args#*|}" ] || fail "scan ${args%%|*} said: $(head -3 scan.err)"
done
scan no-such.pz --vary P=1
expect_code 2 "a missing setup"
grep -qF "cannot read the setup no-such.pz" scan.err || fail "a missing setup: $(cat scan.err)"

# A setup the model cannot run is a line with its reasons; the others run.
scan --vary L=110,0,-5,50
expect_code 0 "unrunnable setups"
python3 - scan.csv > check.txt <<'PY' || fail "unrunnable setups: $(cat check.txt)"
import csv, sys
lines = list(csv.DictReader(open(sys.argv[1], newline="")))
problems = []
if [l["L_nH"] for l in lines] != ["110", "0", "-5", "50"]: problems.append("values")
for l in lines:
    refused = l["L_nH"] in ("0", "-5")
    if refused != (l["stop_code"] == "0"): problems.append("stop_code %s" % l["stop_code"])
    if refused and not l["stop"].startswith("cannot run: L = "): problems.append(l["stop"])
    if refused and any(l[k] for k in ("rows", "final_time_us", "trapped")): problems.append("filled")
    if not refused and (l["stop"] != "T > 50 keV" or int(l["rows"]) < 10): problems.append(l["stop"])
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY

# Interrupted: the lines so far, each whole, in grid order; exit code 130.
BIG=(--vary P=1:10:200 --vary U=10:20:200 --jobs 2)
"$BIN" scan "${BIG[@]}" --output big.csv 2> big.err &
pid=$!
more_lines_than() { [ -f "$1" ] && [ "$(wc -l < "$1")" -gt "$2" ]; }
wait_until "the interrupted scan wrote no line" more_lines_than big.csv 100
kill -INT "$pid"
code=0
wait "$pid" || code=$?
[ "$code" = 130 ] || fail "the interrupted scan ended with $code, expected 130"
grep -q "scan interrupted after" big.err || fail "the interrupted scan said: $(cat big.err)"
[ "$(tail -c 1 big.csv | od -An -c | tr -d ' ')" = '\n' ] || fail "the interrupted scan ends mid-line"
lines=$(wc -l < big.csv)
[ "$lines" -lt 40001 ] || fail "the scan was not interrupted"
"$BIN" scan "${BIG[@]}" --jobs "$(nproc)" --output big-full.csv 2> /dev/null
cmp -s big.csv <(head -n "$lines" big-full.csv) || fail "the interrupted scan's $lines lines are not those of the whole scan"

# SIGTERM at many moments of a scan's first milliseconds: exit code 143 and whole lines.
python3 "$MICROPINCH_SOURCE_DIR/tests/e2e/scan_signals.py" "$BIN" "${BIG[@]}" > check.txt ||
  fail "SIGTERM at the start: $(cat check.txt)"

# Memory stays flat: 200,000 setups take no more than 200 (the sanitizers keep freed
# memory in quarantine, so their builds are not measured).
if [ -x /usr/bin/time ] && ! ldd "$BIN" | grep libasan > /dev/null; then
  cp "$EXAMPLES/iron-vacuum-spark/setup41.pz" spark.pz
  rss() { /usr/bin/time -f %M "$BIN" scan spark.pz --vary P=5:15:"$1" --vary U=15:25:"$2" 2>&1 > /dev/null | tail -1; }
  small=$(rss 20 10)
  large=$(rss 500 400)
  [ "$large" -le $((small + 2048)) ] || fail "200,000 setups took $large KB, 200 took $small KB"
fi

# An output that cannot be written.
scan --vary P=1 --output no-such-folder/s.csv
expect_code 3 "an output in a missing folder"
grep -qF "cannot write the scan to no-such-folder/s.csv: No such file or directory" scan.err ||
  fail "an output in a missing folder: $(cat scan.err)"

# On a terminal, standard error shows the progress and its end.
start_program scan --vary P=1:10:2000 --output progress.csv
wait_for "2000/2000 setups  100%"
expect_exit 0
[ "$(wc -l < progress.csv)" = 2001 ] || fail "the scan on a terminal wrote $(wc -l < progress.csv) lines"

finish
