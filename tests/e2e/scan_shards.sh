#!/usr/bin/env bash
# A scan in four interleaved shards run by GNU parallel, and the guide's recipe
# (doc/clusters.md) as it stands, put together by micropinch merge: the same bytes as the
# scan in one process, and the same record. Parts that do not make the whole scan (one
# missing, one twice, one cut short, one of another scan, one without its record) are
# refused in one line that names the part and the index, and nothing is written.
source "$(dirname "$0")/common.bash"
command -v parallel > /dev/null || { echo "GNU parallel is missing"; exit 77; }
command -v python3 > /dev/null || { echo "python3 is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
cd "$WORK"

GRID=(--vary P=2:20:9:log --vary ksi2=0,0.01,0.02,0.05 --vary L=0,50,100)
"$BIN" scan setup41.pz "${GRID[@]}" --output whole.csv || fail "the scan in one process failed"
"$BIN" scan setup41.pz "${GRID[@]}" > whole-stdout.csv
cmp -s whole.csv whole-stdout.csv || fail "standard output and --output differ"

parallel --will-cite --halt now,fail=1 -j 4 \
  "'$BIN'" scan setup41.pz "${GRID[@]}" --jobs 1 --shard {}/4 --output part-{}.csv ::: 1 2 3 4 ||
  fail "a shard failed"
for k in 1 2 3 4; do
  [ "$(head -1 "part-$k.csv")" = "$(head -1 whole.csv)" ] || fail "part $k has another header"
  tail -n +2 "part-$k.csv" | cut -d, -f1 | awk -v k="$k" '$1 % 4 != k - 1 { bad = 1 } END { exit bad }' ||
    fail "part $k holds setups of another part"
done
[ "$(wc -l < whole.csv)" = 109 ] || fail "the scan has $(wc -l < whole.csv) lines for 108 setups"
"$BIN" merge part-*.csv --output scan.csv || fail "the merge failed"
cmp -s scan.csv whole.csv || fail "the merged shards differ from the scan: $(diff scan.csv whole.csv | head -5)"
cmp -s scan.csv.json whole.csv.json || fail "the merged record differs from the scan's"
# A merge that cannot write the whole file (a file-size limit of 4 KB here) fails and leaves
# the merged file that was there, not a scan cut short.
code=0
(trap '' XFSZ; ulimit -f 4; "$BIN" merge part-*.csv --output scan.csv) 2> full.err || code=$?
[ "$code" = 3 ] || fail "a merge that could not be written ended with $code, expected 3"
grep -q "cannot write the merged scan to scan.csv" full.err || fail "the failed merge said: $(cat full.err)"
cmp -s scan.csv whole.csv || fail "a merge that failed left scan.csv cut short ($(wc -c < scan.csv) bytes)"
"$BIN" merge part-4.csv part-2.csv part-3.csv part-1.csv > stdout.csv || fail "the merge to standard output failed"
cmp -s stdout.csv whole.csv || fail "the merge on standard output differs from the scan"

# --shard slurm: the part of a job array's task, whether its ids start at 1 or at 0.
env SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=4 \
  "$BIN" scan setup41.pz "${GRID[@]}" --shard slurm --output slurm-a.csv || fail "--shard slurm from 1 failed"
env SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=3 \
  "$BIN" scan setup41.pz "${GRID[@]}" --shard slurm --output slurm-b.csv || fail "--shard slurm from 0 failed"
cmp -s slurm-a.csv part-2.csv && cmp -s slurm-b.csv part-2.csv || fail "--shard slurm is not the shard 2/4"
code=0
env -u SLURM_ARRAY_TASK_ID -u SLURM_ARRAY_TASK_COUNT "$BIN" scan setup41.pz "${GRID[@]}" --shard slurm \
  > slurm.csv 2> slurm.err || code=$?
[ "$code" = 2 ] && [ ! -s slurm.csv ] || fail "--shard slurm outside an array: exit code $code"
[ "$(cat slurm.err)" = "micropinch: --shard slurm: SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT are not set; run it as a task of a job array (sbatch --array=1-16)" ] ||
  fail "--shard slurm outside an array said: $(cat slurm.err)"
code=0
env -u SLURM_ARRAY_TASK_COUNT SLURM_ARRAY_TASK_ID=3 "$BIN" scan setup41.pz "${GRID[@]}" --shard slurm \
  > slurm.csv 2> slurm.err || code=$?
[ "$code" = 2 ] && [ ! -s slurm.csv ] || fail "--shard slurm without SLURM_ARRAY_TASK_COUNT: exit code $code"
[ "$(cat slurm.err)" = "micropinch: --shard slurm: SLURM_ARRAY_TASK_COUNT is not set (SLURM_ARRAY_TASK_ID is 3); run it as a task of a job array (sbatch --array=1-16)" ] ||
  fail "--shard slurm without SLURM_ARRAY_TASK_COUNT said: $(cat slurm.err)"

# The guide's recipe for the local cores (doc/clusters.md), as it stands, with micropinch
# on the PATH.
mkdir guide
cp setup41.pz guide/
awk '/^    # GNU parallel, 4 parts/ { on = 1 } on && /^$/ { exit } on { sub(/^    /, ""); print }' \
  "$MICROPINCH_SOURCE_DIR/doc/clusters.md" > guide/recipe.sh
grep -q "micropinch merge" guide/recipe.sh || fail "the guide's recipe was not found in doc/clusters.md: $(cat guide/recipe.sh)"
(cd guide && PATH="$(dirname "$BIN"):$PATH" bash recipe.sh) || fail "the guide's recipe failed"
(cd guide && "$BIN" scan setup41.pz --vary P=0.5:20:400:log --output whole.csv) || fail "the guide's scan failed"
cmp -s guide/scan.csv guide/whole.csv || fail "the guide's recipe gives other bytes than the scan in one process"

# merge ARGS... is refused with exit code 2 and the one line WORDS, writing nothing.
refused() {
  local words=$1
  shift
  rm -f refused.csv refused.csv.json
  code=0
  "$BIN" merge "$@" --output refused.csv > out.txt 2> err.txt || code=$?
  [ "$code" = 2 ] || fail "merge $*: exit code $code, expected 2"
  [ "$(cat err.txt)" = "micropinch: merge: $words" ] || fail "merge $* said: $(cat err.txt)"
  [ ! -e refused.csv ] && [ ! -e refused.csv.json ] && [ ! -s out.txt ] || fail "merge $* wrote output"
}
refused "index 2 is missing: no part holds it (it belongs to shard 3/4)" part-1.csv part-2.csv part-4.csv
refused "part-3.csv: index 2 is also in part-3.csv" part-1.csv part-2.csv part-3.csv part-4.csv part-3.csv
# The record of a part cut short: the part's own, without the seal of the finished file.
cut_record() { python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); r["csv"] = None; print(json.dumps(r, indent=2))' "$1" > "$2"; }
head -n 10 part-2.csv > short.csv
cut_record part-2.csv.json short.csv.json
refused "index 37 is missing: short.csv ends after 9 of its 27 setups" part-1.csv short.csv part-3.csv part-4.csv
head -c -7 part-2.csv > torn.csv
cut_record part-2.csv.json torn.csv.json
refused "torn.csv: the line after index 101 is not whole" part-1.csv torn.csv part-3.csv part-4.csv
"$BIN" scan setup41.pz "${GRID[@]}" --set C=11 --shard 2/4 --output other.csv
refused "other.csv is from another scan than part-1.csv: another grid or base setup" \
  part-1.csv other.csv part-3.csv part-4.csv
cp part-2.csv bare.csv
refused "cannot read bare.csv.json: No such file or directory (a part is written by scan --output, its record beside it)" \
  part-1.csv bare.csv part-3.csv part-4.csv

finish
