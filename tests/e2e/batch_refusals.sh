#!/usr/bin/env bash
# The batch mode's refusals of example setups with one value spoilt: each names the
# parameter that causes it, with its value as stored (exit code 2, nothing run); and a
# spoilt setup that does run prints no value that is not a finite number.
source "$(dirname "$0")/common.bash"
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"

# Overwrites record N (1-based) of a defaults file with 8 bytes given as \x escapes.
set_record() {
  printf "$3" | dd of="$1" bs=8 seek=$(($2 - 1)) conv=notrunc status=none
}
run_batch() {
  local dir=$1 code=0
  (cd "$dir" && "$BIN" --batch > transcript.txt 2> errors.txt) || code=$?
  echo "$code" > "$dir/code"
}
# Little-endian doubles.
D_1E6='\x00\x00\x00\x00\x80\x84\x2e\x41'
D_1E300='\x9c\x75\x00\x88\x3c\xe4\x37\x7e'
D_1EM300='\x59\xf3\xf8\xc2\x1f\x6e\xa5\x01'
D_MAX='\xff\xff\xff\xff\xff\xff\xef\x7f'
D_TINIEST='\x01\x00\x00\x00\x00\x00\x00\x00'
D_0_003='\xfa\x7e\x6a\xbc\x74\x93\x68\x3f'

# example, record, value, the start of the reason that must be given
cases=(
  "deuterium-focus 18 $D_1E6 Bz = 1e+06 G: the first step of the run is undefined:"
  "deuterium-focus 11 $D_1E300 P = 1e+300 torr"
  "iron-radiative-collapse 16 $D_1EM300 R = 1e-300 cm"
  "deuterium-focus 7 $D_MAX ksi1 = 1.79769e+308"
  "deuterium-focus 7 $D_TINIEST ksi1 = 4.94066e-324"
  "deuterium-focus 26 $D_MAX t0 = 1.79769e+308 s: "
  "deuterium-focus 25 $D_0_003 Rs = 0.5 cm, Rdist = 0.003 cm: "
  "neon-focus 10 $D_1EM300 C = 1e-300 uF: "
)
n=0
for c in "${cases[@]}"; do
  read -r example record value reason <<< "$c"
  n=$((n + 1))
  dir="$WORK/refused-$n"
  mkdir -p "$dir"
  cp "$EXAMPLES/$example/setup41.pz" "$dir/"
  set_record "$dir/setup41.pz" "$record" "$value"
  run_batch "$dir"
  [ "$(cat "$dir/code")" = 2 ] || fail "$example, record $record: exit code $(cat "$dir/code")"
  sed -n 2p "$dir/errors.txt" | grep -qF "  $reason" ||
    fail "$example, record $record: the refusal is not '$reason...': $(cat "$dir/errors.txt")"
  grep -qE 'inf mks|= -?(inf|nan)([^a-z]|$)' "$dir/errors.txt" && fail "$example, record $record: a value shown as no number"
  [ ! -s "$dir/transcript.txt" ] || fail "$example, record $record: the refused set still ran"
done

# Electrodes 1e-300 cm apart: the run drains the column until dB would be 0/0, and
# stops there without printing it.
dir="$WORK/drained"
mkdir -p "$dir"
cp "$EXAMPLES/iron-radiative-collapse/setup41.pz" "$dir/"
set_record "$dir/setup41.pz" 14 "$D_1EM300"
run_batch "$dir"
[ "$(cat "$dir/code")" = 0 ] || fail "H = 1e-300: exit code $(cat "$dir/code")"
grep -q '^The state became undefined: Bennett ratio is not a finite number' "$dir/transcript.txt" ||
  fail "H = 1e-300: no undefined-state stop: $(tail -3 "$dir/transcript.txt")"
grep -qE 'Inf|NaN' "$dir/transcript.txt" "$dir/PZ41.OUT" && fail "H = 1e-300: a value that is not finite was printed"

finish
