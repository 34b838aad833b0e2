"""The Python module against the command line: the same runs, scans and fits, bit for bit.

Run by CTest with the built module on PYTHONPATH, MICROPINCH_BINARY naming the built
program and MICROPINCH_SOURCE_DIR the source tree.
"""

import contextlib
import csv
import errno
import json
import locale
import linecache
import os
import pathlib
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np

import micropinch

BINARY = os.environ["MICROPINCH_BINARY"]
SOURCE = os.environ["MICROPINCH_SOURCE_DIR"]
EXAMPLES = os.path.join(SOURCE, "examples")
FIT_EXAMPLE = os.path.join(EXAMPLES, "fit-deuterium-focus")
FIT_SETUP = os.path.join(FIT_EXAMPLE, "setup41.pz")
FIT_TRACE = os.path.join(FIT_EXAMPLE, "trace.csv")
SCOPE_EXAMPLE = os.path.join(EXAMPLES, "scope-record")
SCOPE_SETUP = os.path.join(SCOPE_EXAMPLE, "setup41.pz")
SCOPE_RECORD = os.path.join(SCOPE_EXAMPLE, "record.csv")
EXAMPLE_NAMES = sorted(
    name for name in os.listdir(EXAMPLES)
    if os.path.exists(os.path.join(EXAMPLES, name, "setup41.pz")))


def example(name):
    return os.path.join(EXAMPLES, name, "setup41.pz")


def command(*args, cwd):
    """The program's exit code, standard output and standard error."""
    done = subprocess.run([BINARY, *args], cwd=cwd, capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def interrupted_while(test, call):
    """Runs call() while another thread sends SIGINT 0.2 s after it began, and checks that
    it ends with KeyboardInterrupt: a call that held the interpreter's lock would let no
    other thread run and go on to its end."""
    started = threading.Event()

    def interrupt():
        started.wait()
        time.sleep(0.2)
        os.kill(os.getpid(), signal.SIGINT)

    sender = threading.Thread(target=interrupt)
    sender.start()
    try:
        with test.assertRaises(KeyboardInterrupt):
            started.set()
            call()
    finally:
        sender.join()


@contextlib.contextmanager
def decimal_comma_locale(test):
    """The process in de_DE.UTF-8, whose decimal point is a comma, for the block; made with
    localedef into a temporary folder (found through LOCPATH, no root needed) when the
    system has no such locale. Skips the test when it cannot be had."""
    name = "de_DE.UTF-8"
    saved = locale.setlocale(locale.LC_ALL)
    saved_path = os.environ.get("LOCPATH")
    folder = None
    try:
        try:
            locale.setlocale(locale.LC_ALL, name)
        except locale.Error:
            if not shutil.which("localedef"):
                test.skipTest("no %s locale, and no localedef (package locales) to make one"
                              % name)
            folder = tempfile.mkdtemp(prefix="micropinch-locale-")
            made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                                   os.path.join(folder, name)], capture_output=True, text=True)
            os.environ["LOCPATH"] = folder
            try:
                locale.setlocale(locale.LC_ALL, name)
            except locale.Error:
                test.skipTest("no %s locale, and localedef could not make one: %s"
                              % (name, made.stderr.strip()))
        if locale.localeconv()["decimal_point"] != ",":
            test.skipTest("%s has no decimal comma here" % name)
        yield
    finally:
        locale.setlocale(locale.LC_ALL, saved)
        if saved_path is None:
            os.environ.pop("LOCPATH", None)
        else:
            os.environ["LOCPATH"] = saved_path
        if folder:
            shutil.rmtree(folder)


def csv_columns(path):
    """The columns of a CSV file of the program, read with float() where every field
    is a number (an empty one as NaN), else as text."""
    with open(path, newline="") as f:
        lines = list(csv.reader(f))
    header, rows = lines[0], lines[1:]
    columns = {}
    for i, name in enumerate(header):
        fields = [row[i] for row in rows]
        try:
            columns[name] = [float(x) if x else float("nan") for x in fields]
        except ValueError:
            columns[name] = fields
    return columns


class CommandLineComparison(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)

    def batch(self, setup_path, *settings):
        """The --csv table and record of a batch run with --set settings."""
        args = ["--batch", setup_path]
        for s in settings:
            args += ["--set", s]
        code, _, err = command(*args, "--csv", "run.csv", cwd=self.work.name)
        self.assertEqual(code, 0, err)
        path = os.path.join(self.work.name, "run.csv")
        with open(path + ".json") as f:
            return csv_columns(path), json.load(f)

    def assertSameBits(self, actual, expected, what):
        expected = np.asarray(expected)
        if expected.dtype.kind == "f":
            self.assertEqual(actual.dtype, np.float64, what)
            self.assertEqual(actual.shape, expected.shape, what)
            self.assertTrue(np.array_equal(actual.view(np.uint64), expected.view(np.uint64)),
                            "%s: %s != %s" % (what, actual, expected))
        else:
            self.assertEqual(list(actual), list(expected), what)

    def assertSameColumns(self, actual, expected):
        self.assertEqual(list(actual), list(expected))
        for name in expected:
            self.assertSameBits(actual[name], expected[name], name)

    def assertSameScan(self, scan, expected):
        """The scan's columns hold the command's numbers: integers as int64 (a setup that
        cannot run, whose fields are empty, has 0 rows and 0 trapped), the others the
        same doubles, the stop as str."""
        self.assertEqual(list(scan), list(expected))
        refused = np.asarray(expected["stop_code"]) == 0
        for name in expected:
            if name in ("index", "stop_code", "rows", "trapped"):
                self.assertEqual(scan[name].dtype, np.int64, name)
                values = np.where(refused, 0, expected[name]) if name in (
                    "rows", "trapped") else np.asarray(expected[name])
                self.assertEqual(scan[name].tolist(), values.astype(np.int64).tolist(), name)
                self.assertTrue(np.array_equal(scan[name], values), name)
            elif name == "stop":
                self.assertEqual(scan[name].dtype.kind, "U")
                self.assertEqual(scan[name].tolist(), expected[name])
            else:
                self.assertSameBits(scan[name], expected[name], name)

    def assertSameRun(self, run, table, record):
        self.assertSameColumns(run.rows, table)
        self.assertEqual(run.parameters, {p["name"]: p["value"] for p in record["parameters"]})
        self.assertEqual(list(run.parameters), [p["name"] for p in record["parameters"]])
        self.assertEqual(run.units, {p["name"]: p["unit"] for p in record["parameters"]})
        self.assertEqual(run.derived, record["derived"])
        self.assertEqual(run.summary, record["summary"])
        self.assertEqual((run.stop_code, run.stop),
                         (record["stop"]["code"], record["stop"]["reason"]))
        expected = dict(record, csv=None)
        self.assertEqual(run.record, expected)


class RunTest(CommandLineComparison):
    def test_every_example_as_its_batch_run(self):
        for name in EXAMPLE_NAMES:
            with self.subTest(example=name):
                table, record = self.batch(example(name))
                run = micropinch.run(micropinch.load_setup(example(name)))
                self.assertSameRun(run, table, record)
                # A plot sample per row, from the same state.
                self.assertSameBits(run.plots["Radius"], table["radius_cm"], "Radius")
                self.assertSameBits(run.plots["Cur"], table["current_A"], "Cur")
                self.assertSamePlotNames(run, table)

    def assertSamePlotNames(self, run, table):
        """The plot series by the CSV's names hold the CSV's doubles; the powers of the
        neck, which the CSV has per cm, are in W; the plot's own names find the same."""
        plot_names = {"time_us": "time", "radius_cm": "Radius", "Te_eV": "Te",
                      "Ne_per_cm3": "Ne", "Ni_per_cm": "Ni", "current_A": "Cur",
                      "Qcoul_W": "Qcoul", "Qan_W": "Qan", "Qmag_W": "Qmag",
                      "Qouf_W": "Qoutf", "Qrad_W": "Qrad",
                      "netau_interval_s_per_cm3": "nedtInterval", "C_over_A": "Ca",
                      "beta": "beta", "optical_depth": "tau"}
        self.assertEqual(list(run.plots), list(plot_names))
        for name, plot in plot_names.items():
            self.assertIs(run.plots[plot], run.plots[name], plot)
            self.assertIn(plot, run.plots)
            self.assertIs(run.plots.get(plot), run.plots[name])
            if name.endswith("_W"):
                per_cm = table[name + "_per_cm"]
                neck = run.parameters["ALF"] * np.asarray(table["radius_cm"])
                self.assertSameBits(run.plots[name], np.asarray(per_cm) * neck, name)
            else:
                self.assertSameBits(run.plots[name], table[name], name)
        self.assertNotIn("Radius_cm", run.plots)
        self.assertIsNone(run.plots.get("Radius_cm"))
        with self.assertRaises(KeyError):
            run.plots["Radius_cm"]

    def test_overrides_as_set_options(self):
        setup = micropinch.load_setup(example("iron-vacuum-spark"))
        table, record = self.batch(example("iron-vacuum-spark"), "U=25", "ksi2=0.02", "im=7")
        run = micropinch.run(setup, U=25, ksi2=0.02, im=7)
        self.assertSameRun(run, table, record)
        self.assertEqual(record["overrides"], ["U=25", "ksi2=0.02", "im=7"])
        # The overrides are the run's: the setup keeps its values.
        self.assertEqual(setup["im"], micropinch.load_setup(example("iron-vacuum-spark"))["im"])

    def test_setting_by_name_stores_as_the_menu(self):
        setup = micropinch.load_setup(example("neon-focus"))
        setup["ksi2"] = 0.25
        setup["t0"] = 0.2
        setup["P"] = np.float64(2.5)
        self.assertEqual((setup["ksi1"], setup["ksi2"], setup["t0"], setup["P"]),
                         (0.75, 0.25, 0.2, 2.5))
        self.assertEqual(setup.settings, ["ksi2=0.25", "t0=0.2", "P=2.5"])
        table, record = self.batch(example("neon-focus"), "ksi2=0.25", "t0=0.2", "P=2.5")
        self.assertSameRun(micropinch.run(setup), table, record)

    def test_the_banks_resistance_as_set_takes_it(self):
        # R0 as an override and by name, the run and its record as the batch run's with
        # --set R0=8; the heat of the resistance is the last column.
        table, record = self.batch(example("deuterium-focus"), "R0=8")
        self.assertSameRun(micropinch.run(micropinch.load_setup(example("deuterium-focus")),
                                          R0=8), table, record)
        setup = micropinch.load_setup(example("deuterium-focus"))
        self.assertEqual(setup["R0"], 0.0)
        setup["R0"] = 8
        self.assertEqual(setup["R0"], 8.0)
        run = micropinch.run(setup)
        self.assertSameRun(run, table, record)
        self.assertEqual(list(run.rows)[-1], "resistive_loss_J")
        self.assertGreater(run.rows["resistive_loss_J"][-1], 0)
        with self.assertRaisesRegex(ValueError, "R0 is the bank's resistance"):
            setup["R0"] = -1

    def test_names_and_values_of_the_menu(self):
        setup = micropinch.load_setup(example("deuterium-focus"))
        record = self.batch(example("deuterium-focus"))[1]
        self.assertEqual(setup.names(), [p["name"] for p in record["parameters"]])
        for p in record["parameters"]:
            self.assertEqual(setup[p["name"]], p["value"], p["name"])
            self.assertIs(type(setup[p["name"]]), type(p["value"]), p["name"])

    def test_settings_the_command_refuses(self):
        setup = micropinch.load_setup(example("deuterium-focus"))
        for name, value, word in [("Q", 1, "Q"), ("im", 2.5, "im"), ("P", "abc", "abc"),
                                  ("mb1", 40000, "mb1")]:
            with self.subTest(setting="%s=%s" % (name, value)):
                code, _, err = command("--batch", example("deuterium-focus"), "--set",
                                       "%s=%s" % (name, value), cwd=self.work.name)
                self.assertEqual(code, 2)
                with self.assertRaises(ValueError) as raised:
                    micropinch.run(setup, **{name: value})
                self.assertEqual("micropinch: %s\n" % raised.exception, err)
                self.assertIn(word, str(raised.exception))
                with self.assertRaises(ValueError):
                    setup[name] = value
        self.assertEqual(setup.settings, [])
        with self.assertRaises(KeyError):
            setup["Q"]

    def test_a_setup_the_model_cannot_run(self):
        setup = micropinch.load_setup(example("deuterium-focus"))
        for settings in (["L=0"], ["L=0", "im=0", "Rs=2"]):
            with self.subTest(settings=settings):
                args = ["--batch", example("deuterium-focus")]
                for s in settings:
                    args += ["--set", s]
                code, out, err = command(*args, cwd=self.work.name)
                self.assertEqual(code, 2)
                overrides = {s.split("=")[0]: float(s.split("=")[1]) for s in settings}
                with self.assertRaises(ValueError) as raised:
                    micropinch.run(setup, **overrides)
                self.assertEqual("micropinch: %s\n" % raised.exception, err)
                self.assertEqual(len(str(raised.exception).splitlines()), len(settings) + 1)

    def test_a_setup_that_cannot_be_read(self):
        missing = os.path.join(self.work.name, "missing.pz")
        code, _, err = command("--batch", missing, cwd=self.work.name)
        self.assertEqual(code, 2)
        with self.assertRaises(FileNotFoundError) as raised:
            micropinch.load_setup(missing)
        self.assertEqual("micropinch: %s\n" % raised.exception, err)
        self.assertEqual(raised.exception.errno, errno.ENOENT)
        # A folder, and a path through a file.
        for path, kind in ((self.work.name, IsADirectoryError),
                           (os.path.join(FIT_SETUP, "x.pz"), NotADirectoryError)):
            with self.subTest(path=path):
                code, _, err = command("--batch", path, cwd=self.work.name)
                with self.assertRaises(kind) as raised:
                    micropinch.load_setup(path)
                self.assertEqual("micropinch: %s\n" % raised.exception, err)

    def test_a_value_no_field_can_hold(self):
        with open(example("deuterium-focus"), "rb") as f:
            data = bytearray(f.read())
        data[16 * 8:17 * 8] = struct.pack("<d", 1e9)  # Out, record 17
        path = os.path.join(self.work.name, "odd.pz")
        with open(path, "wb") as f:
            f.write(data)
        code, _, err = command("--list", path, cwd=self.work.name)
        with self.assertWarns(UserWarning) as warned:
            setup = micropinch.load_setup(path)
        self.assertEqual(err, "micropinch: %s\n" % warned.warning)
        self.assertEqual(setup["Out"], 0)

    def test_the_record_gives_t0_in_seconds_and_rebuilds_the_setup(self):
        # 9.8e-6 s: its value in us, 9.799999999999999, stores as another t0.
        with open(example("neon-focus"), "rb") as f:
            data = bytearray(f.read())
        data[25 * 8:26 * 8] = struct.pack("<d", 9.8e-6)  # t0, record 26
        path = os.path.join(self.work.name, "odd-t0.pz")
        with open(path, "wb") as f:
            f.write(data)
        table, record = self.batch(path)
        run = micropinch.run(micropinch.load_setup(path))
        self.assertSameRun(run, table, record)
        self.assertEqual(record["t0_s"], 9.8e-6)
        value = {p["name"]: p["value"] for p in record["parameters"]}
        self.assertNotEqual(value["t0"] * 1e-6, 9.8e-6)
        # The file's 27 records from the record: records 19 and 20 are no parameters.
        order = ["Z1nuc", "Z2nuc", "A1", "A2", "mb1", "mb2", "ksi1", "ksi2", "ALF", "C", "P",
                 "U", "im", "H", "L", "R", "Out", "Bz", None, None, "T1low", "T1up",
                 "T2low", "T2up", "Rdist", "t0", "Rs"]
        records = list(struct.unpack("<27d", bytes(data)))
        for i, name in enumerate(order):
            if name:
                records[i] = record["t0_s"] if name == "t0" else value[name]
        self.assertEqual(struct.pack("<27d", *records), bytes(data))

    def test_no_printer_and_no_results_file(self):
        # The examples ask for PZ41.OUT (Out 3); a run from Python writes nothing.
        setup = micropinch.load_setup(example("deuterium-focus"))
        self.assertEqual(setup["Out"], 3)
        before = os.getcwd()
        os.chdir(self.work.name)
        try:
            micropinch.run(setup)
            micropinch.run(setup, Out=2)
        finally:
            os.chdir(before)
        self.assertEqual(os.listdir(self.work.name), [])


class PandasTest(unittest.TestCase):
    """The rows of a run and the columns of a scan as pandas DataFrames, when pandas is
    installed; a clear ImportError when it is not."""

    def setUp(self):
        self.setup = micropinch.load_setup(example("deuterium-focus"))

    def test_without_pandas_a_clear_import_error(self):
        run = micropinch.run(self.setup)
        scan = micropinch.scan(self.setup, vary={"P": [2, 3]}, jobs=1)
        saved = sys.modules.get("pandas")
        sys.modules["pandas"] = None  # import pandas now raises ImportError
        try:
            for what, call in (("Run", run.to_pandas), ("Scan", scan.to_pandas)):
                with self.subTest(what=what):
                    with self.assertRaises(ImportError) as raised:
                        call()
                    self.assertIn("%s.to_pandas() needs pandas" % what, str(raised.exception))
                    self.assertIn("python3-pandas", str(raised.exception))
        finally:
            if saved is None:
                del sys.modules["pandas"]
            else:
                sys.modules["pandas"] = saved

    def test_data_frames(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            self.skipTest("pandas is not installed (python3-pandas)")
        run = micropinch.run(self.setup)
        frame = run.to_pandas()
        self.assertEqual(list(frame.columns), list(run.rows))
        self.assertTrue(np.array_equal(frame["radius_cm"].to_numpy().view(np.uint64),
                                       run.rows["radius_cm"].view(np.uint64)))
        scan = micropinch.scan(self.setup, vary={"P": [2, 3], "U": [20, 25]}, jobs=1)
        frame = scan.to_pandas()
        self.assertEqual(list(frame.columns), list(scan))
        self.assertEqual(frame["rows"].dtype, np.int64)
        self.assertEqual(frame["stop"].tolist(), scan["stop"].tolist())


class ScanTest(CommandLineComparison):
    def command_scan(self, setup_path, varies, settings=()):
        args = ["scan", setup_path]
        for v in varies:
            args += ["--vary", v]
        for s in settings:
            args += ["--set", s]
        code, _, err = command(*args, "--output", "scan.csv", "--jobs", "3",
                               cwd=self.work.name)
        self.assertEqual(code, 0, err)
        return csv_columns(os.path.join(self.work.name, "scan.csv"))

    def test_a_scan_as_the_scan_command(self):
        setup = micropinch.load_setup(example("iron-vacuum-spark"))
        # L=0 cannot run: stop code 0, the reasons, empty columns.
        expected = self.command_scan(example("iron-vacuum-spark"),
                                     ["P=0.5:20:7:log", "L=0,40", "ksi2=0,0.02"], ["U=22"])
        for jobs in (None, 1, 4):
            with self.subTest(jobs=jobs):
                columns = micropinch.scan(
                    setup, vary={"P": "0.5:20:7:log", "L": [0, 40], "ksi2": (0, 0.02)},
                    jobs=jobs, U=22)
                self.assertSameScan(columns, expected)
        self.assertIn(0.0, list(expected["stop_code"]))

    def test_the_columns_shaped_like_the_grid(self):
        # Three axes of 3, 2 and 4 values, the first varying slowest, as the index says.
        setup = micropinch.load_setup(example("iron-vacuum-spark"))
        scan = micropinch.scan(setup, vary={"P": "1:3:3", "ksi2": [0, 0.02], "L": [0, 30, 40, 50]},
                               jobs=2)
        self.assertEqual(list(scan.axes), ["P", "ksi2", "L"])
        self.assertEqual(scan.shape, (3, 2, 4))
        self.assertEqual(scan.axes["P"].tolist(), [1, 2, 3])
        self.assertEqual(scan.axes["L"].tolist(), [0, 30, 40, 50])
        for name in ("peak_current_A", "index", "stop", "P_torr", "L_nH"):
            self.assertEqual(scan.grid(name).shape, (3, 2, 4), name)
        grid = scan.grid("index")
        for i, j, k in np.ndindex(3, 2, 4):
            n = grid[i, j, k]
            self.assertEqual(n, (i * 2 + j) * 4 + k)
            self.assertEqual((scan["P_torr"][n], scan["ksi2"][n], scan["L_nH"][n]),
                             (scan.axes["P"][i], scan.axes["ksi2"][j], scan.axes["L"][k]))
            self.assertEqual(scan.grid("peak_current_A")[i, j, k].tobytes(),
                             scan["peak_current_A"][n].tobytes())
            self.assertEqual(scan.grid("stop")[i, j, k], scan["stop"][n])
        # L = 0 cannot run: stop code 0, no rows, NaN for its numbers.
        self.assertTrue((scan.grid("stop_code")[:, :, 0] == 0).all())
        self.assertTrue(all(s.startswith("cannot run: ") for s in scan.grid("stop")[:, :, 0].flat))
        self.assertTrue((scan.grid("rows")[:, :, 0] == 0).all())
        self.assertTrue(np.isnan(scan.grid("max_Te_eV")[:, :, 0]).all())
        self.assertTrue((scan.grid("rows")[:, :, 1:] > 0).all())
        self.assertIsInstance(scan["stop"][0], str)
        # Still the dict of columns that scripts take it as.
        self.assertIsInstance(scan, dict)
        self.assertIs(dict(scan)["rows"], scan["rows"])

    def test_the_scans_figure_as_the_command_draws_it(self):
        varies = ["P=0.5:20:6:log", "L=0,40,60"]
        code, _, err = command("scan", example("iron-vacuum-spark"), "--vary", varies[0],
                               "--vary", varies[1], "--output", "scan.csv", "--plot", "cmd.png",
                               "--plot-value", "max_Te_eV", cwd=self.work.name)
        self.assertEqual(code, 0, err)
        scan = micropinch.scan(micropinch.load_setup(example("iron-vacuum-spark")),
                               vary={"P": "0.5:20:6:log", "L": [0, 40, 60]}, jobs=2)
        scan.figure(pathlib.Path(self.work.name) / "py.png", "max_Te_eV", name="scan.csv")
        with open(os.path.join(self.work.name, "cmd.png"), "rb") as f:
            drawn = f.read()
        with open(os.path.join(self.work.name, "py.png"), "rb") as f:
            self.assertEqual(f.read(), drawn)
        with self.assertRaises(ValueError):
            scan.figure(os.path.join(self.work.name, "f.png"), "no_such_column")
        with self.assertRaises(ValueError):
            scan.figure(os.path.join(self.work.name, "f.gif"))
        with self.assertRaises(FileNotFoundError):
            scan.figure(os.path.join(self.work.name, "no-such-folder", "f.png"))

    def test_varied_values_the_command_refuses(self):
        setup = micropinch.load_setup(example("iron-vacuum-spark"))
        for vary in ({"Q": [1]}, {"im": [1.5]}, {"P": "1:2"}, {"ksi1": [0.1], "ksi2": [0.2]}):
            with self.subTest(vary=vary):
                args = ["scan", example("iron-vacuum-spark")]
                for name, values in vary.items():
                    text = values if isinstance(values, str) else ",".join(map(str, values))
                    args += ["--vary", "%s=%s" % (name, text)]
                code, _, err = command(*args, cwd=self.work.name)
                self.assertEqual(code, 2)
                with self.assertRaises(ValueError) as raised:
                    micropinch.scan(setup, vary=vary)
                self.assertEqual("micropinch: %s\n" % raised.exception, err)

    def test_a_grid_whose_results_would_not_fit_into_memory_is_refused(self):
        # 10^9 setups, several hundred GB of results: refused before the first runs.
        setup = micropinch.load_setup(example("deuterium-focus"))
        with self.assertRaises(MemoryError) as raised:
            micropinch.scan(setup, vary={"P": "1:3:1000", "L": "20:40:1000", "U": "5:25:1000"})
        message = str(raised.exception)
        self.assertIn("the results of the scan's 1000000000 setups would take about ", message)
        self.assertRegex(message, r"about \d+ GB of memory, and [\d.]+ GB are available")
        self.assertIn("micropinch scan", message)

    def test_the_scan_lets_other_threads_run_and_ends_at_ctrl_c(self):
        # The scan holds the interpreter's lock only to look for signals: another thread
        # runs meanwhile and sends SIGINT, which ends the scan with KeyboardInterrupt. A
        # scan that held the lock would run its whole grid and return.
        setup = micropinch.load_setup(example("deuterium-focus"))
        interrupted_while(self, lambda: micropinch.scan(
            setup, vary={"P": "0.5:20:400:log", "U": "5:25:500"}, jobs=2))


class ArgumentTest(unittest.TestCase):
    """Arguments of another type, number or a NUL: errors that name them, and nothing
    written; paths as path objects."""

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)

    def in_work(self, name):
        return os.path.join(self.work.name, name)

    def test_arguments_it_does_not_take_are_named(self):
        setup = micropinch.load_setup(FIT_SETUP)
        arrays = (np.linspace(0, 1, 20), np.ones(20))

        def scan(**keywords):
            return lambda: micropinch.scan(setup, vary={"P": [1]}, **keywords)

        def fit(trace=FIT_TRACE, **keywords):
            keywords.setdefault("starts", 1)
            return lambda: micropinch.fit(setup, trace, ["L"], **keywords)

        cases = [
            (scan(jobs=2**40), ValueError, "jobs takes a whole number from 1 to 1024, not "
                                           "1099511627776"),
            (scan(jobs=0), ValueError, "jobs takes a whole number from 1 to 1024, not 0"),
            (scan(jobs=1.5), TypeError, "jobs takes a whole number from 1 to 1024 or None, "
                                        "not float"),
            (scan(jobs="2"), TypeError, "not str"),
            (scan(jobs=True), TypeError, "not bool"),
            (fit(trace_units=5), TypeError, 'trace_units takes a str "TIME,CURRENT"'),
            (fit(trace=arrays, trace_units=5), TypeError, "trace_units takes a str"),
            (fit(output=b"o.pz"), TypeError, "output takes a path (a str or an os.PathLike), "
                                             "not bytes"),
            (fit(report=3), TypeError, "report takes a path"),
            (fit(plot=pathlib.PurePosixPath("p.png").as_posix().encode()), TypeError,
             "plot takes a path"),
            (fit(starts=1.5), TypeError, "starts takes a whole number, not float"),
            (fit(jobs="2"), TypeError, "jobs takes a whole number, not str"),
            (fit(shift=b"0.1"), TypeError, "shift takes a number (us), not bytes"),
            (fit(sigma=b"1"), TypeError, "sigma takes a number (A), not bytes"),
            (fit(pinch="auto"), ValueError, "--pinch auto: the trace shows no dip"),
            (fit(sigma=-1), ValueError, "--sigma -1: give the noise of one point in A"),
            (fit(window=5), TypeError, "window takes"),
            (fit(window=(0, b"1")), TypeError, "window takes a number (us), not bytes"),
            (fit(trace=5), TypeError, "trace takes a path"),
            # The record's keywords.
            (fit(trace_kind=1), TypeError, 'trace_kind takes a str ("current" or "didt"), '
                                           "not int"),
            (fit(calibration=0.025), TypeError, "calibration takes a str (a number and its "
                                                'unit, "25mV/kA"), not float'),
            (fit(baseline=5), TypeError, 'baseline takes "FROM:TO", a pair (FROM, TO) in us '
                                         'or "auto", not int'),
            (fit(baseline=(0, b"1")), TypeError, "baseline takes a number (us), not bytes"),
            (fit(baseline=(0, 1, 2)), TypeError, "baseline takes"),
            (fit(columns=2), TypeError, 'columns takes "T,I" or a pair of column numbers '
                                        "(from 1) or names, not int"),
            (fit(columns=(1.0, 2)), TypeError, "not a pair holding float"),
            (fit(columns=(True, 2)), TypeError, "not a pair holding bool"),
            (fit(decimal=True), TypeError, 'decimal takes a str ("comma" or "point"), not bool'),
            (fit(decimal="dot"), ValueError, 'decimal takes "comma" (--decimal-comma) or '
                                             "\"point\" (--decimal-point), not 'dot'"),
            (fit(sort=1), TypeError, "sort takes True or False, not int"),
            (fit(sort="yes"), TypeError, "sort takes True or False, not str"),
            (fit(sort=None), TypeError, "sort takes True or False, not NoneType"),
            (fit(gain=b"1"), TypeError, "gain takes a number (a pure number), not bytes"),
            (fit(offset=[1]), TypeError, "offset takes a number (A), not list"),
            (fit(trace=arrays, trace_units="us,A", columns="1,2"), ValueError,
             "columns: a trace given as arrays has no file's columns or decimal marks; give "
             "columns only with a trace file"),
            (fit(trace=arrays, trace_units="us,A", columns=(1, 2), decimal="comma"), ValueError,
             "columns and decimal: a trace given as arrays"),
            (fit(trace=arrays, trace_units="us,A", decimal="point"), ValueError, "decimal: "),
            (lambda: micropinch.load_setup(5), TypeError, "path takes a path"),
            (lambda: micropinch.fit(5, FIT_TRACE, ["L"]), TypeError,
             "setup takes a Setup or a path (a str or an os.PathLike), not int"),
            (lambda: setup.save(self.in_work("s.pz").encode()), TypeError,
             "path takes a path (a str or an os.PathLike), not bytes"),
        ]
        before = os.getcwd()
        os.chdir(self.work.name)
        try:
            for call, kind, words in cases:
                with self.subTest(words=words):
                    with self.assertRaises(kind) as raised:
                        call()
                    self.assertIn(words, str(raised.exception))
        finally:
            os.chdir(before)
        self.assertEqual(os.listdir(self.work.name), [])

    def test_a_slurm_cpus_per_task_that_is_no_number_is_refused_without_jobs(self):
        setup = micropinch.load_setup(FIT_SETUP)
        before = os.environ.get("SLURM_CPUS_PER_TASK")
        os.environ["SLURM_CPUS_PER_TASK"] = "eight"
        try:
            words = 'SLURM_CPUS_PER_TASK is "eight", not a whole number of CPUs'
            for call in (lambda: micropinch.scan(setup, vary={"P": [1]}),
                         lambda: micropinch.fit(setup, FIT_TRACE, ["L"], starts=1)):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertIn(words, str(raised.exception))
            # A number of jobs given needs no default.
            self.assertEqual(list(micropinch.scan(setup, vary={"P": [1, 2]}, jobs=2)["P_torr"]),
                             [1.0, 2.0])
        finally:
            if before is None:
                del os.environ["SLURM_CPUS_PER_TASK"]
            else:
                os.environ["SLURM_CPUS_PER_TASK"] = before

    def test_a_nul_in_a_path(self):
        setup = micropinch.load_setup(FIT_SETUP)
        cut = self.in_work("cut")

        def fit(**keywords):
            return lambda: micropinch.fit(setup, FIT_TRACE, ["L"], starts=1, **keywords)

        cases = [
            ("path", lambda: micropinch.load_setup(FIT_SETUP + "\0.old")),
            ("setup", lambda: micropinch.fit(FIT_SETUP + "\0.old", FIT_TRACE, ["L"])),
            ("path", lambda: setup.save(cut + "\0.pz")),
            ("path", lambda: setup.save(pathlib.Path(cut + "\0.pz"))),
            ("trace", lambda: micropinch.fit(setup, FIT_TRACE + "\0.old", ["L"], starts=1)),
            ("output", fit(output=cut + "\0.pz")),
            ("report", fit(report=cut + "\0.json")),
            ("plot", fit(plot=cut + "\0.png")),
        ]
        for what, call in cases:
            with self.subTest(what=what):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertTrue(str(raised.exception).startswith(what + " "),
                                str(raised.exception))
                self.assertIn("holds a NUL character", str(raised.exception))
        self.assertEqual(os.listdir(self.work.name), [])

    def test_files_it_cannot_write_or_read_by_their_kind(self):
        setup = micropinch.load_setup(FIT_SETUP)
        cases = [(lambda: setup.save(self.in_work("missing/s.pz")), FileNotFoundError),
                 (lambda: setup.save(self.work.name), IsADirectoryError),
                 (lambda: setup.save(os.path.join(FIT_SETUP, "s.pz")), NotADirectoryError)]
        for call, kind in cases:
            with self.subTest(kind=kind.__name__):
                with self.assertRaises(kind) as raised:
                    call()
                self.assertIsInstance(raised.exception.errno, int)
                # The program's words, with the system's.
                self.assertTrue(str(raised.exception).startswith("Cannot save the defaults to "),
                                str(raised.exception))
        # A file the user may not read or write: PermissionError (as another user than
        # root, who may do either; a child process gives up root to try).
        locked = self.in_work("locked.pz")
        shutil.copy(FIT_SETUP, locked)
        os.chmod(locked, 0)
        os.chmod(self.work.name, 0o755)

        def try_as_user():
            results = []
            for call in (lambda: micropinch.load_setup(locked), lambda: setup.save(locked),
                         lambda: micropinch.fit(setup, locked, ["L"])):
                try:
                    call()
                    results.append("none")
                except Exception as error:  # noqa: the kind is the result
                    results.append(type(error).__name__)
            return results

        if os.geteuid() != 0:
            results = try_as_user()
        else:
            read, write = os.pipe()
            child = os.fork()
            if child == 0:
                try:
                    os.close(read)
                    os.setgid(65534)
                    os.setuid(65534)
                    os.write(write, ",".join(try_as_user()).encode())
                finally:
                    os._exit(0)
            os.close(write)
            with os.fdopen(read) as f:
                results = f.read().split(",")
            os.waitpid(child, 0)
        self.assertEqual(results, ["PermissionError"] * 3)

    def test_paths_as_path_objects(self):
        work = pathlib.Path(self.work.name)
        setup = micropinch.load_setup(pathlib.Path(FIT_SETUP))
        self.assertEqual(setup.path, FIT_SETUP)
        setup.save(work / "as-path.pz")
        setup.save(str(work / "as-str.pz"))
        self.assertEqual((work / "as-path.pz").read_bytes(), (work / "as-str.pz").read_bytes())
        fit = micropinch.fit(pathlib.Path(FIT_SETUP), pathlib.Path(FIT_TRACE), ["L"], starts=2,
                             output=work / "fitted.pz", report=work / "report.json",
                             plot=work / "fit.png")
        self.assertEqual(fit.report["trace"]["file"], FIT_TRACE)
        self.assertEqual(json.loads((work / "report.json").read_text()), fit.report)
        fit.fitted_setup.save(work / "saved.pz")
        self.assertEqual((work / "saved.pz").read_bytes(), (work / "fitted.pz").read_bytes())
        self.assertEqual((work / "fit.png").read_bytes()[:8], b"\x89PNG\r\n\x1a\n")


class FitTest(CommandLineComparison):
    def command_fit(self, *args):
        """The report, the fitted setup's bytes, the picture's bytes, the summary and the
        warnings of micropinch fit ARGS."""
        code, out, err = command("fit", *args, "--output", "fitted.pz", "--report",
                                 "report.json", "--plot", "fit.png", cwd=self.work.name)
        self.assertEqual(code, 0, err)
        with open(os.path.join(self.work.name, "report.json")) as f:
            report = json.load(f)
        files = []
        for name in ("fitted.pz", "fit.png"):
            with open(os.path.join(self.work.name, name), "rb") as f:
                files.append(f.read())
        warnings = [line[len("micropinch: "):] for line in err.splitlines()]
        return report, files[0], files[1], out, warnings

    def read(self, name):
        with open(os.path.join(self.work.name, name), "rb") as f:
            return f.read()

    def assertSameFit(self, fit, report, fitted_bytes, summary, warnings, exact=True):
        """exact: the residuals are the currents minus the model's bit for bit; a fit with
        a gain other than 1 takes them in the measured current's terms (over the gain)
        and back, within a rounding."""
        self.assertEqual(fit.report, report)
        # The summary's lines, and its text as printed.
        self.assertEqual(fit.summary, summary.splitlines())
        self.assertEqual(str(fit.summary), summary)
        self.assertEqual(fit.summary_text, summary)
        self.assertEqual(fit.warnings, warnings)
        self.assertEqual(fit.values, {p["name"]: p["value"] for p in report["free"]})
        self.assertEqual(fit.rms, report["rms_A"])
        saved = os.path.join(self.work.name, "saved.pz")
        fit.fitted_setup.save(saved)
        self.assertEqual(self.read("saved.pz"), fitted_bytes)
        # The window's points: the residual is the measured minus the model current.
        self.assertEqual(fit.times.shape, (report["trace"]["points_in_window"],))
        if exact:
            self.assertSameBits(fit.residuals, fit.currents - fit.model_current, "residuals")
        else:
            np.testing.assert_allclose(fit.residuals, fit.currents - fit.model_current,
                                       rtol=1e-12, atol=1e-9)
        # The times in us as the program makes them from seconds, for the window's unit.
        self.assertSameBits(fit.times_us, fit.times * 1e6, "times_us")
        # The correlation labelled by the free names, the report's matrix.
        names = [p["name"] for p in report["free"]]
        self.assertEqual(list(fit.correlation), names)
        for a, row in zip(names, report["correlation"]):
            self.assertEqual(list(fit.correlation[a]), names)
            for b, value in zip(names, row):
                if value is None:
                    self.assertTrue(np.isnan(fit.correlation[a][b]))
                else:
                    self.assertEqual(fit.correlation[a][b], value)

    def test_what_the_fit_says_about_the_plasma(self):
        """fit.derived and fit.draws: the report's derived quantities, the intervals the
        draws' percentiles as numpy takes them (linear), moved out by the numerical change;
        the same for any number of jobs as the command on one."""
        code, out, err = command("fit", FIT_SETUP, "--trace", FIT_TRACE, "--free", "L",
                                 "--free", "P", "--free", "shift", "--draws", "300", "--seed",
                                 "4", "--jobs", "1", "--report", "report.json",
                                 cwd=self.work.name)
        self.assertEqual(code, 0, err)
        report = json.loads(self.read("report.json"))
        fit = micropinch.fit(FIT_SETUP, FIT_TRACE, ["L", "P", "shift"], draws=300, seed=4,
                             jobs=3)
        self.assertEqual(fit.report, report)
        self.assertEqual(fit.summary_text, out)
        self.assertEqual(list(fit.derived), [q["name"] for q in report["derived"]])
        self.assertIn("min_radius_cm", fit.derived)
        counts = fit.draw_counts
        self.assertEqual(counts["draws"], 300)
        self.assertEqual(counts["used"] + counts["refused"] + counts["outside_bounds"]
                         + sum(counts["other_stop"].values()), 300)
        for q in report["derived"]:
            name = q["name"]
            with self.subTest(name=name):
                value, low68, high68, low95, high95, unit = fit.derived[name]
                self.assertEqual((value, unit), (q["value"], q["unit"]))
                drawn = fit.draws[name]
                self.assertEqual(drawn.shape, (counts["used"],))
                widen = abs(q["numerical"])
                expected = np.percentile(drawn, [15.865525393145707, 84.13447460685429,
                                                 2.5, 97.5])
                for got, want in zip((low68, high68, low95, high95),
                                     (expected[0] - widen, expected[1] + widen,
                                      expected[2] - widen, expected[3] + widen)):
                    self.assertAlmostEqual(got, want, delta=1e-9 * abs(want))
        # The drawn parameters scatter about the fitted values by their uncertainties: the
        # linear sigma, or where the fit found it does not tell, the profile's interval.
        marginals = report["derived_draws"]["marginals"]
        profiles = {p["name"]: p for p in report.get("profile_intervals_68", [])}
        for name in ("L", "P", "shift"):
            drawn = fit.draws[name]
            self.assertEqual(drawn.shape, (counts["used"],))
            if marginals[name] == "profile":
                low, high = np.percentile(drawn, [15.865525393145707, 84.13447460685429])
                interval = profiles[name]
                width = interval["upper"] - interval["lower"]
                self.assertAlmostEqual(low, interval["lower"], delta=0.15 * width)
                self.assertAlmostEqual(high, interval["upper"], delta=0.15 * width)
                continue
            self.assertEqual(marginals[name], "normal")
            self.assertLess(abs(drawn.mean() - fit.values[name]),
                            0.25 * fit.uncertainties[name])
            self.assertAlmostEqual(drawn.std() / fit.uncertainties[name], 1, delta=0.15)
        fit.derived_figure(os.path.join(self.work.name, "scatter.png"), "min_radius_cm",
                           "max_Te_eV")
        self.assertEqual(self.read("scatter.png")[:8], b"\x89PNG\r\n\x1a\n")
        with self.assertRaisesRegex(ValueError, "no derived quantity min_radius; the"):
            fit.derived_figure(os.path.join(self.work.name, "s.png"), "min_radius", "max_Te_eV")
        # No draws: the fitted run's values, no intervals, no draws.
        none = micropinch.fit(FIT_SETUP, FIT_TRACE, ["L", "P", "shift"], draws=0)
        self.assertEqual(none.derived["max_Te_eV"][0], fit.derived["max_Te_eV"][0])
        self.assertTrue(np.isnan(none.derived["max_Te_eV"][1]))
        self.assertEqual(none.draws["max_Te_eV"].shape, (0,))
        with self.assertRaisesRegex(ValueError, "--draws needs a whole number"):
            micropinch.fit(FIT_SETUP, FIT_TRACE, ["L"], draws=-1)

    def test_the_example_as_the_fit_command(self):
        report, fitted, picture, summary, warnings = self.command_fit(
            FIT_SETUP, "--trace", FIT_TRACE, "--free", "L", "--free", "P", "--free", "shift")
        self.assertTrue(report["reached"])
        for setup in (FIT_SETUP, micropinch.load_setup(FIT_SETUP)):
            with self.subTest(setup=setup):
                fit = micropinch.fit(setup, FIT_TRACE, ["L", "P", "shift"],
                                     output=os.path.join(self.work.name, "py.pz"),
                                     report=os.path.join(self.work.name, "py.json"),
                                     plot=os.path.join(self.work.name, "py.png"))
                self.assertSameFit(fit, report, fitted, summary, warnings)
                self.assertEqual(self.read("py.pz"), fitted)
                self.assertEqual(json.loads(self.read("py.json")), report)
                self.assertEqual(self.read("py.png"), picture)
                self.assertEqual(set(fit.uncertainties), {"L", "P", "shift"})
        # The figure drawn afterwards is the one --plot drew; a name of another kind and a
        # folder that does not exist are refused with their own errors.
        fit.figure(pathlib.Path(self.work.name) / "later.png")
        self.assertEqual(self.read("later.png"), picture)
        with self.assertRaises(ValueError):
            fit.figure(os.path.join(self.work.name, "later.jpg"))
        with self.assertRaises(FileNotFoundError):
            fit.figure(os.path.join(self.work.name, "no-such-folder", "f.png"))
        # The fitted setup's settings make it of the one given.
        again = micropinch.load_setup(FIT_SETUP)
        self.assertEqual([s.split("=")[0] for s in fit.fitted_setup.settings], ["L", "P"])
        for setting in fit.fitted_setup.settings:
            name, value = setting.split("=")
            again[name] = value
        again.save(os.path.join(self.work.name, "again.pz"))
        self.assertEqual(self.read("again.pz"), fitted)
        # And its model current is the fitted run's.
        stop = micropinch.run(fit.fitted_setup).record["stop"]["reason"]
        self.assertEqual(stop, report["stop"]["reason"])

    def test_sigma_and_profile_as_the_command(self):
        # A known noise and profile intervals: the same report as the command's, which
        # rests the uncertainties on the noise given and profiles every parameter.
        report, fitted, _, summary, warnings = self.command_fit(
            FIT_SETUP, "--trace", FIT_TRACE, "--free", "L", "--free", "P", "--free", "shift",
            "--starts", "4", "--sigma", "1500", "--profile")
        fit = micropinch.fit(FIT_SETUP, FIT_TRACE, ["L", "P", "shift"], starts=4, sigma=1500,
                             profile=True)
        self.assertSameFit(fit, report, fitted, summary, warnings)
        self.assertEqual(report["error_bars"]["noise_from"], "--sigma")
        self.assertEqual(report["error_bars"]["noise_A"], 1500)
        self.assertEqual([p["name"] for p in report["profile_intervals_68"]],
                         ["L", "P", "shift"])

    def test_a_short_circuit_shot_as_the_command(self):
        # A shorted bank's trace, fitted for L and R0 by the command and from Python: the
        # same report, summary, warnings (the note that the fitted setup holds no R0) and
        # files; the fitted setup keeps R0.
        code, _, err = command("fit", FIT_SETUP, "--short-circuit", "--set", "L=120",
                               "--set", "R0=7", "--synthetic-trace", "short.csv",
                               "--noise", "0.005", cwd=self.work.name)
        self.assertEqual(code, 0, err)
        trace = os.path.join(self.work.name, "short.csv")
        report, fitted, _, summary, warnings = self.command_fit(
            FIT_SETUP, "--short-circuit", "--trace", trace, "--free", "L", "--free", "R0")
        self.assertTrue(report["short_circuit"])
        self.assertTrue(any("holds no R0" in w for w in warnings), warnings)
        output = os.path.join(self.work.name, "py.pz")
        fit = micropinch.fit(FIT_SETUP, trace, ["L", "R0"], short_circuit=True, output=output)
        self.assertSameFit(fit, report, fitted, summary,
                           [w.replace("fitted.pz", output) for w in warnings])
        self.assertEqual(fit.fitted_setup["R0"], fit.values["R0"])
        self.assertAlmostEqual(fit.values["R0"], 7, delta=3 * fit.uncertainties["R0"])

    def test_options_overrides_and_settings_as_the_command_takes_them(self):
        # Settings by name and overrides, both --set; a free parameter with bounds, the
        # window, the shift's start, the starts and the threads.
        report, fitted, _, summary, warnings = self.command_fit(
            FIT_SETUP, "--trace", FIT_TRACE, "--set", "U=26", "--set", "L=115", "--free",
            "P=2:6", "--free", "shift", "--free", "L", "--window", "0.2:1.7", "--shift",
            "0.1", "--starts", "5", "--jobs", "2")
        self.assertEqual(report["overrides"], ["U=26", "L=115"])
        self.assertEqual(report["free"][2]["start"], 115)
        setup = micropinch.load_setup(FIT_SETUP)
        setup["U"] = 26
        for free, window in ((["P=2:6", "shift", "L"], "0.2:1.7"),
                             ({"P": (2, 6), "shift": None, "L": None}, (0.2, 1.7))):
            with self.subTest(free=free, window=window):
                fit = micropinch.fit(setup, FIT_TRACE, free, window=window, shift=0.1,
                                     starts=5, jobs=2, L=115)
                self.assertSameFit(fit, report, fitted, summary, warnings)
        # The overrides are the fit's: the setup keeps its values.
        self.assertEqual(setup.settings, ["U=26"])
        # An open end of the window.
        report = self.command_fit(FIT_SETUP, "--trace", FIT_TRACE, "--free", "L",
                                  "--window", ":1.5", "--starts", "2")[0]
        fit = micropinch.fit(FIT_SETUP, FIT_TRACE, {"L": None}, window=(None, 1.5), starts=2)
        self.assertEqual(fit.report, report)

    def test_a_trace_given_as_arrays(self):
        report, fitted, _, summary, warnings = self.command_fit(
            FIT_SETUP, "--trace", FIT_TRACE, "--free", "L", "--free", "P", "--free", "shift")
        report["trace"]["file"] = None
        summary = summary.replace("fit of %s:" % FIT_TRACE, "fit of the trace:")
        data = np.loadtxt(FIT_TRACE, delimiter=",", comments="#", skiprows=5)
        times_us, currents_a = data[:, 0], data[:, 1]
        # The same numbers, and the same points in another unit: read as a file of them.
        for trace, units in (((times_us, currents_a), "us,A"),
                             ((list(times_us * 1e-6), list(currents_a)), "s,A")):
            with self.subTest(units=units):
                fit = micropinch.fit(FIT_SETUP, trace, ["L", "P", "shift"], trace_units=units)
                self.assertSameFit(fit, report, fitted, summary, warnings)
                self.assertSameBits(fit.times, times_us * 1e-6, "times")
                self.assertSameBits(fit.currents, currents_a, "currents")

    def test_inputs_the_command_refuses(self):
        bad = os.path.join(self.work.name, "bad.csv")
        with open(FIT_TRACE) as f:
            lines = f.read().splitlines(True)
        lines[20] = "1.5e-2,12 kA\n"  # line 21
        with open(bad, "w") as f:
            f.writelines(lines)
        cases = [  # the command's arguments, then fit's
            (["--trace", bad, "--free", "L"], (bad, ["L"]), {}, "bad.csv:21"),
            (["--trace", FIT_TRACE, "--free", "L=200:300"], (FIT_TRACE, {"L": (200, 300)}), {},
             "the start 110 nH lies outside the bounds"),
            (["--trace", FIT_TRACE, "--free", "Q"], (FIT_TRACE, ["Q"]), {}, "Q"),
            (["--trace", FIT_TRACE, "--free", "L", "--set", "L=0"], (FIT_TRACE, ["L"]),
             {"L": 0}, "L"),
            (["--trace", FIT_TRACE, "--free", "L", "--free", "L"], (FIT_TRACE, ["L", "L"]), {},
             "twice"),
            (["--trace", FIT_TRACE, "--free", "L", "--starts", "0"], (FIT_TRACE, ["L"]),
             {"starts": 0}, "--starts"),
            (["--trace", FIT_TRACE, "--free", "L", "--window", "2:1"], (FIT_TRACE, ["L"]),
             {"window": (2, 1)}, "--window 2:1"),
            (["--trace", FIT_TRACE, "--free", "L", "--trace-units", "us,kV"],
             (FIT_TRACE, ["L"]), {"trace_units": "us,kV"}, "kV"),
            (["--trace", FIT_TRACE], (FIT_TRACE, []), {}, "--free"),
            # What the model cannot use: a setup, bounds too far apart, an empty window.
            (["--trace", FIT_TRACE, "--free", "P", "--set", "L=0"], (FIT_TRACE, ["P"]),
             {"L": 0}, "the model cannot run the setup: L = 0 nH"),
            (["--trace", FIT_TRACE, "--free", "L=-1e308:1e308"],
             (FIT_TRACE, ["L=-1e308:1e308"]), {}, "width overflows"),
            (["--trace", FIT_TRACE, "--free", "shift", "--window", "5:10"],
             (FIT_TRACE, ["shift"]), {"window": "5:10"}, "the window holds 0 points"),
        ]
        for args, (trace, free), keywords, word in cases:
            with self.subTest(args=args):
                code, _, err = command("fit", FIT_SETUP, *args, cwd=self.work.name)
                self.assertEqual(code, 2)
                with self.assertRaises(ValueError) as raised:
                    micropinch.fit(FIT_SETUP, trace, free, **keywords)
                self.assertEqual(err.splitlines()[0], "micropinch: %s" % raised.exception)
                self.assertIn(word, str(raised.exception))

    def test_the_records_options_the_command_refuses(self):
        # Each keyword of the record with a value the command refuses: the command's line.
        cases = [  # the command's arguments, then fit's keywords
            (["--calibration", "25"], {"calibration": "25"}, "--calibration 25: no unit"),
            (["--calibration", ""], {"calibration": ""}, "--calibration needs"),
            (["--calibration", "5e-12Vs/A"], {"calibration": "5e-12Vs/A"},
             "Vs/A calibrates a record of dI/dt"),
            (["--trace-kind", "dIdt"], {"trace_kind": "dIdt"},
             "--trace-kind needs current or didt, not dIdt"),
            (["--calibration", "25mV/kA", "--baseline", "soon"],
             {"calibration": "25mV/kA", "baseline": "soon"}, "--baseline soon: give FROM:TO"),
            (["--calibration", "25mV/kA", "--baseline", "0.2:0.1"],
             {"calibration": "25mV/kA", "baseline": (0.2, 0.1)}, "--baseline 0.2:0.1"),
            (["--columns", "1,9"], {"columns": (1, 9)}, "record.csv:11: 2 fields"),
            (["--columns", "time,current"], {"columns": ("time", "current")}, "current"),
            (["--decimal-comma"], {"decimal": "comma"}, "record.csv"),
            (["--calibration", "25mV/kA", "--set", "gain=0"],
             {"calibration": "25mV/kA", "gain": 0}, "--set gain=0: give gain=G, a number above 0"),
            (["--calibration", "25mV/kA", "--set", "gain=x"],
             {"calibration": "25mV/kA", "gain": "x"}, "--set gain=x"),
            (["--calibration", "25mV/kA", "--set", "offset=inf"],
             {"calibration": "25mV/kA", "offset": float("inf")}, "--set offset=inf: give offset=A"),
            ([], {}, "the trace is a record in volts"),
            (["--trace-kind", "didt", "--calibration", "25mV/kA"],
             {"trace_kind": "didt", "calibration": "25mV/kA"}, "--calibration 25mV/kA"),
        ]
        for args, keywords, word in cases:
            with self.subTest(args=args):
                code, _, err = command("fit", SCOPE_SETUP, "--trace", SCOPE_RECORD, "--free", "L",
                                       *args, cwd=self.work.name)
                self.assertEqual(code, 2, err)
                with self.assertRaises(ValueError) as raised:
                    micropinch.fit(SCOPE_SETUP, SCOPE_RECORD, ["L"], **keywords)
                self.assertEqual(err.splitlines()[0], "micropinch: %s" % raised.exception)
                self.assertIn(word, str(raised.exception))
        self.assertEqual(os.listdir(self.work.name), [])

    def test_the_scope_records_example_as_the_command(self):
        # The record of examples/scope-record with each keyword of the record, and the
        # command with the same options: the same report, summary, warnings and files.
        cases = [
            (["--calibration", "25mV/kA", "--baseline", "auto"],
             {"calibration": "25mV/kA", "baseline": "auto"}),
            (["--calibration", "26mV/kA", "--baseline", "0:0.25", "--set", "gain=1.04",
              "--set", "offset=20", "--columns", "TIME,CH1", "--decimal-point", "--sort"],
             {"calibration": "26mV/kA", "baseline": (0, 0.25), "gain": 1.04, "offset": 20,
              "columns": ("TIME", "CH1"), "decimal": "point", "sort": True}),
            (["--calibration", "26mV/kA", "--baseline", ":0.2", "--set", "gain=1.02",
              "--free", "gain", "--columns", "1,2", "--trace-kind", "current"],
             {"calibration": "26mV/kA", "baseline": (None, 0.2), "gain": 1.02,
              "columns": (1, 2), "trace_kind": "current", "more_free": ["gain"]}),
        ]
        for args, keywords in cases:
            with self.subTest(args=args):
                report, fitted, picture, summary, warnings = self.command_fit(
                    SCOPE_SETUP, "--trace", SCOPE_RECORD, "--free", "L", "--free", "P",
                    "--free", "shift", "--starts", "3", *args)
                self.assertIsNotNone(report["record"])
                keywords = dict(keywords)
                free = ["L", "P", "shift"] + keywords.pop("more_free", [])
                fit = micropinch.fit(SCOPE_SETUP, SCOPE_RECORD, free, starts=3,
                                     report=os.path.join(self.work.name, "py.json"),
                                     plot=os.path.join(self.work.name, "py.png"), **keywords)
                self.assertSameFit(fit, report, fitted, summary, warnings,
                                   exact=fit.report.get("fixed_comparison") is None
                                   and "gain" not in fit.values)
                self.assertEqual(self.read("py.json"), self.read("report.json"))
                self.assertEqual(self.read("py.png"), picture)
                # The comparison's gain and offset are the fit's, not the fitted setup's.
                self.assertEqual(fit.fitted_setup.settings,
                                 ["%s=%s" % (name, value) for name, value in
                                  (s.split("=") for s in fit.fitted_setup.settings)
                                  if name in ("L", "P")])
        self.assertEqual(report["free"][3]["name"], "gain")
        self.assertEqual(report["overrides"], ["gain=1.02"])

    def didt_record(self):
        """A coil's record of dI/dt (5 pH, volts with an offset and noise) of the synthetic
        current of the scope-record example, as fit_scope.sh makes it: its path and its
        points (s, V)."""
        code, _, err = command("fit", SCOPE_SETUP, "--set", "L=120", "--set", "P=4",
                               "--synthetic-trace", "truth.csv", "--points", "300", "--shift",
                               "0.3", "--window", "0:1.9", cwd=self.work.name)
        self.assertEqual(code, 0, err)
        truth = np.loadtxt(os.path.join(self.work.name, "truth.csv"), delimiter=",",
                           comments="#", skiprows=5)
        t, i = truth[:, 0] * 1e-6, truth[:, 1]
        rng = np.random.default_rng(17)
        times = (t[1:] + t[:-1]) / 2
        volts = 5e-12 * np.diff(i) / np.diff(t) + 0.002 + rng.normal(0, 0.005, len(times))
        path = os.path.join(self.work.name, "didt.csv")
        with open(path, "w") as f:
            f.write("time_s,coil_V\n")
            for a, b in zip(times, volts):
                f.write("%s,%s\n" % (repr(float(a)), repr(float(b))))
        return path, times, volts

    def test_a_record_of_didt_as_the_command(self):
        path, times, volts = self.didt_record()
        args = ["--trace", path, "--trace-kind", "didt", "--calibration", "5e-12Vs/A",
                "--set", "L=110", "--set", "P=3", "--free", "L", "--free", "P", "--free",
                "shift", "--starts", "3"]
        report, fitted, picture, summary, warnings = self.command_fit(SCOPE_SETUP, *args)
        self.assertEqual(report["record"]["kind"], "didt")
        self.assertLess(report["derivative"]["rms_relative_to_peak"], 0.05)
        fit = micropinch.fit(SCOPE_SETUP, path, ["L", "P", "shift"], trace_kind="didt",
                             calibration="5e-12Vs/A", starts=3, L=110, P=3,
                             plot=os.path.join(self.work.name, "py.png"))
        self.assertSameFit(fit, report, fitted, summary, warnings)
        # Its figure, with the derivatives' panel, as the command's; drawn afterwards too.
        self.assertEqual(self.read("py.png"), picture)
        fit.figure(os.path.join(self.work.name, "later.png"))
        self.assertEqual(self.read("later.png"), picture)
        # The uncertainties of the integrated noise (a random walk), as the command's:
        # L within twice its sigma of the truth, its sigma not the residuals' tiny one.
        self.assertLess(abs(fit.values["L"] - 120), 2 * fit.uncertainties["L"])
        self.assertGreater(fit.uncertainties["L"], 0.02)
        # The same points as arrays in s and V: the same fit, with no file to name.
        arrays = micropinch.fit(SCOPE_SETUP, (times, volts), ["L", "P", "shift"],
                                trace_units="s,V", trace_kind="didt", calibration="5e-12Vs/A",
                                starts=3, L=110, P=3)
        expected = dict(report, trace=dict(report["trace"], file=None))
        self.assertEqual(arrays.report, expected)
        # Without trace_kind the volts of a coil are no current it can take uncalibrated.
        with self.assertRaises(ValueError) as raised:
            micropinch.fit(SCOPE_SETUP, (times, volts), ["L"], trace_units="s,V")
        self.assertIn("the trace arrays: the trace is a record in volts", str(raised.exception))

    def test_arrays_with_the_records_options(self):
        # The scope's record as arrays: calibrated, its baseline taken off and sorted as
        # the file with the same options is.
        data = np.loadtxt(SCOPE_RECORD, delimiter=",", skiprows=10)
        times, volts = data[:, 0], data[:, 1]
        report = self.command_fit(SCOPE_SETUP, "--trace", SCOPE_RECORD, "--calibration",
                                  "25mV/kA", "--baseline", "auto", "--sort", "--free", "L",
                                  "--starts", "2")[0]
        order = np.arange(len(times))
        order[100], order[101] = 101, 100  # one point stepped back, which sort puts right
        fit = micropinch.fit(SCOPE_SETUP, (times[order], volts[order]), ["L"],
                             trace_units="s,V", calibration="25mV/kA", baseline="auto",
                             sort=True, starts=2)
        self.assertEqual(fit.report["record"]["sorted"], {"moved": 1, "merged": 0})
        fit.report["record"]["sorted"] = report["record"]["sorted"]
        fit.report["record"]["preamble"] = report["record"]["preamble"]
        self.assertEqual(fit.report["free"], report["free"])
        self.assertEqual(fit.report["noise_A"], report["noise_A"])
        self.assertEqual(fit.report["record"]["baseline"], report["record"]["baseline"])
        with self.assertRaises(ValueError) as raised:
            micropinch.fit(SCOPE_SETUP, (times[order], volts[order]), ["L"], trace_units="s,V",
                           calibration="25mV/kA")
        self.assertIn("the trace arrays:102: the time", str(raised.exception))

    def test_arrays_it_refuses(self):
        times = np.linspace(0, 1, 20)
        currents = np.ones(20)
        back = times.copy()
        back[2] = back[1]
        short = (times[:5], currents[:5])
        for trace, units, message in [
                ((times, currents), None, "needs trace_units"),
                ((times, currents[:-1]), "us,A", "the trace has 20 times and 19 currents"),
                ((back, currents), "us,A", "the trace arrays:3: the time 0.05263157894736842 "
                                           "does not increase"),
                (short, "us,A", "the trace arrays: the trace has 5 points"),
                ((times, currents * np.nan), "us,A", "the trace arrays:1: the current"),
                ((times, currents), "us", "--trace-units us"),
                ((times * 1e-310, currents), "us,A", "the trace arrays:2: the time"),
                ((times, currents * 1e160), "us,A", "beyond the 1e+12 A that a trace may"),
                ((times, currents * 0), "us,A", "does not rise above 1 mA")]:
            with self.subTest(message=message):
                with self.assertRaises(ValueError) as raised:
                    micropinch.fit(FIT_SETUP, trace, ["L"], trace_units=units)
                self.assertIn(message, str(raised.exception))

    def test_a_file_it_cannot_read(self):
        # As Python's own open(): the OSError of the error number with errno and filename,
        # and the command's line as its text (a folder once gave a RuntimeError).
        folder = os.path.join(self.work.name, "folder")
        os.mkdir(folder)
        missing = os.path.join(self.work.name, "missing.csv")
        cases = [
            (["fit", FIT_SETUP, "--trace", folder, "--free", "L"],
             lambda: micropinch.fit(FIT_SETUP, folder, ["L"]), IsADirectoryError, folder),
            (["fit", FIT_SETUP, "--trace", missing, "--free", "L"],
             lambda: micropinch.fit(FIT_SETUP, missing, ["L"]), FileNotFoundError, missing),
            (["--batch", folder], lambda: micropinch.load_setup(folder), IsADirectoryError,
             folder),
            (["fit", folder, "--trace", FIT_TRACE, "--free", "L"],
             lambda: micropinch.fit(folder, FIT_TRACE, ["L"]), IsADirectoryError, folder),
        ]
        for args, call, kind, name in cases:
            with self.subTest(args=args):
                code, _, err = command(*args, cwd=self.work.name)
                self.assertEqual(code, 2)
                with self.assertRaises(kind) as raised:
                    call()
                self.assertEqual(raised.exception.filename, name)
                self.assertEqual(raised.exception.errno,
                                 {IsADirectoryError: errno.EISDIR,
                                  FileNotFoundError: errno.ENOENT}[kind])
                self.assertEqual(err.splitlines()[0], "micropinch: %s" % raised.exception)

    def test_outputs_that_are_inputs_or_each_other(self):
        trace = os.path.join(self.work.name, "trace.csv")
        setup = os.path.join(self.work.name, "setup41.pz")
        shutil.copy(FIT_TRACE, trace)
        shutil.copy(FIT_SETUP, setup)
        os.symlink(trace, os.path.join(self.work.name, "link.csv"))
        same = os.path.join(self.work.name, "same")
        cases = [({"report": trace}, ["--report", trace], "is the trace"),
                 ({"plot": os.path.join(self.work.name, "link.csv")},
                  ["--plot", os.path.join(self.work.name, "link.csv")], "is the trace"),
                 ({"output": setup}, ["--output", setup], "is the setup"),
                 ({"output": same, "report": same}, ["--output", same, "--report", same],
                  "is --output"),
                 ({"plot": ""}, ["--plot", ""], "--plot needs a file name")]
        for keywords, args, word in cases:
            with self.subTest(args=args):
                code, _, err = command("fit", setup, "--trace", trace, "--free", "L",
                                       "--starts", "1", *args, cwd=self.work.name)
                self.assertEqual(code, 2)
                with self.assertRaises(ValueError) as raised:
                    micropinch.fit(setup, trace, ["L"], starts=1, **keywords)
                self.assertEqual(err.splitlines()[0], "micropinch: %s" % raised.exception)
                self.assertIn(word, str(raised.exception))
                with open(trace, "rb") as f, open(FIT_TRACE, "rb") as g:
                    self.assertEqual(f.read(), g.read())
                with open(setup, "rb") as f, open(FIT_SETUP, "rb") as g:
                    self.assertEqual(f.read(), g.read())
                self.assertFalse(os.path.exists(same))

    def test_ctrl_c_at_any_moment_writes_all_or_none(self):
        # SIGINT at many moments of a short fit: the outputs are all written or none, a
        # KeyboardInterrupt out of the module's fit leaves every one as it was, and a fit
        # that returned has written all three. (A KeyboardInterrupt that lands in the
        # Python after the call is Python's own; one the interpreter raises in the
        # microseconds between the module's last look and its return would count as the
        # module's, which one of 300 is allowed.) The fit's 200 draws from its uncertainty
        # are among the moments.
        names = [os.path.join(self.work.name, n) for n in ("f.pz", "r.json", "p.png")]
        arguments = dict(starts=1, jobs=1, window=(None, 1.5), output=names[0],
                         report=names[1], plot=names[2], draws=200)
        began = time.monotonic()
        micropinch.fit(FIT_SETUP, FIT_TRACE, ["L"], **arguments)
        span = time.monotonic() - began  # where to send the signals, not a check
        late = 0
        for delay in np.random.default_rng(5).uniform(0, 1.3 * span, 300):
            for name in names:
                with open(name, "w") as f:
                    f.write("before")
            sender = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
            from_module = returned = False
            try:
                try:
                    sender.start()
                    micropinch.fit(FIT_SETUP, FIT_TRACE, ["L"], **arguments)
                    returned = True
                finally:
                    sender.join()  # the signal is sent before the next round
            except KeyboardInterrupt as e:
                tb = e.__traceback__
                while tb.tb_next:
                    tb = tb.tb_next
                from_module = "= _core._fit(" in linecache.getline(
                    tb.tb_frame.f_code.co_filename, tb.tb_lineno)
            kept = []
            for name in names:
                with open(name, "rb") as f:
                    kept.append(f.read() == b"before")
            self.assertIn(kept, ([True] * 3, [False] * 3), "delay %.4f s" % delay)
            if returned:
                self.assertEqual(kept, [False] * 3, "delay %.4f s" % delay)
            if from_module and not kept[0]:
                late += 1
        self.assertLessEqual(late, 1)
        self.assertEqual([n for n in os.listdir(self.work.name) if ".new-" in n], [])

    def test_a_file_it_cannot_write(self):
        missing = os.path.join(self.work.name, "missing", "report.json")
        code, _, err = command("fit", FIT_SETUP, "--trace", FIT_TRACE, "--free", "L",
                               "--starts", "2", "--report", missing, cwd=self.work.name)
        self.assertEqual(code, 3)
        with self.assertRaises(FileNotFoundError) as raised:
            micropinch.fit(FIT_SETUP, FIT_TRACE, ["L"], starts=2, report=missing)
        self.assertEqual(err.splitlines()[-1], "micropinch: %s" % raised.exception)
        # A folder where the setup is to go.
        with self.assertRaises(IsADirectoryError):
            micropinch.fit(FIT_SETUP, FIT_TRACE, ["L"], starts=2, output=self.work.name)

    def test_a_trace_that_cannot_be_read(self):
        # The file's failure is an OSError of its kind, the command's words its text; a
        # line of the file that is wrong, or units, a ValueError.
        missing = os.path.join(self.work.name, "missing.csv")
        for trace, kind, units in ((missing, FileNotFoundError, None),
                                   (self.work.name, IsADirectoryError, None),
                                   (os.path.join(FIT_TRACE, "x"), NotADirectoryError, None),
                                   (missing, ValueError, "us,kV")):
            with self.subTest(trace=trace, units=units):
                with self.assertRaises(kind) as raised:
                    micropinch.fit(FIT_SETUP, trace, ["L"], trace_units=units)
                # The kind itself, or for a file the module's subclass of it that keeps the
                # command's line as its text beside the file's name.
                self.assertIs(type(raised.exception).__mro__[type(raised.exception) is not kind],
                              kind)
                if kind is IsADirectoryError:
                    # The command stops on a folder at its first read (its stream throws).
                    self.assertEqual(str(raised.exception),
                                     "cannot read the trace %s: Is a directory" % trace)
                    continue
                args = ["--trace-units", units] if units else []
                code, _, err = command("fit", FIT_SETUP, "--trace", trace, "--free", "L", *args,
                                       cwd=self.work.name)
                self.assertEqual(code, 2)
                self.assertEqual(err.splitlines()[0], "micropinch: %s" % raised.exception)
        with self.assertRaises(FileNotFoundError):
            micropinch.fit(os.path.join(self.work.name, "missing.pz"), FIT_TRACE, ["L"])

    def test_the_fit_lets_other_threads_run_and_ends_at_ctrl_c(self):
        # As the scan: a fit that held the interpreter's lock would run its many starts
        # to the end and write its setup.
        output = os.path.join(self.work.name, "fitted.pz")
        interrupted_while(self, lambda: micropinch.fit(
            FIT_SETUP, FIT_TRACE, ["L", "P", "shift"], starts=20000, jobs=2, output=output))
        self.assertFalse(os.path.exists(output))


class ShotsTest(CommandLineComparison):
    """Several shots: micropinch.fit with a list of traces is micropinch fit with a --trace
    for each, its report, summary, warnings and table the same."""

    def setUp(self):
        super().setUp()
        deuterium = os.path.join(EXAMPLES, "deuterium-focus", "setup41.pz")
        shutil.copy(deuterium, os.path.join(self.work.name, "setup41.pz"))
        self.setup = os.path.join(self.work.name, "setup41.pz")
        for name, p, shift, seed, more in (("a.csv", 3.0, 0.05, 1, []),
                                           ("b.csv", 3.5, 0.03, 2, ["--set", "U=15"])):
            code, _, err = command("fit", "setup41.pz", "--set", "t0=0", "--set", "L=100",
                                   "--set", "P=%g" % p, *more, "--synthetic-trace", name,
                                   "--noise", "0.01", "--shift", str(shift), "--seed", str(seed),
                                   cwd=self.work.name)
            self.assertEqual(code, 0, err)
        self.a = os.path.join(self.work.name, "a.csv")
        self.b = os.path.join(self.work.name, "b.csv")

    def test_shared_as_the_command(self):
        code, out, err = command("fit", "setup41.pz", "--set", "t0=0", "--set", "L=125",
                                 "--trace", "a.csv", "--trace", "b.csv:U=15,P=3.2",
                                 "--free", "P", "--free", "shift", "--shared", "L",
                                 "--report", "shots.json", "--table", "shots.csv",
                                 cwd=self.work.name)
        self.assertEqual(code, 0, err)
        with open(os.path.join(self.work.name, "shots.json")) as f:
            report = json.load(f)
        os.chdir(self.work.name)
        self.addCleanup(os.chdir, SOURCE)
        shots = micropinch.fit("setup41.pz", ["a.csv", ("b.csv", {"U": 15, "P": 3.2})],
                               ["P", "shift"], shared=["L"], t0=0, L=125,
                               report="py.json", table="py.csv")
        self.assertEqual(shots.report, report)
        self.assertEqual(json.loads(self.read("py.json")), report)
        self.assertEqual(self.read("py.csv"), self.read("shots.csv"))
        self.assertEqual(shots.table, self.read("shots.csv").decode())
        self.assertEqual(shots.summary_text, out)
        self.assertEqual(shots.warnings, [line[len("micropinch: "):] for line in err.splitlines()])
        self.assertEqual(shots.shared, {"L": report["shared"][0]["value"]})
        self.assertEqual(shots.shared_uncertainties["L"], report["shared"][0]["uncertainty"])
        for values, sigmas, shot in zip(shots.values, shots.uncertainties, report["shots"]):
            self.assertEqual(values, {f["name"]: f["value"] for f in shot["free"]})
            self.assertEqual(sigmas, {f["name"]: f["uncertainty"] for f in shot["free"]})
        self.assertEqual(shots.values[0]["L"], shots.values[1]["L"])

    def test_each_shot_alone_is_its_single_fit(self):
        shots = micropinch.fit(self.setup, [self.a, (self.b, ["U=15"])], ["L", "P", "shift"],
                               each=True, t0=0, L=125, jobs=2)
        self.assertIsNone(shots.report)
        self.assertEqual(shots.shared, {})
        for values, path, more in ((shots.values[0], self.a, {}),
                                   (shots.values[1], self.b, {"U": 15})):
            single = micropinch.fit(self.setup, path, ["L", "P", "shift"], t0=0, L=125, **more)
            self.assertEqual(values, single.values)
        # One trace with its own overrides is a single fit with them.
        one = micropinch.fit(self.setup, [(self.b, {"U": 15})], ["L", "P", "shift"], t0=0,
                             L=125)
        self.assertIsInstance(one, micropinch.Fit)
        self.assertEqual(one.values, shots.values[1])

    def test_a_path_with_a_colon_is_a_path(self):
        # A trace's path is never split into overrides, however it reads.
        odd = os.path.join(self.work.name, "run:P=2.csv")
        shutil.copy(self.a, odd)
        kept = micropinch.fit(self.setup, odd, ["L", "shift"], t0=0, starts=2)
        plain = micropinch.fit(self.setup, self.a, ["L", "shift"], t0=0, starts=2)
        self.assertEqual(kept.values, plain.values)
        self.assertEqual(kept.report["trace"]["file"], odd)

    def test_ctrl_c_ends_the_fit_of_shots(self):
        # The shots' own fits run on worker threads: Ctrl-C, which Python's main thread
        # alone sees, must still end them, with nothing written.
        report = os.path.join(self.work.name, "shots.json")
        interrupted_while(self, lambda: micropinch.fit(
            self.setup, [self.a, (self.b, {"U": 15})], ["P", "shift"], shared=["L"], t0=0,
            starts=20000, jobs=2, report=report))
        self.assertFalse(os.path.exists(report))

    def test_what_it_refuses(self):
        cases = [
            (dict(trace=[self.a, (self.b, {"Q": 1})], free=["P"], shared=["L"]),
             ValueError, "--trace %s:Q=1: Q=1: no parameter is called Q" % self.b),
            (dict(trace=[self.a, self.b], free=["P"]), ValueError, "--trace is given twice"),
            (dict(trace=self.a, free=["P"], shared=["L"]), TypeError, "several traces"),
            (dict(trace=[self.a, self.b], free=["P"], each=True, plot="x.png"), ValueError,
             "--plot draws one fit, or shots fitted together"),
            (dict(trace=[self.a, (self.b, [3])], free=["P"], shared=["L"]), TypeError,
             "the overrides of trace 2"),
        ]
        for arguments, kind, message in cases:
            with self.subTest(arguments=arguments):
                with self.assertRaises(kind) as caught:
                    micropinch.fit(self.setup, **arguments)
                self.assertIn(message, str(caught.exception))

    def read(self, name):
        with open(os.path.join(self.work.name, name), "rb") as f:
            return f.read()


class LocaleTest(CommandLineComparison):
    def test_texts_and_files_keep_the_point_under_a_decimal_comma(self):
        # A fit (its summary, warnings, report, setup and picture), a run (its record and
        # table), a scan (its stop reasons) and refusals: the same under de_DE as under "C".
        setup = micropinch.load_setup(FIT_SETUP)

        def everything(tag):
            files = {name: self.in_work(tag + name)
                     for name in ("fitted.pz", "report.json", "fit.png")}
            fit = micropinch.fit(setup, FIT_TRACE, ["L", "shift"], starts=2,
                                 output=files["fitted.pz"], report=files["report.json"],
                                 plot=files["fit.png"])
            refusals = []
            for call in (lambda: micropinch.run(setup, L=0, Rs=1.5),
                         lambda: micropinch.fit(setup, FIT_TRACE, {"L": (200.5, 300)})):
                try:
                    call()
                except ValueError as error:
                    refusals.append(str(error))
            run = micropinch.run(setup, t0=0.25)
            # L = -0.5 cannot run: the reasons are in the stop column.
            scan = micropinch.scan(setup, vary={"P": [1.5, 2.5], "L": [-0.5, 120.5]}, jobs=2)
            contents = {}
            for name, path in files.items():
                with open(path, "rb") as f:
                    contents[name] = f.read()
            return fit, refusals, run, scan, contents

        expected = everything("c-")
        self.assertEqual(len(expected[1]), 2)
        with decimal_comma_locale(self):
            self.assertEqual("%s" % locale.str(1.5), "1,5")
            got = everything("de-")
        fit, refusals, run, scan, contents = got
        self.assertEqual(fit.summary, expected[0].summary)
        self.assertRegex(fit.summary_text, r"L += \d+\.\d+ \+- \d\.\d+ nH")
        self.assertEqual(fit.warnings, expected[0].warnings)
        self.assertEqual(fit.report, expected[0].report)
        self.assertEqual(refusals, expected[1])
        self.assertEqual(run.record, expected[2].record)
        self.assertSameColumns(run.rows, expected[2].rows)
        self.assertEqual(list(scan), list(expected[3]))
        for name in scan:
            self.assertEqual(scan[name].dtype, expected[3][name].dtype, name)
            self.assertEqual(scan[name].tobytes(), expected[3][name].tobytes(), name)
        self.assertEqual(contents, expected[4])
        for text in [*fit.summary, *fit.warnings, *refusals, *scan["stop"]]:
            self.assertNotRegex(text, r"\d,\d", text)

    def in_work(self, name):
        return os.path.join(self.work.name, name)


class CsvColumnsTest(unittest.TestCase):
    """How the tables of the program are read into columns."""

    def test_numbers_texts_and_empty_fields(self):
        columns = micropinch._core._csv_columns(
            'n,mark,stop,x\n'
            '1,+,"cannot run: L = 0 nH, C = 0 uF",\n'
            '2,-,"a ""quoted"" word",0.1\n'
            '3,5e-324,T > 50 keV,-1.7976931348623157e+308\n')
        self.assertEqual(list(columns), ["n", "mark", "stop", "x"])
        self.assertEqual(columns["n"].tolist(), [1.0, 2.0, 3.0])
        self.assertEqual(columns["mark"].tolist(), ["+", "-", "5e-324"])
        self.assertEqual(columns["stop"].tolist(),
                         ["cannot run: L = 0 nH, C = 0 uF", 'a "quoted" word', "T > 50 keV"])
        self.assertTrue(np.isnan(columns["x"][0]))
        self.assertEqual(columns["x"][1:].tolist(), [0.1, -1.7976931348623157e+308])

    def test_a_column_that_turns_out_to_be_text_keeps_its_fields_as_written(self):
        columns = micropinch._core._csv_columns("a\n0.1\n\n1e+300\nnan\nword\n")
        self.assertEqual(columns["a"].tolist(), ["0.1", "", "1e+300", "nan", "word"])

    def test_a_line_of_another_length(self):
        with self.assertRaises(ValueError) as raised:
            micropinch._core._csv_columns("a,b\n1,2\n3\n")
        self.assertEqual(str(raised.exception), "line 3 has 1 fields, the header 2")


class GuideExampleTest(unittest.TestCase):
    """The examples of the guide's Python page (doc/python.md), run as they stand."""

    def test_the_guide_examples_draw_their_pictures(self):
        with open(os.path.join(SOURCE, "doc", "python.md")) as f:
            guide = f.read()
        examples = re.findall(r"```python\n(.*?)```", guide, re.S)
        self.assertTrue(any("micropinch.run(" in code for code in examples))
        self.assertTrue(any("micropinch.fit(" in code for code in examples))
        for code in examples:
            with self.subTest(code=code.splitlines()[-1]):
                self.run_example(code)

    def run_example(self, code):
        with tempfile.TemporaryDirectory() as work:
            os.symlink(EXAMPLES, os.path.join(work, "examples"))
            before = os.getcwd()
            os.chdir(work)
            try:
                exec(compile(code, "doc/python.md", "exec"), {})
            finally:
                os.chdir(before)
            pictures = [f for f in os.listdir(work) if f.endswith(".png")]
            self.assertEqual(len(pictures), 1)
            with open(os.path.join(work, pictures[0]), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
