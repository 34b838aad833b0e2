"""micropinch from Python: read a setup, run it, scan a grid of setups, fit it to a trace.

    import micropinch
    setup = micropinch.load_setup("examples/deuterium-focus/setup41.pz")
    run = micropinch.run(setup, U=25)           # as micropinch --batch ... --set U=25 --csv
    run.rows["radius_cm"], run.stop, run.summary
    scan = micropinch.scan(setup, vary={"P": "0.5:20:40:log"})   # as micropinch scan
    fit = micropinch.fit(setup, "trace.csv", ["L", "P", "shift"])  # as micropinch fit
    fit.values["L"], fit.uncertainties["L"], fit.rms, fit.fitted_setup.save("fitted.pz")

Parameters go by the menu's names in the menu's units, as --set takes them. A run is the
batch run of the command line, bit for bit; a scan and a fit run on all cores with the
interpreter's lock released, and give the command's results bit for bit too.
"""

import json
import os

from ._core import Setup, __version__, load_setup
from . import _core

__all__ = ["Setup", "Run", "Fit", "load_setup", "run", "scan", "fit", "__version__"]


class Run:
    """One run of a setup, what ``micropinch --batch ... --csv FILE`` writes.

    rows        the table as FILE has it: a numpy array per column, the column's name
                with its unit as key ("time_us", "radius_cm", ..., "energy_closure")
    parameters  every menu item, {"name", "unit", "value"}, as FILE.json has them
    derived     the derived values of the program page, as FILE.json has them
    stop_code   1 "CUR < 0", 2 "R < 1e-5 cm", 3 "T > 50 keV", 4 ended, 5 an undefined
                state, 6 more rows than the plot store holds
    stop        the stop's words
    summary     the run summary of both temperature windows, as FILE.json has it
    record      the whole of FILE.json as a dict (its "csv" is None: no file was
                written; "energy" holds the run's energy accounts)
    plots       the samples of the result pictures, a numpy array per series ("time" in
                us, "Radius" in cm, "Te" in eV, "Ne", "Ni", "Cur", the powers of the neck
                "Qcoul" ... "Qrad" in W, "nedtInterval", "Ca", "beta", "tau")
    """

    def __init__(self, rows, record, plots):
        self.rows = rows
        self.record = record
        self.parameters = record["parameters"]
        self.derived = record["derived"]
        self.stop_code = record["stop"]["code"]
        self.stop = record["stop"]["reason"]
        self.summary = record["summary"]
        self.plots = plots

    def __repr__(self):
        return "<micropinch.Run of %d rows, stop %d %r>" % (
            self.record["rows"], self.stop_code, self.stop)


def run(setup, **overrides):
    """Runs the setup with the overrides (menu names, menu units, as --set) applied.

    ValueError, with the command line's words, for a setting that cannot be applied or a
    set the model cannot run.
    """
    rows, record_text, plots = _core._run(setup, overrides)
    record = json.loads(record_text)
    record["csv"] = None
    return Run(rows, record, plots)


def scan(setup, vary, jobs=None, **overrides):
    """Runs every setup of a grid, as ``micropinch scan`` does; returns its columns.

    vary maps one to three menu names to their values: a sequence of numbers, or the text
    the command's --vary takes ("0.5:20:40:log", "0,0.01,0.02"); the first varies
    slowest. jobs is the number of threads (default every usable core). The result maps
    each column of the scan's CSV to a numpy array ("index", "P_torr", ..., "stop" as
    str, an empty field as NaN).
    """
    return _core._scan(setup, dict(vary), jobs, overrides)


class Fit:
    """A fit of a setup to a current trace, what ``micropinch fit`` gives.

    report         the JSON report of ``--report FILE`` as a dict, key for key and value
                   for value (its trace "file" is None for a trace given as arrays)
    values         {name: fitted value} of the free parameters, in the menu's unit
                   ("shift" in us)
    uncertainties  {name: 1-sigma uncertainty}, NaN where the points do not determine it
    rms            the RMS of measured minus fitted current in the window, A
    reached        the fit reaches the trace (runnable, nothing after the model's end,
                   the RMS at most 5 % of the measured peak)
    fitted_setup   the setup with the fitted values stored, a Setup: its save(path)
                   writes what ``--output`` writes; its settings are the given setup's
                   followed by the fitted values as NAME=VALUE
    summary        the summary the command prints
    warnings       the lines the command prints to standard error after it, each a way
                   the fit falls short (the trace not reached, a value on its bound, ...)
    times          the trace's times in the window, s
    currents       the measured current at those times, A
    model_current  the fitted model's current at those times, A (NaN where the model
                   gives none)
    residuals      currents minus model_current, A
    """

    def __init__(self, report, summary, warnings, fitted_setup, times, currents,
                 model_current, residuals):
        self.report = report
        self.summary = summary
        self.warnings = warnings
        self.fitted_setup = fitted_setup
        self.values = {p["name"]: p["value"] for p in report["free"]}
        self.uncertainties = {
            p["name"]: float("nan") if p["uncertainty"] is None else p["uncertainty"]
            for p in report["free"]}
        self.rms = report["rms_A"]
        self.reached = report["reached"]
        self.times = times
        self.currents = currents
        self.model_current = model_current
        self.residuals = residuals

    def __repr__(self):
        values = ", ".join("%s=%.6g" % item for item in self.values.items())
        return "<micropinch.Fit %s, RMS %.6g A>" % (values, self.rms)


_file_error_kinds = {}


def _file_error(number, line, filename):
    """The error of a file that could not be read, as Python's own file functions raise
    it: the OSError subclass of the error number (FileNotFoundError, IsADirectoryError,
    PermissionError, ...) with errno, strerror and filename; its text is the command
    line's line ("cannot read the trace d: Is a directory")."""
    base = type(OSError(number, os.strerror(number)))
    kind = _file_error_kinds.get(base)
    if kind is None:
        kind = type(base.__name__, (base,), {
            "__str__": lambda self: self.line, "__module__": __name__,
            "__doc__": base.__doc__})
        _file_error_kinds[base] = kind
    error = kind(number, os.strerror(number), filename)
    error.line = line
    return error


def _bounds_text(bounds):
    if isinstance(bounds, str):
        return bounds
    low, high = bounds
    return "%s:%s" % (_core._value_text(low), _core._value_text(high))


def _window_text(window):
    if isinstance(window, str):
        return window
    start, end = window
    return "%s:%s" % ("" if start is None else _core._value_text(start),
                      "" if end is None else _core._value_text(end))


def fit(setup, trace, free, *, trace_units=None, window=None, shift=None, starts=None,
        jobs=None, output=None, report=None, plot=None, **overrides):
    """Fits free parameters of the setup to a measured current trace, as ``micropinch fit``.

    setup        a Setup (load_setup) or the path of a setup file
    trace        the path of a trace file, read as --trace reads it; or a pair of arrays
                 (times, currents), which then need trace_units
    free         the free parameters: a list of the texts --free takes ("L", "P=1:5",
                 "shift"), or a dict {name: (lower, upper)}, a bound of None taking the
                 default bounds
    trace_units  "TIME,CURRENT" as --trace-units ("us,kA"): s, ms, us, ns; A, mA, kA, MA
    window       "FROM:TO" in us as --window, or a pair (FROM, TO), None for an open end
    shift        the start of the shift in us (--shift)
    starts       the starting points (--starts, default 16)
    jobs         threads (--jobs, default every usable core); the result is the same
    output, report, plot   files written as --output, --report and --plot write them
    overrides    menu names and values, as --set NAME=VALUE, applied to the setup

    Returns a Fit. ValueError, with the command line's words, for an option, a setting,
    a trace line (file and line; for arrays "the trace arrays:N", N the point from 1), a
    bound it refuses, or an output that would be an input or another output;
    FileNotFoundError, IsADirectoryError, PermissionError (OSError with errno and
    filename) for a setup or trace that cannot be read; OSError when a file to write
    fails, and then none of output, report and plot is written: they are written all or
    none. The fit runs on jobs threads with the interpreter's lock released; Ctrl-C ends
    it with KeyboardInterrupt and writes nothing, unless it comes once the files are
    taking their names: then they are all written and the call returns.
    """
    if not isinstance(setup, Setup):
        setup = load_setup(os.fspath(setup))
    if isinstance(free, str):
        raise TypeError("free takes a list of --free texts or a dict, not a str")
    if isinstance(free, dict):
        texts = [name if bounds is None else "%s=%s" % (name, _bounds_text(bounds))
                 for name, bounds in free.items()]
    else:
        texts = list(free)
    arguments = []
    times = currents = None
    if isinstance(trace, (str, os.PathLike)):
        arguments += ["--trace", os.fspath(trace)]
        if trace_units is not None:
            arguments += ["--trace-units", trace_units]
    else:
        times, currents = trace
    for text in texts:
        arguments += ["--free", text]
    options = [("--window", None if window is None else _window_text(window)),
               ("--shift", shift), ("--starts", starts), ("--jobs", jobs),
               ("--output", output), ("--report", report), ("--plot", plot)]
    for option, value in options:
        if value is None:
            continue
        if isinstance(value, os.PathLike):
            value = os.fspath(value)
        arguments += [option, _core._value_text(value)]
    result = _core._fit(setup, arguments, times, currents, trace_units, overrides)
    report_text, summary, warnings, fitted, times_s, measured, model, residuals = result
    return Fit(json.loads(report_text), summary, warnings, fitted, times_s, measured,
               model, residuals)
