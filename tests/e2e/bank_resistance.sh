#!/usr/bin/env bash
# The bank's resistance R0: without it (and with --set R0=0) the five examples' transcripts,
# PZ41.OUT, pictures and every CSV column up to energy_closure are the bytes they were
# before R0 existed (their checksums below), its resistive_loss_J column 0 throughout; with
# R0 = 8 mOhm the run's current is damped, its heat in resistive_loss_J grows and the energy
# balance still closes; a negative R0 is refused. A short-circuit shot made and fitted back:
# L and R0 recovered, the report says it, and --output says that the file holds no R0.
source "$(dirname "$0")/common.bash"
command -v python3 > /dev/null || { echo "SKIPPED: python3 is missing"; exit 77; }
cd "$WORK"

# The columns of a CSV up to energy_closure, whatever is appended after them.
earlier_columns() {
  python3 -c '
import sys
lines = open(sys.argv[1]).read().splitlines()
last = lines[0].split(",").index("energy_closure")
print("\n".join(",".join(l.split(",")[:last + 1]) for l in lines))' "$1"
}
sum() { sha256sum | cut -c1-16; }

# example  CSV columns  transcript  PZ41.OUT  pictures, as the program wrote them before R0.
while read -r example csv transcript out pictures; do
  for setting in "" "--set R0=0"; do
    d="$WORK/$example${setting:+-r0}"
    mkdir -p "$d"
    cp "$MICROPINCH_SOURCE_DIR/examples/$example/setup41.pz" "$d/"
    (cd "$d" && "$BIN" --batch setup41.pz $setting --csv run.csv --plots pics > transcript.txt 2> err.txt) ||
      fail "$example $setting: exit code $?"
    what="$example${setting:+ with $setting}"
    [ "$(earlier_columns "$d/run.csv" | sum)" = "$csv" ] || fail "$what: the CSV's columns changed"
    [ "$(sum < "$d/transcript.txt")" = "$transcript" ] || fail "$what: the transcript changed"
    [ "$(sum < "$d/PZ41.OUT")" = "$out" ] || fail "$what: PZ41.OUT changed"
    [ "$(cat "$d"/pics/*.png | sum)" = "$pictures" ] || fail "$what: the pictures changed"
    python3 - "$d/run.csv" <<'PY' || fail "$what: the resistive loss is not 0 throughout"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
sys.exit(0 if rows and all(float(r["resistive_loss_J"]) == 0 for r in rows) else 1)
PY
  done
done <<'TABLE'
deuterium-focus a4597c357d5bf387 e561a63952585bd0 b05965a274ee5838 ab34d5cd81e1b228
iron-radiative-collapse af60d82cdbfc4ff1 1313d9f428c0e9c3 afdcd69b78dc6e3e 188c4e928ac40380
iron-vacuum-spark a490e249ee349fb7 57774cc810e688cf 38b8d09ed67f30b1 29cd69a75d6db958
neon-focus d990d53be5b4faa1 0f70aec362824e80 33307caf902323ce edb036bff11b3131
titanium-micropinch 18f8a56a50a18992 290d5db5882569b3 ed6f0a9d35c77ae1 50854cb4dd67e7b4
TABLE

# R0 = 8 mOhm: the same setup, damped.
cd "$WORK/deuterium-focus"
"$BIN" --batch setup41.pz --set R0=8 --csv damped.csv > damped.txt 2> damped.err ||
  fail "R0=8: exit code $?: $(head -2 damped.err)"
python3 - run.csv damped.csv <<'PY' || fail "the damped run"
import csv, json, sys
plain = list(csv.DictReader(open(sys.argv[1])))
damped = list(csv.DictReader(open(sys.argv[2])))
record = json.load(open(sys.argv[2] + ".json"))
bad = []
loss = [float(r["resistive_loss_J"]) for r in damped]
if not (loss[0] > 0 and all(b > a for a, b in zip(loss, loss[1:]))):
    bad.append("resistive loss not growing from above 0: %r" % loss[:3])
first = lambda rows: float(rows[0]["current_A"])
if not first(damped) < first(plain):
    bad.append("current at t0 %r not below the loss-free %r" % (first(damped), first(plain)))
if max(abs(float(r["energy_closure"])) for r in damped) > 1e-3:
    bad.append("the energy balance does not close")
if record["energy"].get("resistive_loss_J") != loss[-1]:
    bad.append("the record's resistive loss %r" % record["energy"].get("resistive_loss_J"))
if {"name": "R0", "unit": "mOhm", "value": 8.0} not in record["parameters"]:
    bad.append("the record's parameters lack R0")
plain_record = json.load(open(sys.argv[1] + ".json"))
if plain_record["energy"]["resistive_loss_J"] != 0:
    bad.append("the loss-free record has a resistive loss")
if [p["name"] for p in plain_record["parameters"]][-1] != "T2up":
    bad.append("the loss-free record lists more than the menu's parameters")
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
code=0
"$BIN" --batch setup41.pz --set R0=-1 > refused.txt 2> refused.err || code=$?
[ "$code" = 2 ] || fail "R0=-1: exit code $code, expected 2"
grep -q "R0" refused.err || fail "R0=-1: the refusal does not name R0: $(cat refused.err)"

# The short-circuit shot: L = 120 nH, R0 = 7 mOhm made into a trace with 0.5 % noise,
# fitted from the example's L = 110 nH and R0 = 0.
cd "$WORK"
cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" .
"$BIN" fit --short-circuit --set L=120 --set R0=7 --synthetic-trace short.csv --noise 0.005 \
  > made.txt 2>&1 || fail "the short-circuit trace: $(cat made.txt)"
grep -q "short circuit" short.csv || fail "the short-circuit trace does not say what it is"
code=0
"$BIN" fit --short-circuit --trace short.csv --free L --free R0 --output fitted.pz \
  --report report.json --plot fit.png > fit.out 2> fit.err || code=$?
[ "$code" = 0 ] || fail "the short-circuit fit: exit code $code: $(cat fit.err)"
grep -q "^a short-circuit shot" fit.out || fail "the summary: $(cat fit.out)"
grep -q "fitted.pz holds no R0 .*: give --set R0=[0-9.]* when it is run" fit.err ||
  fail "--output does not say that the file holds no R0: $(cat fit.err)"
[ -s fit.png ] || fail "no picture"
python3 - report.json <<'PY' || fail "the short-circuit report"
import json, sys
r = json.load(open(sys.argv[1]))
free = {p["name"]: p for p in r["free"]}
bad = []
for name, truth in (("L", 120.0), ("R0", 7.0)):
    p = free[name]
    if not abs(p["value"] - truth) <= 3 * p["uncertainty"]:
        bad.append("%s = %r +- %r, truth %r" % (name, p["value"], p["uncertainty"], truth))
if free["R0"]["lower"] != 0 or free["R0"]["upper"] != 50:
    bad.append("R0's default bounds %r .. %r" % (free["R0"]["lower"], free["R0"]["upper"]))
if r.get("short_circuit") is not True or not r["reached"]:
    bad.append("short_circuit %r, reached %r" % (r.get("short_circuit"), r["reached"]))
if [e["name"] for e in r.get("beyond_setup_file", [])] != ["R0"]:
    bad.append("beyond_setup_file %r" % r.get("beyond_setup_file"))
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
[ "$(stat -c %s fitted.pz)" = 216 ] || fail "the fitted setup is not a setup file"

[ "$failures" = 0 ] || exit 1
echo "PASS"
