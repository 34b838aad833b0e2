"""The Python module against the command line: the same runs, scans and fits, bit for bit.

Run by CTest with the built module on PYTHONPATH, MICROPINCH_BINARY naming the built
program and MICROPINCH_SOURCE_DIR the source tree.
"""

import csv
import errno
import json
import linecache
import os
import re
import shutil
import signal
import struct
import subprocess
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

    def assertSameRun(self, run, table, record):
        self.assertSameColumns(run.rows, table)
        self.assertEqual(run.parameters, record["parameters"])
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
        with self.assertRaises(OSError) as raised:
            micropinch.load_setup(missing)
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
                self.assertSameColumns(columns, expected)
        self.assertIn(0.0, list(expected["stop_code"]))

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

    def test_the_scan_lets_other_threads_run_and_ends_at_ctrl_c(self):
        # The scan holds the interpreter's lock only to look for signals: another thread
        # runs meanwhile and sends SIGINT, which ends the scan with KeyboardInterrupt. A
        # scan that held the lock would run its whole grid and return.
        setup = micropinch.load_setup(example("deuterium-focus"))
        interrupted_while(self, lambda: micropinch.scan(
            setup, vary={"P": "0.5:20:400:log", "U": "5:25:500"}, jobs=2))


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

    def assertSameFit(self, fit, report, fitted_bytes, summary, warnings):
        self.assertEqual(fit.report, report)
        self.assertEqual(fit.summary, summary)
        self.assertEqual(fit.warnings, warnings)
        self.assertEqual(fit.values, {p["name"]: p["value"] for p in report["free"]})
        self.assertEqual(fit.rms, report["rms_A"])
        saved = os.path.join(self.work.name, "saved.pz")
        fit.fitted_setup.save(saved)
        self.assertEqual(self.read("saved.pz"), fitted_bytes)
        # The window's points: the residual is the measured minus the model current.
        self.assertEqual(fit.times.shape, (report["trace"]["points_in_window"],))
        self.assertSameBits(fit.residuals, fit.currents - fit.model_current, "residuals")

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
        ]
        for args, (trace, free), keywords, word in cases:
            with self.subTest(args=args):
                code, _, err = command("fit", FIT_SETUP, *args, cwd=self.work.name)
                self.assertEqual(code, 2)
                with self.assertRaises(ValueError) as raised:
                    micropinch.fit(FIT_SETUP, trace, free, **keywords)
                self.assertEqual(err.splitlines()[0], "micropinch: %s" % raised.exception)
                self.assertIn(word, str(raised.exception))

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
                ((times, currents), "us", "--trace-units us")]:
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
        # module's, which one of 300 is allowed.)
        names = [os.path.join(self.work.name, n) for n in ("f.pz", "r.json", "p.png")]
        arguments = dict(starts=1, jobs=1, window=(None, 1.5), output=names[0],
                         report=names[1], plot=names[2])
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
                from_module = "result = _core._fit(" in linecache.getline(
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
        with self.assertRaises(OSError) as raised:
            micropinch.fit(FIT_SETUP, FIT_TRACE, ["L"], starts=2, report=missing)
        self.assertEqual(err.splitlines()[-1], "micropinch: %s" % raised.exception)

    def test_the_fit_lets_other_threads_run_and_ends_at_ctrl_c(self):
        # As the scan: a fit that held the interpreter's lock would run its many starts
        # to the end and write its setup.
        output = os.path.join(self.work.name, "fitted.pz")
        interrupted_while(self, lambda: micropinch.fit(
            FIT_SETUP, FIT_TRACE, ["L", "P", "shift"], starts=20000, jobs=2, output=output))
        self.assertFalse(os.path.exists(output))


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


class ReadmeExampleTest(unittest.TestCase):
    def test_the_readme_examples_draw_their_pictures(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        section = re.search(r"\n## Python\n(.*?)\n## ", readme, re.S).group(1)
        examples = re.findall(r"```python\n(.*?)```", section, re.S)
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
                exec(compile(code, "README.md", "exec"), {})
            finally:
                os.chdir(before)
            pictures = [f for f in os.listdir(work) if f.endswith(".png")]
            self.assertEqual(len(pictures), 1)
            with open(os.path.join(work, pictures[0]), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
