#!/usr/bin/env bash
# micropinch fit of records as they come off a scope, each made from the program's own
# synthetic trace of the deuterium focus (L = 120 nH, P = 4 torr, the switch at 0.3 us of
# the trace) by a small transform: volts of a current monitor with a calibration, a
# pre-trigger offset and noise (in a newer scope's CSV, the older two-block layout and a
# German locale's), dI/dt of a Rogowski coil, a digitized trace with a back-step, a file of
# four columns. Each fit recovers L, P and the shift (and the gain) within twice their
# reported uncertainties; what the reader cannot take names its line and the option that
# settles it.
source "$(dirname "$0")/common.bash"
command -v python3 > /dev/null || { echo "SKIPPED: python3 is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
cd "$WORK"

"$BIN" fit --set L=120 --set P=4 --synthetic-trace truth.csv --points 300 --shift 0.3 \
  --window 0:1.9 > /dev/null || fail "the synthetic trace"

# The records: volts = current x 25 mV/kA + 4 mV (160 A, 0.1 % of the peak) + noise.
python3 - truth.csv <<'PY'
import math, random, sys
points = [tuple(map(float, l.split(","))) for l in open(sys.argv[1]) if l[:1].isdigit() or l[:1] == "-"]
rng = random.Random(17)
cal, offset, noise = 25e-6, 0.004, 0.02           # V/A, V, V
volts = [(t * 1e-6, i * cal + offset + rng.gauss(0, noise)) for t, i in points]
with open("scope.csv", "w") as f:                  # a newer scope's export
    f.write("Model,SYNTHETIC made by micropinch\nVertical Units,V\nHorizontal Units,S\n"
            "Probe Attenuation,10\nVertical Scale,1\nTIME,CH1\n")
    for t, v in volts: f.write("%.9e,%.7e\n" % (t, v))
with open("tds.csv", "w") as f:                    # the two-block layout of an older one
    keys = [("Record Length", "300"), ("Sample Interval", "6.35e-09"), ("Trigger Point", "0"),
            ("", ""), ("", ""), ("Source", "CH1"), ("Vertical Units", "V"),
            ("Vertical Scale", "1"), ("Horizontal Units", "s"), ("Probe Atten", "10")]
    for k, (t, v) in enumerate(volts):
        key, value = keys[k] if k < len(keys) else ("", "")
        f.write("%s,%s,,%.9e,%.7e\n" % (key, value, t, v))
with open("german.csv", "w") as f:                 # decimal commas between semicolons
    f.write("Zeit (\u00b5s);Strom (kA)\n")
    for t, i in points:
        f.write(("%.6f;%.5f\n" % (t, (i + rng.gauss(0, 800)) / 1e3)).replace(".", ","))
with open("backstep.csv", "w") as f:               # a digitized trace, one point stepped back
    f.write("time_us,current_kA\n")
    rows = [(t, (i + rng.gauss(0, 800)) / 1e3) for t, i in points]
    rows[150], rows[151] = rows[151], rows[150]
    for t, i in rows: f.write("%.6f,%.5f\n" % (t, i))
with open("four.csv", "w") as f:                   # four columns, the current in the third
    f.write("time_us,ch1_kA,ch2_kA,ch3_kA\n")
    for t, i in points: f.write("%.6f,1,%.5f,2\n" % (t, (i + rng.gauss(0, 800)) / 1e3))
# dI/dt at the midpoints, volts of a coil of 5 pH mutual inductance, 2 mV offset, noise.
with open("didt.csv", "w") as f, open("didt-as-current.csv", "w") as g:
    f.write("time_s,coil_V\n")
    g.write("time_us,current_A\n")
    for (t0, i0), (t1, i1) in zip(points, points[1:]):
        d = (i1 - i0) / ((t1 - t0) * 1e-6)
        v = 5e-12 * d + 0.002 + rng.gauss(0, 0.005)
        f.write("%.12e,%.7e\n" % ((t0 + t1) / 2e6, v))
        g.write("%.9f,%.6e\n" % ((t0 + t1) / 2, v / 5e-12 / 1e6))
PY

# fit NAME ARGS...: exit code in $code, summary in NAME.out, messages in NAME.err,
# report NAME.json.
fit() {
  local name=$1; shift
  code=0
  "$BIN" fit --set L=110 --set P=3 --starts 6 --jobs 4 --report "$name.json" "$@" \
    > "$name.out" 2> "$name.err" || code=$?
  [ "$code" = 0 ] || fail "$name: exit code $code: $(head -3 "$name.err")"
}
# recovered NAME NAME=TRUTH...: each free parameter of the report within 2 sigma.
recovered() {
  local name=$1; shift
  python3 - "$name.json" "$@" > "$name.check" <<'PY' || fail "$name: $(cat "$name.check")"
import json, sys
r = json.load(open(sys.argv[1]))
truth = dict((a.split("=")[0], float(a.split("=")[1])) for a in sys.argv[2:])
free = dict((f["name"], f) for f in r["free"])
bad = []
for name, value in truth.items():
    f = free[name]
    if f["uncertainty"] is None or abs(f["value"] - value) > 2 * f["uncertainty"]:
        bad.append("%s = %s +- %s, truth %s" % (name, f["value"], f["uncertainty"], value))
print("; ".join(bad))
sys.exit(1 if bad else 0)
PY
}
FREE=(--free L --free P --free shift)
TRUTH=(L=120 P=4 shift=0.3)

fit scope --trace scope.csv --calibration 25mV/kA --baseline auto "${FREE[@]}" --plot scope.png
recovered scope "${TRUTH[@]}"
grep -q "Probe Attenuation 10" scope.out || fail "the preamble is not shown: $(head -4 scope.out)"
grep -q "the volts are taken as at the probe's tip" scope.out || fail "the attenuation's meaning"
grep -q "^baseline 0 to .*--baseline auto" scope.out || fail "the baseline: $(grep baseline scope.out)"
python3 -c "import json,sys; r=json.load(open('scope.json')); sys.exit(not (560 < r['noise_A'] < 1120 and abs(r['record']['calibration']['per_volt'] - 40000) < 1e-6))" ||
  fail "the report's noise_A or calibration"

# Without the baseline the 4 mV (160 A) stay in the current; the calibration 4 % off
# moves L by many of its sigma at the same RMS. With the bank's L held (as a short-circuit
# shot measures it) the free gain finds the calibration's error.
fit gain --trace scope.csv --calibration 26mV/kA --baseline auto --set L=120 --free P \
  --free shift --free gain
recovered gain P=4 shift=0.3 gain=1.04
grep -q "the calibration that the gain implies: 2[45]\.[0-9]* +- .* mV/kA (given 26mV/kA)" gain.out ||
  fail "the implied calibration: $(grep implies gain.out)"

fit tds --trace tds.csv --calibration 40kA/V --baseline 0:0.25 "${FREE[@]}"
recovered tds "${TRUTH[@]}"
grep -q "columns 4 and 5 (a scope's preamble in columns 1 to 3 beside them)" tds.out ||
  fail "the two-block layout: $(head -3 tds.out)"

fit german --trace german.csv "${FREE[@]}"
recovered german "${TRUTH[@]}"
grep -q "decimal commas" german.out || fail "the German locale: $(head -3 german.out)"

code=0
"$BIN" fit --trace backstep.csv --free L > bs.out 2> bs.err || code=$?
[ "$code" = 2 ] && grep -q "backstep.csv:153: the time .* does not increase .*--sort sorts the points by time" bs.err ||
  fail "a back-step without --sort: $code $(cat bs.err)"
fit backstep --trace backstep.csv --sort "${FREE[@]}"
recovered backstep "${TRUTH[@]}"
grep -q "sorted by time (--sort): 1 point moved, 0 merged" backstep.out || fail "the sort's line"

code=0
"$BIN" fit --trace four.csv --free L > four.out 2> four.err || code=$?
[ "$code" = 2 ] && grep -q "four.csv:2: 4 fields; .*--columns T,I picks two" four.err ||
  fail "four columns: $code $(cat four.err)"
fit four --trace four.csv --columns time,ch2 "${FREE[@]}"
recovered four "${TRUTH[@]}"

fit didt --trace didt.csv --trace-kind didt --calibration 5e-12Vs/A "${FREE[@]}" --plot didt.png
recovered didt "${TRUTH[@]}"
grep -q "^dI/dt: measured peak" didt.out || fail "the dI/dt line: $(cat didt.out)"
python3 -c "import json,sys; d=json.load(open('didt.json'))['derivative']; sys.exit(not d['rms_relative_to_peak'] < 0.05)" ||
  fail "the report's derivative"
# The figure of a dI/dt record: between the current (page rows 8 % to 36 % of 900 from the
# top) and the residual (69.5 % to 91.5 %) the measured dI/dt (orange) and the model's
# (brown) fill the middle panel's rows (45.5 % to 66.5 %); neither colour lies in the other
# panels. The scope's record of the current keeps the figure of two panels, neither colour
# in it.
rows() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
def pixels(path):
    data = open(path, "rb").read()
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    assert depth == 8 and kind in (2, 6), (depth, kind)
    step = 3 if kind == 2 else 4
    at, idat = 8, b""
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at:at + 8])
        if name == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    raw, rows, prior = zlib.decompress(idat), [], bytearray(width * step)
    stride = width * step
    for y in range(height):
        kind_of, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prior[i], prior[i - step] if i >= step else 0
            if kind_of == 1: line[i] = (line[i] + a) & 255
            elif kind_of == 2: line[i] = (line[i] + b) & 255
            elif kind_of == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind_of == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        prior = line
    return width, height, rows
def count(rows, colour, top, bottom, left, right, tolerance):
    return sum(1 for y in range(top, bottom) for x in range(left, right)
               if all(abs(p - q) <= tolerance for p, q in zip(rows[y][x], colour)))
orange, brown = (255, 127, 14), (140, 86, 75)
path, panels = sys.argv[1], int(sys.argv[2])
width, height, rows = pixels(path)
left, right = int(0.1 * width) + 2, int(0.695 * width) - 2
def band(top, bottom):
    return int((1 - top) * height) + 2, int((1 - bottom) * height) - 2
bad = []
if panels == 3:
    for colour, name in ((orange, "measured dI/dt"), (brown, "model's dI/dt")):
        n = count(rows, colour, *band(0.545, 0.335), left, right, 30)
        if n < 500: bad.append("%d pixels of the %s in the middle panel" % (n, name))
    others = (band(0.92, 0.575), band(0.305, 0.085))
else:
    others = (band(0.92, 0.36), band(0.33, 0.085))
for top, bottom in others:
    for colour, name in ((orange, "measured dI/dt"), (brown, "model's dI/dt")):
        n = count(rows, colour, top, bottom, left, right, 12)
        if n > 0: bad.append("%d pixels of the %s in rows %d to %d" % (n, name, top, bottom))
print("; ".join(bad))
sys.exit(1 if bad else 0)
PY
}
rows didt.png 3 > didt.rows || fail "the dI/dt figure: $(cat didt.rows)"
rows scope.png 2 > scope.rows || fail "the current's figure: $(cat scope.rows)"

# The same dI/dt fed as a current: the warning points to --trace-kind didt.
"$BIN" fit --trace didt-as-current.csv "${FREE[@]}" --starts 2 --jobs 4 > plain.out 2> plain.err || true
grep -q "try --trace-kind didt" plain.err || fail "no hint of a derivative: $(cat plain.err)"
# A plain trace of the current gives no such hint.
"$BIN" fit --trace german.csv "${FREE[@]}" --starts 2 --jobs 4 > /dev/null 2> g.err || true
! grep -q "trace-kind" g.err || fail "a current taken for a derivative: $(cat g.err)"

finish
