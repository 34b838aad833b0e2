#!/usr/bin/env bash
# What a fitted shot says about its plasma: micropinch fit draws parameter sets from the
# fit's uncertainty (--draws, --seed) and reports the scan's quantities with 68 % and
# 95 % intervals in the summary and the report's "derived", the same bytes on 1 and 8
# jobs; after them the energy balance's terms at the stop, the record's of a batch run of
# the fitted setup to the bit; draws outside the bounds are counted; --plot-derived draws the scatter of two
# quantities and refuses a name it does not know before the fit, with the list; the
# refusals of --draws.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/fit_common.bash"
command -v python3 > /dev/null || { echo "SKIPPED: python3 is missing"; exit 77; }
cp "$MICROPINCH_SOURCE_DIR/examples/fit-deuterium-focus/setup41.pz" \
  "$MICROPINCH_SOURCE_DIR/examples/fit-deuterium-focus/trace.csv" "$WORK/"
cd "$WORK"

FREE=(setup41.pz --trace trace.csv --free L --free P --free shift)

# The same report, to the byte, on one job and on eight.
for jobs in 1 8; do
  fit "${FREE[@]}" --draws 400 --seed 7 --jobs "$jobs" --report "r$jobs.json"
  expect_code 0 "the fit on $jobs jobs"
  cp fit.out "summary-$jobs.txt"
done
cmp -s r1.json r8.json || fail "the reports of 1 and 8 jobs differ: $(diff r1.json r8.json | head -5)"
cmp -s summary-1.txt summary-8.txt || fail "the summaries of 1 and 8 jobs differ"

# The report's quantities are the scan's columns by their names and in their order, each
# with an interval about it, then the energy terms of the run record, each the record's
# value of a batch run of the fitted setup; the counts add up; the summary has the table.
"$BIN" scan setup41.pz --vary P=3:4:2 --output scan.csv > /dev/null 2>&1 || fail "the scan"
fit "${FREE[@]}" --draws 400 --seed 7 --output fitted.pz
expect_code 0 "the fit that writes the fitted setup"
"$BIN" --batch fitted.pz --csv batch.csv > /dev/null 2>&1 || fail "the batch run of the fitted setup"
python3 - r1.json scan.csv batch.csv.json <<'PY' || fail "the report's derived quantities"
import csv, json, sys
r = json.load(open(sys.argv[1]))
header = next(csv.reader(open(sys.argv[2])))
energy = json.load(open(sys.argv[3]))["energy"]
derived, draws = r["derived"], r["derived_draws"]
names = [q["name"] for q in derived]
terms = ["capacitor_energy_J", "inductance_energy_J", "thermal_energy_J", "kinetic_energy_J",
         "axial_field_energy_J", "radiated_energy_J", "outflow_energy_J", "swept_gas_energy_J",
         "neck_change_energy_J", "resistive_loss_J"]
scan = [n for n in names if n in header]
assert names == scan + terms, names
assert scan == [n for n in header if n in scan], (scan, header)
for n in ("min_radius_cm", "max_Te_eV", "Qrad_T1_J", "peak_current_A", "min_radius_time_us"):
    assert n in names, n
for q in derived:
    if q["name"] in terms:
        assert q["unit"] == "J", q
        assert q["value"] == energy[q["name"]], (q, energy[q["name"]])
assert any(q["name"] == "thermal_energy_J" and q["low68"] < q["value"] < q["high68"] for q in derived)
for q in derived:
    assert set(q) == {"name", "unit", "value", "low68", "high68", "low95", "high95", "numerical"}, q
    assert q["low95"] <= q["low68"] <= q["high68"] <= q["high95"], q
    assert q["unit"], q
assert draws["draws"] == 400 and draws["seed"] == 7, draws
assert draws["used"] + draws["refused"] + draws["outside_bounds"] + sum(draws["other_stop"].values()) == 400
# P's linear sigma does not tell (a step of one sigma moves the run's stop into the
# record): it is drawn by its profile's halves, the others by the covariance.
assert draws["marginals"] == {"L": "normal", "P": "profile", "shift": "normal"}, draws
assert [p["name"] for p in r["profile_intervals_68"]] == ["P"], r["profile_intervals_68"]
PY
grep -q "^the plasma from the fit's uncertainty (400 draws, " summary-1.txt ||
  fail "the summary's line of the draws: $(cat summary-1.txt)"
grep -q "^  min_radius_cm .* cm  *68 % .* 95 % .* numerical " summary-1.txt ||
  fail "the summary's table: $(cat summary-1.txt)"
grep -q "^  radiated_energy_J .* J  *68 % .* 95 % .* numerical " summary-1.txt ||
  fail "the summary's table has no energy terms: $(cat summary-1.txt)"

# Bounds that cut into the uncertainty: the draws beyond them are counted, in the report
# and the summary, and the intervals are of the others.
fit setup41.pz --set L=121 --trace trace.csv --free L=119.95:125 --free P --free shift --draws 400 --report tight.json
expect_code 0 "the fit with a tight bound"
python3 - tight.json <<'PY' || fail "the draws outside the bounds are not counted"
import json, sys
d = json.load(open(sys.argv[1]))["derived_draws"]
assert 40 < d["outside_bounds"] < 250, d
assert d["used"] == 400 - d["outside_bounds"] - d["refused"] - sum(d["other_stop"].values()), d
PY
grep -q "[1-9][0-9]* outside the bounds" fit.out || fail "the summary does not count them: $(cat fit.out)"

# No draws: the fitted run's values, no intervals.
fit "${FREE[@]}" --draws 0 --report none.json
expect_code 0 "the fit without draws"
python3 -c '
import json, sys
r = json.load(open("none.json"))
assert r["derived_draws"]["draws"] == 0 and r["derived_draws"]["used"] == 0
assert all(q["low68"] is None and q["value"] is not None for q in r["derived"])' ||
  fail "the report without draws"
grep -q "no draws: no intervals" fit.out || fail "the summary without draws: $(cat fit.out)"

# Refusals, before any fit and with nothing written.
for case in "--plot-derived min_radius,max_Te_eV s.png|no derived quantity min_radius; the quantities are final_time_us, peak_current_A, min_radius_cm" \
            "--plot-derived min_radius_cm s.png|give two names" \
            "--plot-derived max_Te_eV,max_Te_eV s.png|two different quantities" \
            "--plot-derived min_radius_cm,max_Te_eV s.png --draws 0|--plot-derived draws the draws" \
            "--draws -3|--draws needs a whole number from 0 to 100000" \
            "--draws 100001|--draws needs a whole number" \
            "--plot-derived min_radius_cm,max_Te_eV s.jpg|--plot-derived"; do
  args=${case%%|*} words=${case#*|}
  # shellcheck disable=SC2086
  fit "${FREE[@]}" --report refused.json $args
  expect_code 2 "$args"
  grep -qF -- "$words" fit.err || fail "$args said: $(head -2 fit.err)"
  [ ! -e refused.json ] && [ ! -e s.png ] || fail "$args wrote a file"
done
fit setup41.pz --synthetic-trace syn.csv --draws 10
expect_code 2 "--draws with --synthetic-trace"
fit setup41.pz --trace trace.csv --short-circuit --free L --plot-derived min_radius_cm,max_Te_eV s.png
expect_code 2 "--plot-derived of a short circuit"
grep -q "no plasma" fit.err || fail "--plot-derived of a short circuit said: $(cat fit.err)"

# The scatter, with the fit's figure, where the figures' plug-in is built.
if [ -e "$(dirname "$BIN")/libmicropinch-figures.so" ]; then
  fit "${FREE[@]}" --draws 300 --plot fit.png --plot-derived min_radius_cm,max_Te_eV scatter.svg
  expect_code 0 "the fit with both figures"
  head -c 8 fit.png | od -An -c | grep -q "P   N   G" || fail "fit.png is no PNG"
  grep -q "<svg" scatter.svg || fail "scatter.svg is no SVG"
  # The same file for both figures is refused.
  fit "${FREE[@]}" --plot same.png --plot-derived min_radius_cm,max_Te_eV same.png
  expect_code 2 "one file for both figures"
fi

finish
