"""The Python module against the command line: the same runs and scans, bit for bit.

Run by CTest with the built module on PYTHONPATH, MICROPINCH_BINARY naming the built
program and MICROPINCH_SOURCE_DIR the source tree.
"""

import csv
import json
import os
import re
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
EXAMPLE_NAMES = sorted(
    name for name in os.listdir(EXAMPLES)
    if os.path.exists(os.path.join(EXAMPLES, name, "setup41.pz")))


def example(name):
    return os.path.join(EXAMPLES, name, "setup41.pz")


def command(*args, cwd):
    """The program's exit code, standard output and standard error."""
    done = subprocess.run([BINARY, *args], cwd=cwd, capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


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
        started = threading.Event()

        def interrupt():
            started.wait()
            time.sleep(0.2)
            os.kill(os.getpid(), signal.SIGINT)

        sender = threading.Thread(target=interrupt)
        sender.start()
        try:
            with self.assertRaises(KeyboardInterrupt):
                started.set()
                micropinch.scan(setup, vary={"P": "0.5:20:400:log", "U": "5:25:500"}, jobs=2)
        finally:
            sender.join()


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
    def test_the_readme_example_draws_its_picture(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        code = re.search(r"## Python\n.*?```python\n(.*?)```", readme, re.S).group(1)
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
