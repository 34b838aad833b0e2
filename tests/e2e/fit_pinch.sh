#!/usr/bin/env bash
# micropinch fit looks at its own result: a record whose current dips at the pinch and
# decays after it has its dip found and the pinch's time fitted with --pinch auto (the
# window ending at the dip); a baseline offset before the switch makes the residual test
# warn where the residuals keep their sign, and the clean record does not; --sigma gives
# the reduced chi-square; the report carries the new figures; --pinch refusals.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/fit_common.bash"
command -v python3 > /dev/null || { echo "SKIPPED: python3 is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
cd "$WORK"

TRUTH=(--set t0=0 --set L=100 --set P=3.3)
# The model's current without noise up to just before its end, and with a pre-trigger
# baseline of 0.2 us, to make records from.
fit "${TRUTH[@]}" --synthetic-trace clean.csv --points 500 --shift 0.05
expect_code 0 "the model's trace"
fit "${TRUTH[@]}" --synthetic-trace baseline.csv --points 500 --shift 0.2 --window 0:0.65 --noise 0.01
expect_code 0 "the trace with a baseline"

# The pinch: the model's current, then a fall of 20 % of the peak, a rise of 12 % and a
# decay after it far below the dip; 1 % noise.
python3 - clean.csv pinch.csv offset.csv baseline.csv <<'PY'
import math, random, sys
rows = [l.split(",") for l in open(sys.argv[1]) if l[0].isdigit()]
t = [float(a) for a, b in rows]; i = [float(b) for a, b in rows]
peak = max(i); dt = t[1] - t[0]; end = t[-1]; last = i[-1]
random.seed(5)
with open(sys.argv[2], "w") as f:
    f.write("time_us,current_A\n")
    for k in range(len(t) + 300):
        x = t[0] + k * dt
        if x <= end:
            y = i[k]
        else:
            a = x - end
            y = last - 0.2 * peak * min(1, a / 0.002) + 0.12 * peak * (1 - math.exp(-max(0, a - 0.002) / 0.02)) - 0.3 * last * a / (300 * dt)
        f.write("%.9g,%.9g\n" % (x, y + random.gauss(0, 0.01 * peak)))
rows = [l.split(",") for l in open(sys.argv[4]) if l[0].isdigit()]
peak = max(float(b) for a, b in rows)
with open(sys.argv[3], "w") as f:
    f.write("time_us,current_A\n")
    for a, b in rows:
        f.write("%s,%.9g\n" % (a, float(b) + 0.02 * peak))
PY

START=("${TRUTH[@]}" --set L=115 --set P=2.9 --free L --free P --free shift --starts 8 --jobs 4)
fit "${START[@]}" --trace pinch.csv --report no-pinch.json
expect_code 0 "the pinch record without --pinch"
grep -q "^the pinch: the measured current dips" fit.out || fail "the dip is not found: $(cat fit.out)"
fit "${START[@]}" --trace pinch.csv --pinch auto --report pinch.json
expect_code 0 "--pinch auto"
grep -q "^pinch time: measured " fit.out || fail "--pinch auto: $(cat fit.out)"
python3 - pinch.json <<'PY' > check.txt || fail "the pinch's report: $(cat check.txt)"
import json, sys
r = json.load(open(sys.argv[1]))
p = []
d, q = r["measured_dip"], r.get("pinch")
if d is None or q is None: p.append("dip %s pinch %s" % (d, q))
else:
    if not 0.15 < d["depth_relative_to_peak"] < 0.3: p.append("depth %s" % d["depth_relative_to_peak"])
    if abs(q["model_us"] - q["measured_us"]) > 5 * q["sigma_us"]: p.append("pinch %s" % q)
    if r["trace"]["points_in_window"] >= r["trace"]["points"]: p.append("the window did not end at the dip")
for f in r["free"]:
    truth = {"L": 100, "P": 3.3, "shift": 0.05}[f["name"]]
    if abs(f["value"] - truth) > 3 * f["uncertainty"]: p.append("%s %s +- %s" % (f["name"], f["value"], f["uncertainty"]))
for key in ("residual_tests", "error_bars", "numerical", "fitted_pinch_time_us"):
    if key not in r: p.append("no " + key)
if r["error_bars"]["statistical"] is not True: p.append("error bars %s" % r["error_bars"])
print("; ".join(p)); sys.exit(1 if p else 0)
PY

# A record without a dip: --pinch auto refuses it; a --pinch that is no time neither.
fit "${TRUTH[@]}" --trace clean.csv --free L --pinch auto
expect_code 2 "--pinch auto without a dip"
grep -qF "micropinch: --pinch auto: the trace shows no dip after its peak" fit.err || fail "no dip said: $(cat fit.err)"
fit "${TRUTH[@]}" --trace clean.csv --free L --pinch soon
expect_code 2 "--pinch soon"
grep -qF "micropinch: --pinch soon: give auto" fit.err || fail "--pinch soon said: $(cat fit.err)"

# The baseline offset is flagged where it lies; the clean record is not; --sigma gives
# the reduced chi-square.
BASE=("${TRUTH[@]}" --free L --free P --free shift=0.1:0.3 --shift 0.2 --starts 4 --jobs 4)
fit "${BASE[@]}" --trace offset.csv --report offset.json
expect_code 0 "the offset record"
grep -q "micropinch: the residuals are not noise: .* they stay positive from 0 to 0.2.*--free offset" fit.err ||
  fail "the offset is not flagged: $(cat fit.err)"
fit "${BASE[@]}" --trace baseline.csv --sigma 616 --report clean.json
expect_code 0 "the clean record"
! grep -q "residuals are not noise" fit.err || fail "the clean record is flagged: $(cat fit.err)"
grep -q "^the uncertainties are statistical: a noise of 616 A a point (--sigma), reduced chi-square " fit.out ||
  fail "--sigma: $(cat fit.out)"
python3 - offset.json clean.json <<'PY' > check.txt || fail "the residual tests' report: $(cat check.txt)"
import json, sys
o, c = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
p = []
if o["residual_tests"]["structured"] is not True: p.append("offset %s" % o["residual_tests"])
if c["residual_tests"]["structured"] is not False: p.append("clean %s" % c["residual_tests"])
if not 0.8 < c["error_bars"]["reduced_chi_square"] < 1.25: p.append("chi2 %s" % c["error_bars"])
if c["error_bars"]["noise_from"] != "--sigma": p.append("noise from %s" % c["error_bars"]["noise_from"])
print("; ".join(p)); sys.exit(1 if p else 0)
PY

finish
