#!/usr/bin/env bash
# The batch mode on the shipped examples: the transcript, PZ41.OUT with CR LF and its
# parameter listing, the printer copy, the exit codes, the 500-row limit and the
# refusal of setups that cannot be read or run.
source "$(dirname "$0")/common.bash"
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"

# Overwrites record N (1-based) of a defaults file with 8 bytes given as \x escapes.
set_record() {
  printf "$3" | dd of="$1" bs=8 seek=$(($2 - 1)) conv=notrunc status=none
}
DOUBLE_ZERO='\x00\x00\x00\x00\x00\x00\x00\x00'
DOUBLE_ONE='\x00\x00\x00\x00\x00\x00\xf0\x3f'
DOUBLE_TWO='\x00\x00\x00\x00\x00\x00\x00\x40'

# Runs the batch mode in a folder: run_batch DIR [ARGS...]; the exit code lands in
# DIR/code, standard output in DIR/transcript.txt, standard error in DIR/errors.txt.
run_batch() {
  local dir=$1 code=0
  shift
  (cd "$dir" && "$BIN" --batch "$@" > transcript.txt 2> errors.txt) || code=$?
  echo "$code" > "$dir/code"
}

rows_of() { grep -cE '^ ?[0-9]+\.[0-9]{6} [01]' "$1" || true; }

for example in "$EXAMPLES"/*/; do
  name=$(basename "$example")
  dir="$WORK/$name"
  mkdir -p "$dir"
  cp "$example/setup41.pz" "$dir/"
  run_batch "$dir"
  [ "$(cat "$dir/code")" = 0 ] || fail "$name: exit code $(cat "$dir/code")"
  [ ! -s "$dir/errors.txt" ] || fail "$name: unexpected errors: $(cat "$dir/errors.txt")"
  grep -q $'\x1b' "$dir/transcript.txt" && fail "$name: escape sequences in the transcript"
  grep -qxF " t,mks  st,cr R,cm   T,eV    Ne,cm-3 Ni,cm-1 CUR,A  an   dB   V,cm/s    tau" "$dir/transcript.txt" ||
    fail "$name: no table header"
  grep -qE '^(CUR < 0|R < 1e-5 cm|T > 50 keV)$' "$dir/transcript.txt" || fail "$name: no stop message"
  grep -q '^Qrad(T1)=' "$dir/transcript.txt" || fail "$name: no summary"
  rows=$(rows_of "$dir/transcript.txt")
  [ "$rows" -ge 2 ] && [ "$rows" -le 500 ] || fail "$name: $rows rows"

  out="$dir/PZ41.OUT"
  [ -f "$out" ] || { fail "$name: no PZ41.OUT"; continue; }
  # Every line ends in CR LF, and there are no bare line feeds.
  [ "$(grep -c $'\r$' "$out")" = "$(wc -l < "$out")" ] || fail "$name: a line without CR LF"
  tr -d '\r' < "$out" > "$dir/out.txt"
  head -1 "$dir/out.txt" | grep -qxF "Z1nuc     A1     mb1     ksi1  Out(123) Z2nuc     A2     mb2     ksi2" ||
    fail "$name: the file does not start with the parameter listing"
  header=$(grep -F " t,mks  st,cr" "$dir/out.txt" | head -1)
  [ "${#header}" = 117 ] || fail "$name: file header is ${#header} characters, not 117"
  [ "$(rows_of "$dir/out.txt")" = "$rows" ] || fail "$name: the file has other rows than the screen"
  # A file row is the screen row followed by the five loss columns.
  first_screen=$(grep -m1 -E '^ ?[0-9]+\.[0-9]{6} [01]' "$dir/transcript.txt")
  first_file=$(grep -m1 -E '^ ?[0-9]+\.[0-9]{6} [01]' "$dir/out.txt")
  [ "${first_file:0:${#first_screen}}" = "$first_screen" ] || fail "$name: file row is not the screen row"
  [ $((${#first_file} - ${#first_screen})) = 40 ] || fail "$name: loss columns are not 5 x 8 characters"
  [ "$(grep -c '^Qrad(T' "$dir/out.txt")" = 2 ] || fail "$name: the summary is not in the file"
done

# The printer gets what the file would get.
dir="$WORK/printer"
mkdir -p "$dir"
cp "$EXAMPLES/deuterium-focus/setup41.pz" "$dir/"
set_record "$dir/setup41.pz" 17 "$DOUBLE_TWO"  # Out = 2
run_batch "$dir"
[ -f "$dir/LPT1.PRN" ] || fail "Out = 2 printed nothing"
[ ! -e "$dir/PZ41.OUT" ] || fail "Out = 2 wrote the results file"
# Only the listed output mode (line 2, the Out column) tells them apart.
same_but_out() { cmp -s <(sed 2d "$1") <(sed 2d "$2") && [ "$(sed -n 2p "$1" | tr -s ' ')" = "$3" ]; }
same_but_out "$dir/LPT1.PRN" "$WORK/deuterium-focus/PZ41.OUT" $' 1 4 2 1.000 2 1 4 2 0.000\r' ||
  fail "the printer copy differs from the file copy"
run_batch "$dir" --printer "|cat > piped.prn"
cmp -s "$dir/piped.prn" "$dir/LPT1.PRN" || fail "the printer pipe got something else"

# More rows than the plot store holds: the 501st row is shown, then the message with
# the bell, exit code 1; the file has the 500 rows copied before it.
dir="$WORK/overflow"
mkdir -p "$dir"
cp "$EXAMPLES/deuterium-focus/setup41.pz" "$dir/"
set_record "$dir/setup41.pz" 13 "$DOUBLE_ONE"  # im = 1
run_batch "$dir"
[ "$(cat "$dir/code")" = 1 ] || fail "overflow: exit code $(cat "$dir/code"), expected 1"
[ "$(rows_of "$dir/transcript.txt")" = 501 ] || fail "overflow: $(rows_of "$dir/transcript.txt") rows on the screen"
tail -1 "$dir/transcript.txt" | grep -qxF $'Too many points to save; try to increase IM.\a' ||
  fail "overflow: the last line is '$(tail -1 "$dir/transcript.txt")'"
[ "$(tail -2 "$dir/transcript.txt" | head -1)" = "" ] || fail "overflow: no empty line before the message"
[ "$(tr -d '\r' < "$dir/PZ41.OUT" | grep -cE '^ ?[0-9]+\.[0-9]{6} [01]')" = 500 ] || fail "overflow: file rows"

# A setup the model cannot run, and a setup that cannot be read, are refused.
dir="$WORK/refused"
mkdir -p "$dir"
cp "$EXAMPLES/neon-focus/setup41.pz" "$dir/"
set_record "$dir/setup41.pz" 10 "$DOUBLE_ZERO"  # C = 0
run_batch "$dir"
[ "$(cat "$dir/code")" = 2 ] || fail "C = 0: exit code $(cat "$dir/code"), expected 2"
grep -q "C = 0" "$dir/errors.txt" || fail "C = 0: the message does not name C: $(cat "$dir/errors.txt")"
[ ! -s "$dir/transcript.txt" ] || fail "C = 0: the refused set still ran"
run_batch "$dir" no-such-setup.pz
[ "$(cat "$dir/code")" = 2 ] || fail "missing setup: exit code $(cat "$dir/code")"
grep -q "no-such-setup.pz" "$dir/errors.txt" || fail "missing setup: the message does not name it"

finish
