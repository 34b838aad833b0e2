"""micropinch from Python: read a setup, run it, scan a grid of setups, fit it to a trace.

    import micropinch
    setup = micropinch.load_setup("examples/deuterium-focus/setup41.pz")
    run = micropinch.run(setup, U=25)           # as micropinch --batch ... --set U=25 --csv
    run.rows["radius_cm"], run.stop, run.summary
    scan = micropinch.scan(setup, vary={"P": "0.5:20:40:log"})   # as micropinch scan
    fit = micropinch.fit(setup, "trace.csv", ["L", "P", "shift"])  # as micropinch fit
    fit.values["L"], fit.uncertainties["L"], fit.rms, fit.fitted_setup.save("fitted.pz")

Parameters go by the menu's names in the menu's units, as --set takes them, and so does
R0, the bank's resistance outside the column in mOhm, which no setup file holds. A run is the
batch run of the command line, bit for bit; a scan and a fit run on all cores with the
interpreter's lock released, and give the command's results bit for bit too.
"""

import json
import numbers
import os

from ._core import Setup, __version__, load_setup
from . import _core

__all__ = ["Setup", "Run", "Fit", "load_setup", "run", "scan", "fit", "__version__"]


class Run:
    """One run of a setup, what ``micropinch --batch ... --csv FILE`` writes.

    rows        the table as FILE has it: a numpy array per column, the column's name
                with its unit as key ("time_us", "radius_cm", ..., "energy_closure",
                then "trapping_1" and "trapping_2", each component's own trapping)
    parameters  every menu item, {"name", "unit", "value"}, as FILE.json has them
    derived     the derived values of the program page, as FILE.json has them
    stop_code   1 "CUR < 0", 2 "R < 1e-5 cm", 3 "T > 50 keV", 4 ended, 5 an undefined
                state, 6 more rows than the plot store holds
    stop        the stop's words
    summary     the run summary of both temperature windows, as FILE.json has it
    record      the whole of FILE.json as a dict (its "csv" is None: no file was
                written; "energy" holds the run's energy accounts, "t0_s" the t0 held
                in seconds, exactly)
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
    slowest. jobs is the number of threads (default every usable core), a whole number
    from 1 to 1024: TypeError for another type, ValueError for another number. The result
    maps each column of the scan's CSV to a numpy array ("index", "P_torr", ..., "stop" as
    str, an empty field as NaN).

    The results come back whole, so a grid whose results would take more than the memory
    available now (MemAvailable of /proc/meminfo; reckoned at 17 bytes a number column and
    216 bytes for the stop column, for each setup) is refused before it runs, with
    MemoryError and the estimate; the command ``micropinch scan`` writes its lines to a
    file as they come and has no such limit.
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


def _whole_text(name, value):
    """The text of a whole-number option (starts, jobs): TypeError for another type."""
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise TypeError("%s takes a whole number, not %s" % (name, type(value).__name__))
    return str(value.__index__())


def _number_text(name, value, unit):
    """The text of a number option as the command line takes it: a number, or its text."""
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s takes a number (%s), not %s" % (name, unit, type(value).__name__))
    return _core._value_text(value)


def _bounds_text(bounds):
    if isinstance(bounds, str):
        return bounds
    low, high = bounds
    return "%s:%s" % (_core._value_text(low), _core._value_text(high))


def _window_text(window):
    if isinstance(window, str):
        return window
    try:
        start, end = window
    except (TypeError, ValueError):
        raise TypeError("window takes \"FROM:TO\" or a pair (FROM, TO) in us, not %s"
                        % type(window).__name__) from None
    return "%s:%s" % ("" if start is None else _number_text("window", start, "us"),
                      "" if end is None else _number_text("window", end, "us"))


def fit(setup, trace, free, *, trace_units=None, window=None, shift=None, starts=None,
        jobs=None, output=None, report=None, plot=None, short_circuit=False, pinch=None,
        sigma=None, profile=False, **overrides):
    """Fits free parameters of the setup to a measured current trace, as ``micropinch fit``.

    setup        a Setup (load_setup) or the path of a setup file (a str or an
                 os.PathLike, as every path here)
    trace        the path of a trace file, read as --trace reads it; or a pair of arrays
                 (times, currents), which then need trace_units
    free         the free parameters: a list of the texts --free takes ("L", "P=1:5",
                 "shift"), or a dict {name: (lower, upper)}, a bound of None taking the
                 default bounds
    trace_units  "TIME,CURRENT" as --trace-units ("us,kA"): s, ms, us, ns; A, mA, kA, MA
    window       "FROM:TO" in us as --window, or a pair (FROM, TO), None for an open end
    shift        the start of the shift in us (--shift); without "shift" among the free,
                 the fixed shift
    starts       the starting points (--starts, default 16)
    jobs         threads (--jobs, default every usable core); the result is the same
    output, report, plot   files written as --output, --report and --plot write them
    short_circuit  a short-circuit shot (--short-circuit): the bank's damped sine of C, U,
                 L and R0 instead of model runs, e.g. free=["L", "R0"]
    pinch        "auto" or a time in us (--pinch): the pinch's time as one more residual,
                 the fitted run's least radius against the measured dip or the time given
    sigma        the known noise of one point in A (--sigma); the report then gives the
                 reduced chi-square
    profile      profile-likelihood intervals for every free parameter (--profile)
    overrides    menu names and values, as --set NAME=VALUE, applied to the setup; also
                 R0, the bank's resistance in mOhm, which no setup file holds

    Returns a Fit. TypeError, naming the argument, for an argument of a type it does not
    take (a path as bytes, trace_units not a str, starts or jobs not a whole number);
    ValueError for a NUL in a path, and, with the command line's words, for an option, a
    setting, a trace line (file and line; for arrays "the trace arrays:N", N the point from
    1), a setup or a bound the model cannot run, or a window it refuses; OSError when a
    setup or a file to write fails. The fit runs on
    jobs threads with the interpreter's lock released; Ctrl-C ends it with
    KeyboardInterrupt and writes nothing.
    """
    if not isinstance(setup, Setup):
        if not isinstance(setup, (str, os.PathLike)):
            raise TypeError("setup takes a Setup or a path (a str or an os.PathLike), not %s"
                            % type(setup).__name__)
        setup = load_setup(_core._path_text(setup, "setup"))
    if isinstance(free, str):
        raise TypeError("free takes a list of --free texts or a dict, not a str")
    if isinstance(free, dict):
        texts = [name if bounds is None else "%s=%s" % (name, _bounds_text(bounds))
                 for name, bounds in free.items()]
    else:
        texts = list(free)
    arguments = []
    times = currents = None
    if trace_units is not None and not isinstance(trace_units, str):
        raise TypeError('trace_units takes a str "TIME,CURRENT" (for example "us,kA"), not %s'
                        % type(trace_units).__name__)
    if isinstance(trace, (str, os.PathLike)):
        arguments += ["--trace", _core._path_text(trace, "trace")]
        if trace_units is not None:
            arguments += ["--trace-units", trace_units]
    else:
        try:
            times, currents = trace
        except (TypeError, ValueError):
            raise TypeError("trace takes a path (a str or an os.PathLike) or a pair of arrays "
                            "(times, currents), not %s" % type(trace).__name__) from None
    for text in texts:
        arguments += ["--free", text]
    if short_circuit:
        arguments.append("--short-circuit")
    if profile:
        arguments.append("--profile")
    options = [("--window", window, _window_text),
               ("--shift", shift, lambda v: _number_text("shift", v, "us")),
               ("--starts", starts, lambda v: _whole_text("starts", v)),
               ("--jobs", jobs, lambda v: _whole_text("jobs", v)),
               ("--output", output, lambda v: _core._path_text(v, "output")),
               ("--report", report, lambda v: _core._path_text(v, "report")),
               ("--plot", plot, lambda v: _core._path_text(v, "plot")),
               ("--pinch", pinch, lambda v: _number_text("pinch", v, "us")),
               ("--sigma", sigma, lambda v: _number_text("sigma", v, "A"))]
    for option, value, text in options:
        if value is not None:
            arguments += [option, text(value)]
    (report_text, summary, warnings, fitted, times_s, measured, model,
     residuals) = _core._fit(setup, arguments, times, currents, trace_units, overrides)
    return Fit(json.loads(report_text), summary, warnings, fitted, times_s, measured,
               model, residuals)
