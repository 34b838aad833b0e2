#!/usr/bin/env bash
# scan --resume: scans killed at random moments (SIGTERM, SIGINT, SIGKILL) and files cut
# at random bytes, continued again and again until they are done: each ends with the
# bytes of the scan that was never interrupted. A file of another grid, another shard or
# without its record is refused and left as it was; a file that is done stays as it is.
source "$(dirname "$0")/common.bash"
cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
cd "$WORK"

GRID=(setup41.pz --vary P=1:10:200 --vary U=10:20:150 --jobs 1)  # about 1 s
"$BIN" scan "${GRID[@]}" --output whole.csv 2> /dev/null || fail "the whole scan failed"
size=$(stat -c %s whole.csv)

# The file is the start of the whole scan (a torn last line allowed after SIGKILL).
is_prefix() { cmp -s "$1" <(head -c "$(stat -c %s "$1")" whole.csv); }

kills=0 chains=0 signals=(TERM INT KILL)
while [ "$kills" -lt 30 ]; do
  rm -f r.csv r.csv.json
  chains=$((chains + 1)) torn=0
  for round in $(seq 40); do
    "$BIN" scan "${GRID[@]}" --resume r.csv 2> r.err &
    pid=$!
    # From the moment the program runs: a signal to the shell's child before it has
    # become the program would meet the shell (and its handler for the test's end).
    while [ "$(readlink "/proc/$pid/exe" 2> /dev/null)" != "$BIN" ] && kill -0 "$pid" 2> /dev/null; do :; done
    sleep "$(printf '0.%03d' $((RANDOM % 500)))"
    sig=${signals[RANDOM % 3]}
    kill -"$sig" "$pid" 2> /dev/null || true
    code=0
    { wait "$pid"; } 2> /dev/null || code=$?
    case $code in
      0) break ;;  # done before the signal
      130 | 143 | 137) kills=$((kills + 1)) ;;
      *) fail "chain $chains round $round: exit code $code after SIG$sig: $(cat r.err)" && break 2 ;;
    esac
    [ ! -f r.csv ] || is_prefix r.csv || { fail "after SIG$sig the file is not the scan's start"; break 2; }
    # (A file the test cut stays cut when the signal came before the scan opened it.)
    grep -q "resuming" r.err && torn=0
    if [ "$code" != 137 ] && [ "$torn" = 0 ] && [ -s r.csv ] &&
      [ "$(tail -c 1 r.csv | od -An -c | tr -d ' ')" != '\n' ]; then
      fail "after SIG$sig the file ends in a line"
    fi
    # Now and then the file loses a few bytes at its end, as a file system may after a
    # crash: a torn last line, or a torn header.
    if [ -s r.csv ] && [ $((RANDOM % 3)) = 0 ]; then
      torn=1
      truncate -s "-$((RANDOM % 150 + 1))" r.csv 2> /dev/null || truncate -s 0 r.csv
    fi
  done
  "$BIN" scan "${GRID[@]}" --resume r.csv 2> r.err || fail "chain $chains: the last resume failed: $(cat r.err)"
  cmp -s r.csv whole.csv || fail "chain $chains: the resumed scan differs from the whole scan ($(stat -c %s r.csv) of $size bytes)"
  cmp -s r.csv.json whole.csv.json || fail "chain $chains: the resumed scan's record differs"
done

# The record of a scan that was cut short: the whole scan's, without the seal of the
# finished file.
cut_record() { python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); r["csv"] = None; print(json.dumps(r, indent=2))' "$1" > "$2"; }

# The whole lines already there are kept, not run again: a line altered by hand stays.
head -c 3000000 whole.csv > kept.csv
cut_record whole.csv.json kept.csv.json
lines=$(wc -l < kept.csv)
sed -i '3s/,T > 50 keV,/,kept by hand,/' kept.csv
grep -q "kept by hand" kept.csv || fail "the third line of the scan does not stop at T > 50 keV"
"$BIN" scan "${GRID[@]}" --resume kept.csv 2> r.err || fail "resuming kept.csv: $(cat r.err)"
[ "$(cat r.err)" = "micropinch: resuming kept.csv after $((lines - 1)) of 30000 setups" ] ||
  fail "resuming kept.csv said: $(cat r.err)"
cmp -s <(sed '3s/,kept by hand,/,T > 50 keV,/' kept.csv) whole.csv ||
  fail "the resumed scan is not the whole scan with its kept lines"

# A file that is done: nothing to run, nothing changed.
cp r.csv done.csv
"$BIN" scan "${GRID[@]}" --resume r.csv 2> r.err || fail "resuming a finished scan: $(cat r.err)"
cmp -s r.csv done.csv || fail "resuming a finished scan changed it"

# Refusals: exit code 2, one line, the file as it was.
head -c 20000 whole.csv > cut.csv
cut_record whole.csv.json cut.csv.json
cp cut.csv cut-before.csv
refused() {
  local what=$1 words=$2
  shift 2
  code=0
  "$BIN" scan "$@" --resume cut.csv 2> r.err || code=$?
  [ "$code" = 2 ] || fail "$what: exit code $code, expected 2"
  [ "$(cat r.err)" = "micropinch: cannot resume cut.csv: $words" ] || fail "$what said: $(cat r.err)"
  cmp -s cut.csv cut-before.csv || fail "$what changed the file"
}
refused "another grid" "it holds another grid or base setup" setup41.pz --vary P=1:10:60 --vary U=10:20:51
refused "another base" "it holds another grid or base setup" "${GRID[@]}" --set C=11
refused "another header" "it holds another header" setup41.pz --vary P=1:10:60 --vary L=10:20:50
refused "another shard" "it holds the shard 1/1, not 2/3" "${GRID[@]}" --shard 2/3
rm cut.csv.json
refused "no record" "cannot read cut.csv.json: No such file or directory" "${GRID[@]}"

finish
