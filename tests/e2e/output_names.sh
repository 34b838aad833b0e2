#!/usr/bin/env bash
# The names a batch run is given: a table or picture name that is another file of the
# run, an empty or repeated one, a setup that cannot be read and a --set that cannot
# be stored are refused in one line with exit code 2, before anything is written; the
# failures of --plots go to standard error, apart from the data; --plots makes its
# folder.
source "$(dirname "$0")/common.bash"
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"

# Runs the batch mode in a fresh folder with the deuterium focus as setup41.pz:
# in_fresh NAME [ARGS...]; the exit code lands in NAME/code, standard output in
# NAME/transcript.txt, standard error in NAME/errors.txt.
in_fresh() {
  local dir="$WORK/$1" code=0
  shift
  mkdir -p "$dir"
  cp "$EXAMPLES/deuterium-focus/setup41.pz" "$dir/"
  (cd "$dir" && timeout 20 "$BIN" --batch "$@" > transcript.txt 2> errors.txt) || code=$?
  echo "$code" > "$dir/code"
}

# The refusal: exit code 2, exactly the one line on standard error, nothing run, and the
# folder holding only what it held before.
expect_refusal() {
  local name=$1 line=$2 dir="$WORK/$1"
  [ "$(cat "$dir/code")" = 2 ] || fail "$name: exit code $(cat "$dir/code"), expected 2"
  [ "$(cat "$dir/errors.txt")" = "$line" ] ||
    fail "$name: standard error is '$(cat "$dir/errors.txt")', expected '$line'"
  [ ! -s "$dir/transcript.txt" ] || fail "$name: the run went on"
  [ ! -e "$dir/PZ41.OUT" ] || fail "$name: a results file was written"
}

in_fresh csv-results --set Out=3 --csv PZ41.OUT
expect_refusal csv-results \
  "micropinch: --csv PZ41.OUT is the results file PZ41.OUT: the table needs a file of its own"

# The record of the table would write over the setup.
mkdir -p "$WORK/csv-record"
cp "$EXAMPLES/deuterium-focus/setup41.pz" "$WORK/csv-record/run.json"
in_fresh csv-record run.json --csv run
expect_refusal csv-record \
  "micropinch: the record run.json of --csv run is the setup run.json: the table needs a file of its own"
cmp -s "$WORK/csv-record/run.json" "$EXAMPLES/deuterium-focus/setup41.pz" ||
  fail "csv-record: the setup was changed"

in_fresh csv-picture --csv pics/plot-r01-p06.png --plots pics
expect_refusal csv-picture \
  "micropinch: --csv pics/plot-r01-p06.png is a picture of --plots pics: the table needs a file of its own"

in_fresh csv-empty --csv ''
expect_refusal csv-empty "micropinch: --csv needs the name of a file, not an empty one"
in_fresh csv-twice --csv a.csv --csv b.csv
expect_refusal csv-twice "micropinch: --csv is given twice"
in_fresh plots-twice --plots a --plots b
expect_refusal plots-twice "micropinch: --plots is given twice"

in_fresh no-setup nosuch.pz
expect_refusal no-setup "micropinch: cannot read the setup nosuch.pz: No such file or directory"
in_fresh ksi1 --set ksi1=1e308
expect_refusal ksi1 "micropinch: --set ksi1=1e308: an abundance is from 0 to 1 (ksi2 is one minus it)"

# Names apart are taken, and --plots makes its folder with the folders above it.
in_fresh apart --csv run.csv --plots deep/er/pics
[ "$(cat "$WORK/apart/code")" = 0 ] || fail "apart: exit code $(cat "$WORK/apart/code")"
[ -s "$WORK/apart/run.csv" ] || fail "apart: no table"
[ -s "$WORK/apart/deep/er/pics/plot-r01-p01.png" ] || fail "apart: no picture in deep/er/pics"

# Pictures that cannot be written: exit code 3, the reasons on standard error, the data
# on standard output as in a run without --plots.
in_fresh reference
in_fresh plots-fail --plots setup41.pz/pics
[ "$(cat "$WORK/plots-fail/code")" = 3 ] || fail "plots-fail: exit code $(cat "$WORK/plots-fail/code")"
cmp -s "$WORK/plots-fail/transcript.txt" "$WORK/reference/transcript.txt" ||
  fail "plots-fail: standard output differs from the run without --plots"
grep -qxF "micropinch: Picture 1 was not written: setup41.pz/pics: Not a directory" \
  "$WORK/plots-fail/errors.txt" || fail "plots-fail: standard error is $(cat "$WORK/plots-fail/errors.txt")"

finish
