#!/usr/bin/env bash
# A scan's file and its record as one pair: the record of a finished scan seals its file,
# so a merged file beside another scan's record (a merge stopped between its two files)
# is refused by scan --resume and by merge; a merge that cannot write its file leaves the
# old pair, and a merge ended by a signal at random moments
# leaves the old pair or the new one, and no temporary file. One writer at a time: a
# scan, a resume or a merge of a file that a scan is writing is turned away. Lines not as
# the scan writes them are refused, named by file and line, and so is a record whose
# setups are not a count.
source "$(dirname "$0")/common.bash"
command -v python3 > /dev/null || { echo "python3 is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
cd "$WORK"

GRID=(setup41.pz --vary P=1:10:200 --vary U=10:20:150)  # 30,000 setups, 8 MB
"$BIN" scan "${GRID[@]}" --set C=11 --output other.csv 2> /dev/null || fail "the other scan failed"
for k in 1 2 3 4; do
  "$BIN" scan "${GRID[@]}" --shard "$k/4" --output "part-$k.csv" 2> /dev/null || fail "part $k failed"
done
"$BIN" merge part-*.csv --output merged.csv || fail "the merge failed"
python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); sys.exit(r["csv"]["bytes"] != int(sys.argv[2]))' \
  merged.csv.json "$(stat -c %s merged.csv)" || fail "the merged record does not seal the merged file"

# code_of ARGS...: the program's exit code in $code, its standard error in err.txt.
code_of() {
  code=0
  "$BIN" "$@" > out.txt 2> err.txt || code=$?
}
# refused WORDS ARGS...: exit code 2 and the one line WORDS.
refused() {
  local words=$1
  shift
  code_of "$@"
  [ "$code" = 2 ] || fail "$*: exit code $code, expected 2: $(head -2 err.txt)"
  [ "$(cat err.txt)" = "micropinch: $words" ] || fail "$* said: $(head -3 err.txt)"
}

# A merge stopped between its record and its file: the merged scan's record beside the
# file of another scan, of the same header and grid.
cp other.csv stale.csv
cp merged.csv.json stale.csv.json
cp stale.csv stale-before.csv
checksum=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["csv"]["checksum"])' merged.csv.json) || true
seal="the record is of a finished scan of $(stat -c %s merged.csv) bytes, checksum $checksum"
refused "cannot resume stale.csv: stale.csv is not the file its record describes: $seal; the file has $(stat -c %s other.csv) bytes" \
  scan "${GRID[@]}" --resume stale.csv
cmp -s stale.csv stale-before.csv || fail "a refused resume changed the file"
refused "merge: stale.csv is not the file its record describes: $seal; the file has $(stat -c %s other.csv) bytes" \
  merge stale.csv --output remerged.csv
[ ! -e remerged.csv ] || fail "a refused merge wrote its output"

# A merge that cannot write the merged file (a file-size limit of 4 MB here, which the
# record is well within) leaves the old pair: the old record is put back.
cp other.csv full.csv
cp other.csv.json full.csv.json
code=0
(trap '' XFSZ; ulimit -f 4096; "$BIN" merge part-*.csv --output full.csv) 2> full.err || code=$?
[ "$code" = 3 ] || fail "a merge that could not be written ended with $code, expected 3: $(cat full.err)"
cmp -s full.csv other.csv && cmp -s full.csv.json other.csv.json ||
  fail "a merge that could not be written left another pair than the old one"
[ -z "$(find . -maxdepth 1 -name '*.new-*')" ] || fail "a merge that could not be written left a temporary file"

# Signals at random moments of a merge over an old pair: the old pair or the new one,
# never one file of each (SIGKILL, which nothing can wait out, may leave the new record
# beside the old file: resume and merge refuse that pair), and no temporary file after
# SIGTERM, SIGINT or SIGHUP.
signals=(TERM INT HUP KILL) mixed=0 olds=0 news=0
for trial in $(seq 60); do
  cp other.csv out.csv
  cp other.csv.json out.csv.json
  "$BIN" merge part-*.csv --output out.csv 2> merge.err &
  pid=$!
  # From the moment the program runs: a signal to the shell's child before it has become
  # the program would meet the shell (and its handler for the test's end) instead.
  while [ "$(readlink "/proc/$pid/exe" 2> /dev/null)" != "$BIN" ] && kill -0 "$pid" 2> /dev/null; do :; done
  sleep "$(printf '0.%03d' $((RANDOM % 160)))"
  sig=${signals[trial % 4]}
  kill -"$sig" "$pid" 2> /dev/null || true
  { wait "$pid"; } 2> /dev/null || true
  left=$(find . -maxdepth 1 -name '*.new-*' | wc -l)
  if [ "$left" != 0 ]; then
    [ "$sig" = KILL ] || fail "trial $trial: SIG$sig left $left temporary files: $(ls ./*.new-*)"
    rm -f ./*.new-*
  fi
  if cmp -s out.csv other.csv && cmp -s out.csv.json other.csv.json; then
    olds=$((olds + 1))
  elif cmp -s out.csv merged.csv && cmp -s out.csv.json merged.csv.json; then
    news=$((news + 1))
  elif [ "$sig" = KILL ] && cmp -s out.csv other.csv && cmp -s out.csv.json merged.csv.json; then
    mixed=$((mixed + 1))
    code_of scan "${GRID[@]}" --resume out.csv
    [ "$code" = 2 ] && grep -q "is not the file its record describes" err.txt ||
      fail "trial $trial: resume of the new record beside the old file: exit code $code: $(cat err.txt)"
  else
    fail "trial $trial: after SIG$sig the file and its record are not a pair: $(stat -c %s out.csv) bytes, $(cat merge.err)"
  fi
done
echo "60 merges signalled: $olds left the old pair, $news the new one, $mixed (SIGKILL) the new record beside the old file"

# One writer at a time. A long scan writes busy.csv; a second scan, a resume and a merge
# of that file are turned away and change nothing of it.
LONG=(setup41.pz --vary P=1:10:400 --vary U=10:20:400 --jobs 1)  # some 10 s
"$BIN" scan "${LONG[@]}" --output busy.csv 2> busy.err &
pid=$!
more_lines_than() { [ -f "$1" ] && [ "$(wc -l < "$1")" -gt "$2" ]; }
wait_until "the long scan wrote no line" more_lines_than busy.csv 100
refused "cannot resume busy.csv: another scan or merge is writing it" scan "${LONG[@]}" --resume busy.csv
refused "cannot write the scan to busy.csv: another scan or merge is writing it" \
  scan "${LONG[@]}" --output busy.csv
refused "merge: busy.csv: another scan or merge is writing it" merge part-*.csv --output busy.csv
kill -INT "$pid" 2> /dev/null || true
code=0
wait "$pid" || code=$?
[ "$code" = 130 ] || fail "the long scan ended with $code, expected 130: $(cat busy.err)"
# Its lines are its own, each once, in order.
lines=$(wc -l < busy.csv)
[ "$(tail -n +2 busy.csv | cut -d, -f1 | tr '\n' ' ')" = "$(seq -s ' ' 0 $((lines - 2))) " ] ||
  fail "busy.csv holds other lines than those of its scan, in order"

# Lines not as the scan writes them, in the middle of a file cut short: refused, by file
# and line; the file stays as it was.
python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); r["csv"] = None; print(json.dumps(r, indent=2))' \
  merged.csv.json > cut.csv.json
head -n 1000 merged.csv > cut-good.csv
line500=$(sed -n 500p cut-good.csv)
for case in "${line500%,*}|has 17 fields; the scan writes 18" "498,|has 2 fields; the scan writes 18" \
  "0$line500|has index \"0498\"; the scan writes a whole number without leading zeros there"; do
  sed "500s/.*/${case%%|*}/" cut-good.csv > cut.csv
  cp cut.csv cut-before.csv
  refused "cannot resume cut.csv line 500 ${case#*|}" scan "${GRID[@]}" --resume cut.csv
  cmp -s cut.csv cut-before.csv || fail "a refused resume changed the file"
done
sed '500s/$/\r/' cut-good.csv > cut.csv
refused "cannot resume cut.csv line 500 ends in a carriage return; the scan ends its lines with a line feed alone" \
  scan "${GRID[@]}" --resume cut.csv
cp part-3.csv bad.csv
cp part-3.csv.json bad.csv.json
sed -i '7s/,[^,]*$//' bad.csv
python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); r["csv"] = None; print(json.dumps(r, indent=2))' \
  part-3.csv.json > bad.csv.json
refused "merge: bad.csv line 7 has 17 fields; the scan writes 18" merge part-1.csv part-2.csv bad.csv part-4.csv

# A record whose setups are not a count.
for setups in -1 1e30 1180591620717411303424; do
  cp cut-good.csv cut.csv
  python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); r["csv"] = None; print(json.dumps(r, indent=2).replace("\"setups\": 30000,", "\"setups\": " + sys.argv[2] + ",", 1))' \
    merged.csv.json "$setups" > cut.csv.json
  for command in "scan ${GRID[*]} --resume cut.csv" "merge cut.csv"; do
    read -ra words <<< "$command"
    code_of "${words[@]}"
    [ "$code" = 2 ] && grep -qF "cut.csv.json is not the record of a scan: the record's setups value " err.txt &&
      grep -qF " is not a count" err.txt || fail "$command, setups $setups: exit code $code: $(cat err.txt)"
  done
done

finish
