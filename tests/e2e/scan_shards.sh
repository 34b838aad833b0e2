#!/usr/bin/env bash
# A scan in four interleaved shards run by GNU parallel, as the README's recipe does,
# merged by sorting on the index: the same bytes as the scan in one process.
source "$(dirname "$0")/common.bash"
command -v parallel > /dev/null || { echo "GNU parallel is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
cd "$WORK"

GRID=(--vary P=2:20:9:log --vary ksi2=0,0.01,0.02,0.05 --vary L=0,50,100)
"$BIN" scan setup41.pz "${GRID[@]}" --output whole.csv || fail "the scan in one process failed"

parallel --will-cite --halt now,fail=1 -j 4 \
  "'$BIN'" scan setup41.pz "${GRID[@]}" --jobs 1 --shard {}/4 --output part-{}.csv ::: 1 2 3 4 ||
  fail "a shard failed"
for k in 1 2 3 4; do
  [ "$(head -1 "part-$k.csv")" = "$(head -1 whole.csv)" ] || fail "part $k has another header"
  tail -n +2 "part-$k.csv" | cut -d, -f1 | awk -v k="$k" '$1 % 4 != k - 1 { bad = 1 } END { exit bad }' ||
    fail "part $k holds setups of another part"
done
{ head -n 1 part-1.csv; tail -q -n +2 part-*.csv | sort -t, -k1,1n; } > merged.csv
[ "$(wc -l < whole.csv)" = 109 ] || fail "the scan has $(wc -l < whole.csv) lines for 108 setups"
cmp -s merged.csv whole.csv || fail "the merged shards differ from the scan: $(diff merged.csv whole.csv | head -5)"

finish
