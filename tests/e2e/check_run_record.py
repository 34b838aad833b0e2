"""Holds the CSV table and the JSON record of a batch run (--csv) against the run's own
transcript, its results file and its setup file, with nothing but Python's csv, json and
struct modules: python3 check_run_record.py RUN.csv TRANSCRIPT PZ41.OUT SETUP VERSION.

Exits 1 with a line for each disagreement."""

import csv
import json
import re
import struct
import sys

csv_path, transcript_path, results_path, setup_path, version = sys.argv[1:6]
failures = []


def fail(what):
    failures.append(what)


def mant_exp(field):
    """The value of a table field such as '  1.2+4 ' or ' -5.0-1 ', and how far the value
    may lie from it: the mantissa is rounded to two decimals and then to one, so up to
    0.055 of the exponent's unit."""
    m = re.fullmatch(r"\s*(-?\d+\.\d)([+-])(\d+)\s*", field)
    if not m:
        raise ValueError("not a table field: %r" % field)
    exponent = int(m.group(3)) * (-1 if m.group(2) == "-" else 1)
    return float(m.group(1)) * 10.0**exponent, 0.055 * 10.0**exponent


def agrees(value, field):
    """The table field is the value rounded as the table rounds it."""
    if field.strip() == "0.0+0":
        return abs(value) < 1e-37
    shown, off = mant_exp(field)
    return abs(value - shown) <= off * (1 + 1e-9)


ROW = re.compile(r"^ ?\d+\.\d{6} [01]")
table = [line.rstrip("\n") for line in open(transcript_path) if ROW.match(line)]
file_rows = [line.rstrip("\r\n") for line in open(results_path, newline="") if ROW.match(line)]

with open(csv_path, newline="") as f:
    rows = list(csv.DictReader(f))
with open(csv_path + ".json") as f:
    record = json.load(f)

header = ("time_us stage trapping radius_cm Te_eV Ne_per_cm3 Ni_per_cm current_A anomalous "
          "bennett_ratio inward_speed_cm_per_s optical_depth Qcoul_W_per_cm Qan_W_per_cm "
          "Qmag_W_per_cm Qouf_W_per_cm Qrad_W_per_cm C_over_A beta netau_interval_s_per_cm3 "
          "netau_cumulated_s_per_cm3 bank_energy_J capacitor_energy_J inductance_energy_J "
          "thermal_energy_J kinetic_energy_J axial_field_energy_J ohmic_heating_J "
          "magnetic_work_J radiated_energy_J outflow_energy_J swept_gas_energy_J "
          "neck_change_energy_J energy_closure trapping_1 trapping_2 resistive_loss_J").split()
if list(rows[0].keys()) != header:
    fail("CSV header %s" % list(rows[0].keys()))
# Every field is a number.
for n, row in enumerate(rows, 1):
    for name, text in row.items():
        try:
            float(text)
        except (TypeError, ValueError):
            fail("row %d: %s is %r, no number" % (n, name, text))
if len(rows) != len(table) or len(rows) != record["rows"] or len(file_rows) != len(rows):
    fail("%d CSV rows, %d table rows, %d file rows, record says %d"
         % (len(rows), len(table), len(file_rows), record["rows"]))

# The console row: time (7.6), stage, mark, then 8-character fields, "an" two characters
# between the current and dB; the file row adds the five loss columns.
for n, (row, line, file_line) in enumerate(zip(rows, table, file_rows), 1):
    time_end = line.index(" ", 1) if line[0] == " " else line.index(" ")
    if abs(float(row["time_us"]) - float(line[:time_end])) > 5e-7 * (1 + 1e-9):
        fail("row %d: time %s against %s" % (n, row["time_us"], line[:time_end]))
    rest = line[time_end + 1:]
    if rest[0] != row["stage"]:
        fail("row %d: stage %s against %s" % (n, row["stage"], rest[0]))
    mark = rest[1]
    if row["trapping"] != ("1" if mark == "+" else "0"):
        fail("row %d: trapping %r against the mark %r" % (n, row["trapping"], mark))
    if row["trapping_1"] not in ("0", "1") or row["trapping_2"] not in ("0", "1"):
        fail("row %d: trapping_1 %r, trapping_2 %r" % (n, row["trapping_1"], row["trapping_2"]))
    fields = rest[2:]
    columns = ["radius_cm", "Te_eV", "Ne_per_cm3", "Ni_per_cm", "current_A"]
    for i, name in enumerate(columns):
        if not agrees(float(row[name]), fields[8 * i:8 * i + 8]):
            fail("row %d: %s %s against %r" % (n, name, row[name], fields[8 * i:8 * i + 8]))
    if row["anomalous"] != ("1" if fields[40:42] == " +" else "0"):
        fail("row %d: anomalous %r against the mark %r" % (n, row["anomalous"], fields[40:42]))
    for i, name in enumerate(["bennett_ratio", "inward_speed_cm_per_s", "optical_depth"]):
        field = fields[42 + 8 * i:50 + 8 * i]
        if not agrees(float(row[name]), field):
            fail("row %d: %s %s against %r" % (n, name, row[name], field))
    if not file_line.startswith(line):
        fail("row %d: the file row is not the console row" % n)
    losses = file_line[len(line):]
    for i, name in enumerate(["Qcoul_W_per_cm", "Qan_W_per_cm", "Qmag_W_per_cm",
                              "Qouf_W_per_cm", "Qrad_W_per_cm"]):
        if not agrees(float(row[name]), losses[8 * i:8 * i + 8]):
            fail("row %d: %s %s against %r" % (n, name, row[name], losses[8 * i:8 * i + 8]))

# The inputs: the setup file's 27 little-endian doubles, by record number.
records = struct.unpack("<27d", open(setup_path, "rb").read(216))
record_of = {"Z1nuc": 1, "Z2nuc": 2, "A1": 3, "A2": 4, "mb1": 5, "mb2": 6, "ksi1": 7,
             "ksi2": 8, "ALF": 9, "C": 10, "P": 11, "U": 12, "im": 13, "H": 14, "L": 15,
             "R": 16, "Out": 17, "Bz": 18, "T1low": 21, "T1up": 22, "T2low": 23, "T2up": 24,
             "Rdist": 25, "t0": 26, "Rs": 27}
units = {"P": "torr", "H": "cm", "R": "cm", "U": "kV", "L": "nH", "C": "uF", "im": "steps",
         "Bz": "G", "Rdist": "cm", "Rs": "cm", "t0": "us", "T1low": "eV", "T1up": "eV",
         "T2low": "eV", "T2up": "eV"}
names = [p["name"] for p in record["parameters"]]
if sorted(names) != sorted(record_of):
    fail("parameters %s" % names)
for p in record["parameters"]:
    stored = records[record_of[p["name"]] - 1]
    if p["name"] == "t0":
        # In us, the shortest decimal that the menu (t0 = 1e-6 * value) stores as the setup's
        # t0: 0.2 for 2e-7 s, not 0.19999999999999998.
        value = p["value"]
        if 1e-6 * value != stored or len(repr(float(value))) > len(repr(stored * 1e6)):
            fail("t0 = %r does not store back as %r s" % (value, stored))
    elif p["value"] != stored:
        fail("parameter %s = %r, the setup holds %r" % (p["name"], p["value"], stored))
# And t0 in the seconds held, exactly.
if record.get("t0_s") != records[26 - 1] or not isinstance(record.get("t0_s"), float):
    fail("t0_s = %r, the setup holds %r s" % (record.get("t0_s"), records[26 - 1]))
    if p["unit"] != units.get(p["name"], ""):
        fail("parameter %s has the unit %r" % (p["name"], p["unit"]))
    if p["name"] in ("mb1", "mb2", "Out", "im") and not isinstance(p["value"], int):
        fail("parameter %s is not an integer: %r" % (p["name"], p["value"]))

transcript = open(transcript_path).read().splitlines()
listing = next(l for l in open(results_path, newline="").read().split("\r\n")
               if l.startswith("T/4 ="))
derived = record["derived"]
m = re.fullmatch(r"T/4 = +([\d.]+) mks +CURmax = +(\d+) kA +total Ni = (.{8}) cm-1", listing)
if not m:
    fail("derived line %r" % listing)
else:
    if abs(derived["quarter_period_us"] - float(m.group(1))) > 0.0005 * (1 + 1e-9):
        fail("quarter period %r against %s" % (derived["quarter_period_us"], m.group(1)))
    if abs(derived["peak_current_A"] / 1000 - float(m.group(2))) > 0.5 * (1 + 1e-9):
        fail("peak current %r A against %s kA" % (derived["peak_current_A"], m.group(2)))
    if not agrees(derived["total_Ni_per_cm"], m.group(3)):
        fail("total Ni %r against %r" % (derived["total_Ni_per_cm"], m.group(3)))

stop = transcript[-3]
if record["stop"]["reason"] != stop:
    fail("stop %r, the transcript says %r" % (record["stop"], stop))
for window, line in zip(record["summary"], transcript[-2:]):
    m = re.fullmatch(r"Qrad\(T\d\)=(.{8})J   time\(T\d\)=(.{8})s   netau\(T\d\)=(.{8})", line)
    if not m:
        fail("summary line %r" % line)
        continue
    for key, scale, field in zip(["radiated_energy_J", "time_us", "netau_s_per_cm3"],
                                 [1, 1e-6, 1], m.groups()):
        if not agrees(window[key] * scale, field):
            fail("window %d: %s %r against %r" % (window["window"], key, window[key], field))
# ne*tau: the cumulated column is the running sum of the row's, as picture 9 sums it.
cumulated = 0.0
for n, row in enumerate(rows, 1):
    cumulated += float(row["netau_interval_s_per_cm3"])
    if float(row["netau_cumulated_s_per_cm3"]) != cumulated:
        fail("row %d: cumulated ne*tau %s against the sum %r"
             % (n, row["netau_cumulated_s_per_cm3"], cumulated))

# The energy balance: the bank's energy from C and U, each term's sign, the closure as the
# columns and the record's start energy give it, and small.
energy = record["energy"]
value_of = {p["name"]: p["value"] for p in record["parameters"]}
bank = 0.5 * (1e-6 * value_of["C"]) * (1000.0 * value_of["U"]) ** 2
if energy["bank_energy_J"] != bank:
    fail("bank energy %r, C U^2/2 = %r" % (energy["bank_energy_J"], bank))
held = ["capacitor_energy_J", "inductance_energy_J", "thermal_energy_J", "kinetic_energy_J",
        "axial_field_energy_J", "resistive_loss_J"]
exchanged = ["radiated_energy_J", "outflow_energy_J", "swept_gas_energy_J",
             "neck_change_energy_J"]
for n, row in enumerate(rows, 1):
    e = {k: float(v) for k, v in row.items()}
    if e["bank_energy_J"] != bank:
        fail("row %d: bank energy %r" % (n, e["bank_energy_J"]))
    for name, sign in [("capacitor_energy_J", 1), ("inductance_energy_J", 1),
                       ("thermal_energy_J", 1), ("kinetic_energy_J", 1),
                       ("axial_field_energy_J", 1), ("ohmic_heating_J", 1),
                       ("swept_gas_energy_J", 1), ("resistive_loss_J", 1),
                       ("radiated_energy_J", -1),
                       ("outflow_energy_J", -1)]:
        if e[name] * sign < 0:
            fail("row %d: %s %r has the wrong sign" % (n, name, e[name]))
    closure = (sum(e[k] for k in held) - energy["start_energy_J"] -
               sum(e[k] for k in exchanged)) / bank
    if abs(closure - e["energy_closure"]) > 1e-12:
        fail("row %d: closure %r, the columns give %r" % (n, e["energy_closure"], closure))
    if abs(e["energy_closure"]) > 0.01:
        fail("row %d: the energy balance is off by %r of the bank" % (n, e["energy_closure"]))
if energy["final_closure"] != float(rows[-1]["energy_closure"]):
    fail("final closure %r, the last row %s" % (energy["final_closure"],
                                                 rows[-1]["energy_closure"]))
if abs(energy["largest_closure"]) < max(abs(float(r["energy_closure"])) for r in rows):
    fail("largest closure %r below a row's" % energy["largest_closure"])

if record["program"] != "micropinch" or record["version"] != version:
    fail("program %r version %r" % (record["program"], record["version"]))

for line in failures:
    print("FAIL:", line)
sys.exit(1 if failures else 0)
