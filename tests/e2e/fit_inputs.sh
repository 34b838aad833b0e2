#!/usr/bin/env bash
# micropinch fit: what the fit cannot use is refused with exit code 2 and one line that
# names it (a setup or a bound the model cannot run, bounds whose width overflows,
# values that overflow or underflow once in s and A, a trace with no current, a window
# with no points, a file of three columns, decimal commas under --decimal-point, more
# points than a fit takes), nothing written; what the reader takes is taken whole (a byte order mark, CR
# line ends); a --shift without --free shift is the fixed shift; the synthetic trace's
# refusals, one line for each cause; Ctrl-C while the trace is read.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/fit_common.bash"
cp "$MICROPINCH_SOURCE_DIR/examples/fit-deuterium-focus/setup41.pz" \
  "$MICROPINCH_SOURCE_DIR/examples/fit-deuterium-focus/trace.csv" "$WORK/"
cd "$WORK"

# refused MESSAGE ARGS...: exit code 2, one line on standard error that holds MESSAGE,
# and no fitted setup written.
refused() {
  local message=$1
  shift
  rm -f refused.pz
  fit "$@" --output refused.pz
  [ "$code" = 2 ] || { fail "$*: exit code $code, expected 2: $(head -3 fit.err)"; return; }
  grep -qF -- "$message" fit.err || fail "$*: said $(cat fit.err), expected $message"
  [ "$(wc -l < fit.err)" = 1 ] || fail "$*: took $(wc -l < fit.err) lines: $(cat fit.err)"
  [ ! -e refused.pz ] || fail "$*: wrote the fitted setup"
}
# points FILE AWK-PROGRAM: a trace of the example's times with currents from the program
# ($2 the example's current, in A), under the header time_us,current_A.
points() {
  awk -F, -v OFS=, '/^[0-9]/ { '"$2"'; print; next } { print }' trace.csv > "$1"
}

# Setups and bounds the model cannot run, and bounds too far apart.
refused "micropinch: the model cannot run the setup: L = 0 nH: the circuit needs an inductance" \
  --trace trace.csv --set L=0 --free P
refused "micropinch: --free L: the model cannot run its lower bound: L = -100 nH" \
  --trace trace.csv --free L=-100:200
refused "--free L=-1e308:1e308: the bounds -1e+308 .. 1e+308 nH lie so far apart that their width overflows" \
  --trace trace.csv --free L=-1e308:1e308
refused "--free shift=-1e308:1e308: the bounds -1e+308 .. 1e+308 us lie so far apart" \
  --trace trace.csv --free L --free shift=-1e308:1e308

# Currents that overflow once in A, lie beyond what a trace may hold, or are all zero.
sed 's/^time_us,current_A$/time_us,current_kA/; $ s/,.*/,1e308/' trace.csv > kiloamperes.csv
refused "kiloamperes.csv:605: the current \"1e308\" kA overflows once in A" \
  --trace kiloamperes.csv --free L
points huge.csv '$2 = $2 * 1e155'
refused "the current \"" --trace huge.csv --free L
grep -qF "A, beyond the 1e+12 A that a trace may reach" fit.err || fail "huge currents said: $(cat fit.err)"
points zero.csv '$2 = 0'
refused "micropinch: the current in the window does not rise above 1 mA (its peak is 0 A)" \
  --trace zero.csv --free L

# Times that the unit turns into nothing, or that underflow as written.
awk 'BEGIN { print "time_ns,current_kA"; for (i = 1; i <= 600; i++) printf "%de-310,1\n", i }' > denormal.csv
refused "denormal.csv:2: the time \"1e-310\" is out of range: it underflows" --trace denormal.csv --free L
awk 'BEGIN { print "time_ns,current_kA"; for (i = 1; i <= 600; i++) printf "%de-300,1\n", i }' > tiny.csv
refused "tiny.csv:2: the time \"1e-300\" ns underflows once in s" --trace tiny.csv --free L
sed '7 s/^[^,]*,/1e-400,/' trace.csv > underflow.csv
refused "underflow.csv:7: the time \"1e-400\" is out of range: it underflows" --trace underflow.csv --free L

# Files of no point say which line was not taken and why.
awk -F, -v OFS=, '/^[0-9]/ { print $1, $2, $2; next } /^time/ { print "time_us,ch1_A,ch2_A"; next } { print }' \
  trace.csv > three.csv
refused "three.csv:6: 3 fields; the trace needs two, a time and a current" --trace three.csv --free L
awk -F, '/^[0-9]/ { gsub(/\./, ",", $1); gsub(/\./, ",", $2); print $1 ";" $2; next } { print }' \
  trace.csv > commas.csv
# Decimal commas between semicolons are read; --decimal-point refuses them and says why.
"$BIN" fit --trace commas.csv --free L --starts 1 --jobs 2 > commas.out 2> commas.err ||
  fail "the decimal commas: $(head -2 commas.err)"
grep -q "decimal commas" commas.out || fail "the summary does not say decimal commas: $(head -3 commas.out)"
refused "(a decimal comma is not read: write 0.5, not 0,5)" --trace commas.csv --free L --decimal-point
refused "micropinch: --window 5:10: the window holds 0 points of the trace, which runs from 0 to 1.804 us" \
  --trace trace.csv --window 5:10 --free shift

# One point more than a fit takes, refused at its line.
awk 'BEGIN { print "time_us,current_A"; for (i = 0; i <= 1000000; i++) printf "%d,%d\n", i, i % 7 }' > long.csv
refused "long.csv:1000002: the trace has more than 1000000 points, the most that a fit takes" \
  --trace long.csv --free L

# A byte order mark before a file without a header, and lines ended by CR alone: every
# point is read.
{ printf '\xEF\xBB\xBF'; grep -v '^#' trace.csv | tail -n +2; } > bom.csv
fit --trace bom.csv --trace-units us,A --free L --starts 1
[ "$code" = 0 ] || fail "a byte order mark: exit code $code: $(cat fit.err)"
grep -qF "fit of bom.csv: 600 points from 0 to 1.804 us" fit.out || fail "a byte order mark: $(head -1 fit.out)"
tr '\n' '\r' < trace.csv > cr.csv
fit --trace cr.csv --free L --starts 1
[ "$code" = 0 ] || fail "CR line ends: exit code $code: $(cat fit.err)"
grep -qF "fit of cr.csv: 600 points from 0 to 1.804 us" fit.out || fail "CR line ends: $(head -1 fit.out)"

# A fixed shift: the trace's own 0.2 us, and L and P come back as with a free shift.
fit --trace trace.csv --free L --free P --shift 0.2 --starts 4 --report shift.json
[ "$code" = 0 ] || fail "a fixed shift: exit code $code: $(cat fit.err)"
grep -qF "  shift fixed at 0.2 us (--shift)" fit.out || fail "a fixed shift: $(cat fit.out)"
grep -qE "^RMS [0-9.]+ A, 1\.0[0-9] % of the measured peak" fit.out || fail "a fixed shift fits: $(cat fit.out)"
grep -qF '"fixed_shift_us": 0.2,' shift.json || fail "the report of a fixed shift: $(grep -c shift shift.json)"

# An output that cannot be written names the file and the reason.
fit --trace trace.csv --free L --starts 1 --output no-such-folder/f.pz
[ "$code" = 3 ] || fail "an output in a missing folder: exit code $code"
grep -qF "micropinch: cannot write the fitted setup no-such-folder/f.pz: " fit.err ||
  fail "an output in a missing folder said: $(cat fit.err)"

# The synthetic trace: one line for each cause, nothing written.
synthetic_refused() {
  local message=$1
  shift
  rm -f synthetic.csv
  fit --synthetic-trace synthetic.csv "$@"
  [ "$code" = 2 ] || fail "--synthetic-trace $*: exit code $code, expected 2: $(cat fit.err)"
  grep -qF -- "$message" fit.err || fail "--synthetic-trace $*: said $(cat fit.err), expected $message"
  [ "$(wc -l < fit.err)" = 1 ] || fail "--synthetic-trace $*: took $(wc -l < fit.err) lines"
  [ ! -e synthetic.csv ] || fail "--synthetic-trace $*: wrote the trace"
}
synthetic_refused "micropinch: with a noise of 1e+308 of the peak, the current at 1.5 us overflows once in A" \
  --noise 1e308
synthetic_refused "(just before the run's end, T > 50 keV), not after its start at 5 us (the window's start)" \
  --window 5:
synthetic_refused "micropinch: the model cannot run the setup: L = 0 nH" --set L=0
fit --synthetic-trace synthetic.csv --points 1000001
[ "$code" = 2 ] || fail "--points 1000001: exit code $code, expected 2"
grep -qF "micropinch: --points needs a whole number from 10 to 1000000, not 1000001" fit.err ||
  fail "--points 1000001 said: $(head -1 fit.err)"

# Ctrl-C while the trace is read: the end of the fit as at any other stage. The trace is
# a named pipe that this script holds open, so that the program's opening does not wait
# and the signal comes while its first lines are in; the rest follows (more than the
# lines between two looks of the reader, less than the pipe holds), then the end.
mkfifo slow.csv
exec 3<> slow.csv
"$BIN" fit --trace slow.csv --free L --output slow.pz > /dev/null 2> slow.err 3>&- &
pid=$!
printf 'time_us,current_A\n0,0\n' >&3
wait_until "the fit never opened its trace" sh -c "ls -l /proc/$pid/fd 2> /dev/null | grep -q slow.csv"
kill -INT "$pid"
awk 'BEGIN { for (i = 1; i <= 5000; i++) printf "%d,1\n", i }' >&3
exec 3>&-
code=0
wait "$pid" || code=$?
[ "$code" = 130 ] || fail "Ctrl-C while reading: exit code $code, expected 130"
grep -qF "micropinch: fit interrupted; nothing written" slow.err || fail "Ctrl-C while reading said: $(cat slow.err)"
[ ! -e slow.pz ] || fail "Ctrl-C while reading wrote the fitted setup"

finish
