#!/usr/bin/env bash
# The figures made with PLplot: the fit's (--plot as PNG, SVG and PDF), a scan's (--plot
# with --plot-value) and a run's columns (micropinch plot), each a file of its kind; the
# refusals before any work (an unknown column named with the ones there are, a name of
# no figure's kind) with exit code 2; a figure that cannot be written told in one line
# (exit code 3) while the numeric outputs are written whole; and the program itself
# linking no PLplot (it is the plug-in's, loaded to draw).
source "$(dirname "$0")/common.bash"
cp "$MICROPINCH_SOURCE_DIR/examples/fit-deuterium-focus/setup41.pz" \
  "$MICROPINCH_SOURCE_DIR/examples/fit-deuterium-focus/trace.csv" "$WORK/"
cd "$WORK"

run() {
  code=0
  "$BIN" "$@" > out.txt 2> err.txt || code=$?
}
expect_code() { [ "$code" = "$1" ] || fail "$2: exit code $code, expected $1: $(head -3 err.txt)"; }
magic() { head -c "$2" "$1" | od -An -c | tr -d ' \n'; }

# The program does not link PLplot.
ldd "$BIN" | grep plplot > /dev/null && fail "the program links PLplot: $(ldd "$BIN" | grep plplot)"

FIT=(fit --trace trace.csv --free L --free P --free shift --jobs 4)
for kind in png svg pdf; do
  run "${FIT[@]}" --plot "fit.$kind"
  expect_code 0 "the fit's $kind figure"
  [ ! -s err.txt ] || fail "the fit's $kind figure: $(cat err.txt)"
done
[ "$(magic fit.png 4)" = 211PNG ] || fail "fit.png is no PNG"
python3 - fit.png <<'PY' || fail "fit.png is not 1200 x 900"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
sys.exit(0 if struct.unpack(">II", data[16:24]) == (1200, 900) else 1)
PY
grep -q "<svg" fit.svg || fail "fit.svg is no SVG"
[ "$(magic fit.pdf 5)" = %PDF- ] || fail "fit.pdf is no PDF"

# A figure that cannot be written: one line, exit code 3, and the fit's outputs are all
# written or none: none.
rm -f report.json fitted.pz
run "${FIT[@]}" --plot no-such-folder/fit.png --report report.json --output fitted.pz
expect_code 3 "a figure into a missing folder"
[ "$(wc -l < err.txt)" = 1 ] || fail "more than one line: $(cat err.txt)"
grep -q "^micropinch: cannot write the figure no-such-folder/fit.png: " err.txt \
  || fail "the figure's failure said: $(cat err.txt)"
[ ! -e report.json ] && [ ! -e fitted.pz ] || fail "outputs written beside the failed figure"
run "${FIT[@]}" --plot fit.jpg
expect_code 2 "a figure of no known kind"
grep -qF "micropinch: --plot fit.jpg: give a name ending in .png, .svg or .pdf" err.txt \
  || fail "fit.jpg said: $(head -1 err.txt)"

# A scan's figure; an unknown column refused before the scan begins.
run scan setup41.pz --vary P=1:4:4:log --vary L=100:130:4 --output scan.csv --plot scan.png \
  --plot-value min_radius_cm
expect_code 0 "the scan's figure"
[ "$(magic scan.png 4)" = 211PNG ] || fail "scan.png is no PNG"
[ "$(wc -l < scan.csv)" = 17 ] || fail "the scan has $(wc -l < scan.csv) lines"
run scan setup41.pz --vary P=1:4:4 --output other.csv --plot other.png --plot-value radius
expect_code 2 "an unknown column of the scan"
grep -qF "micropinch: --plot-value radius is not a column of the scan; its figure shows one of stop_code, rows, final_time_us, peak_current_A, min_radius_cm" err.txt \
  || fail "the unknown column said: $(cat err.txt)"
[ ! -e other.csv ] || fail "the scan ran before its figure's column was checked"
run scan setup41.pz --vary P=1:4:4 --output scan4.csv --plot no-such-folder/scan.png
expect_code 3 "a scan's figure into a missing folder"
grep -q "^micropinch: cannot write the figure no-such-folder/scan.png: " err.txt \
  || fail "the scan's figure's failure said: $(cat err.txt)"
[ "$(wc -l < scan4.csv)" = 5 ] || fail "the scan's file beside a failed figure has $(wc -l < scan4.csv) lines"

# A run's columns.
"$BIN" --batch setup41.pz --csv run.csv > /dev/null
run plot run.csv --columns radius_cm,current_A,Te_eV --output run.svg
expect_code 0 "a run's columns"
grep -q "<svg" run.svg || fail "run.svg is no SVG"
run plot run.csv --columns current_A,radius --output run.png
expect_code 2 "an unknown column of a run"
grep -qF "micropinch: no column radius in run.csv; its columns: time_us, stage, trapping, radius_cm," err.txt \
  || fail "the unknown column said: $(cat err.txt)"
[ ! -e run.png ] || fail "a figure was written for an unknown column"
# Without its plug-in the program still runs; a figure is then told in one line.
mkdir alone && cp "$BIN" alone/micropinch
code=0
alone/micropinch plot run.csv --columns current_A --output alone.png > out.txt 2> err.txt || code=$?
expect_code 3 "a figure without the plug-in"
grep -q "^micropinch: cannot write the figure alone.png: cannot load the figures' library: .*libmicropinch-figures.so" err.txt \
  || fail "a missing plug-in said: $(cat err.txt)"
[ "$(wc -l < err.txt)" = 1 ] || fail "a missing plug-in said more than one line: $(cat err.txt)"
run plot --help
expect_code 0 "plot --help"
grep -q "^Usage: micropinch plot RUN.csv --columns" out.txt || fail "plot --help: $(head -2 out.txt)"

finish
