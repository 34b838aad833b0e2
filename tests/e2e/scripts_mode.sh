#!/usr/bin/env bash
# What scripts use besides the scan: --set in the menu's names and units, --list of a
# setup's tables, and --csv with its JSON record, read back by Python's csv and json
# modules and held against the table, the results file and the setup; the interactive
# program writes the record too.
source "$(dirname "$0")/common.bash"
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"
CHECK="$MICROPINCH_SOURCE_DIR/tests/e2e/check_run_record.py"
command -v python3 > /dev/null || { echo "python3 is missing"; exit 77; }

# Overwrites record N (1-based) of a defaults file with the little-endian double V.
set_record() {
  python3 -c "import struct,sys; sys.stdout.buffer.write(struct.pack('<d', float(sys.argv[1])))" "$3" |
    dd of="$1" bs=8 seek=$(($2 - 1)) conv=notrunc status=none
}
# run DIR ARGS...: the program in DIR; exit code in DIR/code, output in DIR/out, DIR/err.
run() {
  local dir=$1 code=0
  shift
  (cd "$dir" && "$BIN" "$@" > out 2> err) || code=$?
  echo "$code" > "$dir/code"
}
expect_code() { [ "$(cat "$1/code")" = "$2" ] || fail "$3: exit code $(cat "$1/code"), expected $2"; }

# --list shows the tables the run's listing starts with.
dir="$WORK/list"
mkdir -p "$dir"
cp "$EXAMPLES/deuterium-focus/setup41.pz" "$dir/"
run "$dir" --list
expect_code "$dir" 0 "--list"
mv "$dir/out" "$dir/list-out"
run "$dir" --batch  # the example's output mode 3 writes the listing into PZ41.OUT
lines=$(wc -l < "$dir/list-out")
[ "$lines" -ge 12 ] || fail "--list wrote $lines lines"
cmp -s "$dir/list-out" <(tr -d '\r' < "$dir/PZ41.OUT" | head -n "$lines") ||
  fail "--list is not the run's listing: $(diff "$dir/list-out" <(tr -d '\r' < "$dir/PZ41.OUT" | head -n "$lines"))"
(cd "$dir" && "$BIN" --list --set P=5 --set t0=0.25 --set ksi2=0.1 > set-out)
sed -n 2p "$dir/set-out" | grep -qF "     0.900      3       1       4      2     0.100" ||
  fail "--set ksi2 does not show on page 1: $(sed -n 2p "$dir/set-out")"
sed -n 6p "$dir/set-out" | grep -qE '^ 5\.000 ' || fail "--set P=5 does not show: $(sed -n 6p "$dir/set-out")"
sed -n 10p "$dir/set-out" | grep -qE '^ +1\.00 +0\.50 +0\.25 ' ||
  fail "--set t0=0.25 (us) does not show: $(sed -n 10p "$dir/set-out")"

# A setting that cannot be applied ends the program with exit code 2 and names itself.
for case in "Q=1|no parameter is called Q" "P=abc|abc is not a number" \
  "im=99999|im holds a whole number" "mb1=1.5|mb1 holds a whole number" "P|give NAME=VALUE"; do
  setting=${case%%|*}
  words=${case#*|}
  for mode in --batch --list; do
    run "$dir" $mode --set "$setting"
    expect_code "$dir" 2 "$mode --set $setting"
    grep -qF -- "--set $setting: $words" "$dir/err" || fail "$mode --set $setting said: $(cat "$dir/err")"
    [ ! -s "$dir/out" ] || fail "$mode --set $setting still wrote: $(head -2 "$dir/out")"
  done
done
run "$dir" --batch --set L=0
expect_code "$dir" 2 "--set L=0"
grep -q "L = 0" "$dir/err" || fail "--set L=0: the refusal does not name L: $(cat "$dir/err")"

# A run with --set is the run of a setup file that holds the value.
dir="$WORK/same"
mkdir -p "$dir/set" "$dir/file"
cp "$EXAMPLES/iron-vacuum-spark/setup41.pz" "$dir/set/"
cp "$EXAMPLES/iron-vacuum-spark/setup41.pz" "$dir/file/"
set_record "$dir/file/setup41.pz" 12 17.5  # U, kV
set_record "$dir/file/setup41.pz" 26 2.5e-8 # t0, s
run "$dir/set" --batch --set U=17.5 --set t0=0.025
run "$dir/file" --batch
expect_code "$dir/set" 0 "--batch --set"
cmp -s "$dir/set/out" "$dir/file/out" || fail "--set U=17.5 t0=0.025 gives another run than the file"
cmp -s "$dir/set/PZ41.OUT" "$dir/file/PZ41.OUT" || fail "--set: another PZ41.OUT"

# --csv on every example: the same transcript and results file as without it, and a table
# and record that agree with them.
version=$("$BIN" --version | cut -d' ' -f2)
for example in "$EXAMPLES"/*/; do
  name=$(basename "$example")
  dir="$WORK/csv-$name"
  mkdir -p "$dir/plain" "$dir/csv"
  cp "$example/setup41.pz" "$dir/plain/"
  cp "$example/setup41.pz" "$dir/csv/"
  echo '{"rows": 99}' > "$dir/csv/run.csv.json"  # of an earlier run: replaced
  run "$dir/plain" --batch
  run "$dir/csv" --batch --csv run.csv
  expect_code "$dir/csv" 0 "$name --csv"
  cmp -s "$dir/plain/out" "$dir/csv/out" || fail "$name: --csv changed the transcript"
  cmp -s "$dir/plain/PZ41.OUT" "$dir/csv/PZ41.OUT" || fail "$name: --csv changed PZ41.OUT"
  python3 "$CHECK" "$dir/csv/run.csv" "$dir/csv/out" "$dir/csv/PZ41.OUT" "$dir/csv/setup41.pz" \
    "$version" > "$dir/check" || fail "$name: $(head -5 "$dir/check")"
  python3 -c "import json,sys; r=json.load(open(sys.argv[1])); sys.exit(r['setup'] != 'setup41.pz' or r['overrides'] != [])" \
    "$dir/csv/run.csv.json" || fail "$name: the record does not name the setup"
done

# numpy reads the table as it is: every column a number, found by its name. Debian's
# numpy serves Debian's own interpreter, which need not be the python3 on the PATH.
numpy_python=
for p in python3 /usr/bin/python3; do
  if command -v "$p" > /dev/null && "$p" -c "import numpy" 2> /dev/null; then numpy_python=$p; break; fi
done
if [ -n "$numpy_python" ]; then
  for example in "$EXAMPLES"/*/; do
    name=$(basename "$example")
    "$numpy_python" - "$WORK/csv-$name/csv/run.csv" > "$WORK/csv-$name/numpy" 2>&1 <<'PY' ||
import json, sys
import numpy
path = sys.argv[1]
table = numpy.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
rows = numpy.genfromtxt(path, delimiter=",", names=True)
record = json.load(open(path + ".json"))
problems = []
if table.shape != (record["rows"], len(rows.dtype.names)):
    problems.append("shape %s for %d rows" % (table.shape, record["rows"]))
if not numpy.isfinite(table).all():
    problems.append("a value that is not finite")
if not set(numpy.unique(rows["trapping"])) <= {0.0, 1.0}:
    problems.append("trapping marks %s" % numpy.unique(rows["trapping"]))
if not numpy.array_equal(numpy.cumsum(rows["netau_interval_s_per_cm3"]),
                         rows["netau_cumulated_s_per_cm3"]):
    problems.append("the cumulated ne*tau is not the running sum")
if rows["energy_closure"][-1] != record["energy"]["final_closure"]:
    problems.append("final closure")
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY
      fail "$name: numpy: $(cat "$WORK/csv-$name/numpy")"
  done
else
  echo "numpy is not installed: the table is read by the csv module only"
fi

dir="$WORK/csv-fails"
mkdir -p "$dir"
cp "$EXAMPLES/neon-focus/setup41.pz" "$dir/"
run "$dir" --batch --csv no-such-folder/run.csv
expect_code "$dir" 3 "--csv into a missing folder"
grep -qF "cannot write the table no-such-folder/run.csv: No such file or directory" "$dir/err" ||
  fail "--csv into a missing folder said: $(cat "$dir/err")"
[ ! -s "$dir/out" ] || fail "--csv into a missing folder still ran"

# The interactive program writes the record of the run the menu set up.
cp "$EXAMPLES/deuterium-focus/setup41.pz" "$WORK/"
start_program --csv session.csv
walk_to_run c
wait_for "Want to see plots (Y/N) ? :"
keys n
expect_exit 0
[ -s "$WORK/session.csv.json" ] || fail "the interactive run wrote no record"
python3 - "$WORK/session.csv" > "$WORK/session-check" <<'PY' || fail "interactive record: $(cat "$WORK/session-check")"
import csv, json, sys
record = json.load(open(sys.argv[1] + ".json"))
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
problems = []
if record["setup"] is not None: problems.append("setup %r" % record["setup"])
if record["rows"] != len(rows) or len(rows) < 10: problems.append("%d rows" % len(rows))
if record["stop"]["reason"] != "T > 50 keV": problems.append("stop %r" % record["stop"])
if float(rows[-1]["Te_eV"]) <= 50000: problems.append("last Te %s" % rows[-1]["Te_eV"])
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY

finish
