#!/usr/bin/env bash
# Names the commands read and write that are not plain files of their own: a folder where
# a file is read (a part's record in merge, the record of a scan to resume, the setup of
# a batch run) is refused with exit 2 and "cannot read NAME: Is a directory"; merge
# --output that is a part or a part's record by any name (another spelling, a symbolic
# link, a hard link) is refused and leaves the part as it was; scan --output that is the
# setup likewise; a picture that is a named pipe no program reads (--test-card, --batch
# --plots) fails at once with the reason (exit 1, 3) instead of waiting for a reader.
source "$(dirname "$0")/common.bash"
cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
cd "$WORK"

# run NAME ARGS...: the program's exit code in $code, standard error in NAME.err.
run() {
  local name=$1
  shift
  code=0
  timeout -k 5 30 "$BIN" "$@" > "$name.out" 2> "$name.err" || code=$?
}
# refused NAME CODE TEXT ARGS...: the command ends with CODE and says TEXT.
refused() {
  local name=$1 want=$2 text=$3
  shift 3
  run "$name" "$@"
  [ "$code" = "$want" ] || fail "$name: exit code $code, expected $want: $(head -2 "$name.err")"
  grep -qF -- "$text" "$name.err" || fail "$name said: $(head -2 "$name.err")"
}

GRID=(--vary P=2:20:3 --vary L=0,50)
"$BIN" scan setup41.pz "${GRID[@]}" --shard 1/2 --output p1.csv || fail "part 1"
"$BIN" scan setup41.pz "${GRID[@]}" --shard 2/2 --output p2.csv || fail "part 2"
cp p1.csv p1.kept
cp p1.csv.json p1.json.kept

# Folders where files are read.
mkdir -p folder record-folder.csv.json
cp p2.csv record-folder.csv
refused merge-record 2 "cannot read record-folder.csv.json: Is a directory" \
  merge p1.csv record-folder.csv --output m.csv
cp p1.csv resume.csv
mkdir resume.csv.json
refused resume-record 2 "cannot read resume.csv.json: Is a directory" \
  scan setup41.pz "${GRID[@]}" --shard 1/2 --resume resume.csv
refused batch-folder 2 "cannot read the setup folder: Is a directory" --batch folder

# merge --output onto a part or its record, by any name.
ln -s p1.csv p1-link.csv
ln p1.csv p1-hard.csv
ln -s p1.csv.json p1-record-link.json
for output in p1.csv ./p1.csv "$WORK/p1.csv" p1-link.csv p1-hard.csv p1.csv.json \
  p1-record-link.json; do
  refused "merge-onto-$(basename "$output")" 2 "the merged scan needs files of its own" \
    merge p1.csv p2.csv --output "$output"
  cmp -s p1.csv p1.kept || { fail "merge --output $output changed the part"; cp p1.kept p1.csv; }
  cmp -s p1.csv.json p1.json.kept ||
    { fail "merge --output $output changed the part's record"; cp p1.json.kept p1.csv.json; }
done
run merge-apart merge p1.csv p2.csv --output merged.csv
[ "$code" = 0 ] || fail "a merge to a file of its own: exit code $code: $(cat merge-apart.err)"

# scan --output onto the setup.
cp setup41.pz setup.kept
ln -s setup41.pz setup-link.pz
refused scan-onto-setup 2 "--output setup-link.pz is the setup setup41.pz" \
  scan setup41.pz "${GRID[@]}" --output setup-link.pz
cmp -s setup41.pz setup.kept || fail "scan --output over the setup changed it"

# Pictures into a named pipe that no program reads: they fail at once with the reason.
mkfifo card.png
refused card-pipe 1 "no program is reading from it" --test-card card.png
mkdir plots
mkfifo plots/plot-r01-p01.png
cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" focus.pz
run batch-pipe --batch focus.pz --plots plots
[ "$code" = 3 ] || fail "--plots with a pipe for a picture: exit code $code, expected 3: $(tail -2 batch-pipe.err)"
grep -qF "no program is reading from it" batch-pipe.err batch-pipe.out ||
  fail "--plots with a pipe for a picture said: $(tail -2 batch-pipe.err)"

finish
