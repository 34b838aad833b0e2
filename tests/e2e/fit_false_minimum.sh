#!/usr/bin/env bash
# micropinch fit and a false minimum: the iron vacuum spark's trace (1 % noise, 500 points,
# to 99.9 % of the run, seed 21) fitted for L, P, U and the shift from L x 1.2, P x 0.75,
# U x 1.1 within bounds whose best lies in a corner (L on its lower bound, the shift next to
# its upper one) at the end of the flat valley where L and U trade. BOBYQA from 16 starts
# ended at an RMS of 932 A there, 261 units of chi^2 above its own 756 A from the truth's
# side, and said nothing. The fit must end within a unit of chi^2 of its own fit from the
# truth's side, or warn that only one descent reached its best minimum and name the next
# best (as it does: its descents, held by the wall where the run's stop meets the trace's
# end, end far from that corner).
source "$(dirname "$0")/common.bash"
command -v python3 > /dev/null || { echo "SKIPPED: python3 is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/"
cd "$WORK"

"$BIN" fit --synthetic-trace trace.csv --points 500 --noise 0.01 --shift 0.005 --seed 21 \
  > synthetic.out 2>&1 || fail "the synthetic trace: $(cat synthetic.out)"
BOUNDS=(--free L=30:120 --free P=3.75:15 --free U=11:44)
# A descent from the truth (L 50 nH, P 10 torr, U 20 kV) with the shift held next to its
# upper bound: an RMS the fit's best can be no worse than.
"$BIN" fit --trace trace.csv --set L=50 --set P=10 --set U=20 --shift 0.00495 "${BOUNDS[@]}" \
  --starts 1 --jobs 4 --report reference.json > reference.out 2> reference.err ||
  fail "the reference fit: $(head -3 reference.err)"
code=0
"$BIN" fit --trace trace.csv --set L=60 --set P=7.5 --set U=22 --shift 0.004 "${BOUNDS[@]}" \
  --free shift --jobs 4 --report fit.json > fit.out 2> fit.err || code=$?
[ "$code" = 0 ] || fail "the fit: exit code $code: $(head -3 fit.err)"
python3 - reference.json fit.json fit.err > check.txt <<'PY' || fail "$(cat check.txt)"
import json, re, sys
reference = json.load(open(sys.argv[1]))
fit = json.load(open(sys.argv[2]))
warnings = open(sys.argv[3]).read()
m = fit["points"] if "points" in fit else 500
unit = reference["rms_A"] ** 2  # the noise of one point squared, one unit of chi^2
above = m * (fit["rms_A"] ** 2 - reference["rms_A"] ** 2) / unit
told = re.search(r"only one descent of \d+ reached the best minimum, RMS ([0-9.e+]+) A at "
                 r"L = .*; the next best, RMS [0-9.e+]+ A, lies at L = ", warnings)
if above > 1 and not told:
    print("the fit ended %.1f units of chi^2 above the reference (RMS %s A against %s A) "
          "and did not warn of a second minimum: %s" % (above, fit["rms_A"], reference["rms_A"],
                                                          warnings.strip()))
    sys.exit(1)
if told and abs(float(told.group(1)) - fit["rms_A"]) > 1e-3 * fit["rms_A"]:
    print("the warning's best RMS %s is not the fit's %s" % (told.group(1), fit["rms_A"]))
    sys.exit(1)
print("%.1f units of chi^2 above the reference; warned: %s" % (above, bool(told)))
PY
cat check.txt
finish
