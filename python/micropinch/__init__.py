"""micropinch from Python: read a setup, run it, scan a grid of setups, fit it to a trace.

    import micropinch
    setup = micropinch.load_setup("examples/deuterium-focus/setup41.pz")
    run = micropinch.run(setup, U=25)           # as micropinch --batch ... --set U=25 --csv
    run.rows["radius_cm"], run.stop, run.parameters["U"], run.units["U"]
    scan = micropinch.scan(setup, vary={"P": "0.5:20:40:log", "U": [20, 25]})
    scan.grid("peak_current_A")                 # shaped (40, 2), as scan.axes give it
    fit = micropinch.fit(setup, "trace.csv", ["L", "P", "shift"])  # as micropinch fit
    fit.values["L"], fit.uncertainties["L"], fit.rms, fit.fitted_setup.save("fitted.pz")

Parameters go by the menu's names in the menu's units, as --set takes them, and so does
R0, the bank's resistance outside the column in mOhm, which no setup file holds. A run is the
batch run of the command line, bit for bit; a scan and a fit run on all cores with the
interpreter's lock released, and give the command's results bit for bit too.
"""

import functools
import json
import math
import numbers
import os

from ._core import Setup, __version__, load_setup
from . import _core

__all__ = ["Setup", "Run", "Scan", "Fit", "load_setup", "run", "scan", "fit", "__version__"]

# The run table's columns, the CSV's header, and the plot series (name, plot's own name).
_RUN_COLUMNS = tuple(_core._run_columns())
_PLOT_SERIES = tuple(_core._plot_series())
_PLOT_NAMES = {plot: name for name, plot in _PLOT_SERIES if plot != name}


def _pandas(what):
    """pandas, imported when it is first asked for: it is no dependency of micropinch."""
    try:
        import pandas
    except ImportError as error:
        raise ImportError("%s needs pandas, which is not installed (Debian: apt-get install "
                          "python3-pandas)" % what) from error
    return pandas


class _Series(dict):
    """The plot samples by the CSV's names, which it iterates; the plot's own names of
    scripts written before ("Radius", "Cur", ...) find the same arrays."""

    def __missing__(self, key):
        try:
            name = _PLOT_NAMES[key]
        except (KeyError, TypeError):
            raise KeyError(key) from None
        return self[name]

    def __contains__(self, key):
        return dict.__contains__(self, key) or (isinstance(key, str) and key in _PLOT_NAMES)

    def get(self, key, default=None):
        return self[key] if key in self else default


class _Lines(list):
    """Lines of a text, without their line ends; str() gives the text as printed."""

    def __init__(self, text):
        super().__init__(text.splitlines())
        self._text = text

    def __str__(self):
        return self._text


class Run:
    """One run of a setup, what ``micropinch --batch ... --csv FILE`` writes.

    rows        the table as FILE has it: a numpy float64 array per column, keyed by the
                column's name with its unit, in FILE's order ("time_us", "radius_cm",
                "Te_eV", ..., "energy_closure", then "trapping_1" and "trapping_2"):
                the doubles whose shortest decimals FILE holds
    plots       the samples of the result pictures, a numpy array per series, by the
                CSV's names where the series is the CSV's column ("time_us", "radius_cm",
                "Te_eV", "Ne_per_cm3", "Ni_per_cm", "current_A",
                "netau_interval_s_per_cm3", "C_over_A", "beta", "optical_depth") and the
                powers of the whole neck in W ("Qcoul_W", "Qan_W", "Qmag_W", "Qouf_W",
                "Qrad_W"); the plot's own names ("time", "Radius", "Te", "Ne", "Ni",
                "Cur", "Qcoul", "Qan", "Qmag", "Qoutf", "Qrad", "nedtInterval", "Ca",
                "tau") find the same arrays
    parameters  {name: value} of every menu item in menu order, in the menu's unit, as
                FILE.json has them (t0 in us; im, mb1, mb2 and Out as int)
    units       {name: unit} of the same items ("" for none)
    derived     the derived values of the program page, as FILE.json has them
    stop_code   1 "CUR < 0", 2 "R < 1e-5 cm", 3 "T > 50 keV", 4 ended, 5 an undefined
                state, 6 more rows than the plot store holds
    stop        the stop's words
    summary     the run summary of both temperature windows, as FILE.json has it
    record      the whole of FILE.json as a dict (its "csv" is None: no file was
                written; "parameters" the list of {name, unit, value}; "energy" the run's
                energy accounts; "t0_s" the t0 held in seconds, exactly)

    to_pandas() gives the rows as a pandas DataFrame (pandas is not needed otherwise).
    """

    def __init__(self, table, plots, stop_code, stop, record):
        self.rows = dict(zip(_RUN_COLUMNS, table))
        self.plots = _Series(zip((name for name, _ in _PLOT_SERIES), plots))
        self.stop_code = stop_code
        self.stop = stop
        self._record = record

    @functools.cached_property
    def record(self):
        record = json.loads(self._record.json())
        record["csv"] = None
        return record

    @functools.cached_property
    def parameters(self):
        return {p["name"]: p["value"] for p in self.record["parameters"]}

    @functools.cached_property
    def units(self):
        return {p["name"]: p["unit"] for p in self.record["parameters"]}

    @property
    def derived(self):
        return self.record["derived"]

    @property
    def summary(self):
        return self.record["summary"]

    def to_pandas(self):
        """The rows as a pandas DataFrame, a column for each of the CSV's."""
        return _pandas("Run.to_pandas()").DataFrame(self.rows)

    def __repr__(self):
        return "<micropinch.Run of %d rows, stop %d %r>" % (
            len(self.rows[_RUN_COLUMNS[0]]), self.stop_code, self.stop)


def run(setup, **overrides):
    """Runs the setup with the overrides (menu names, menu units, as --set) applied.

    Returns a Run. ValueError, with the command line's words, for a setting that cannot
    be applied or a set the model cannot run.
    """
    return Run(*_core._run(setup, overrides))


class Scan(dict):
    """The results of a scan, what ``micropinch scan`` writes: a dict of numpy arrays by
    the scan CSV's column names, a setup an element, in grid order (the first varied name
    slowest):

    "index"                int64, the setup's place in the grid, from 0
    "P_torr", ...          float64, each varied parameter's value in its menu unit
    "stop_code"            int64: 1 "CUR < 0", 2 "R < 1e-5 cm", 3 "T > 50 keV", 5 an
                           undefined state, 6 more rows than the plot store holds, 0 a
                           setup the model cannot run
    "stop"                 str, the stop's words ("cannot run: " and the reasons)
    "rows"                 int64, the table rows of the run (0 for a setup that cannot run)
    "final_time_us", "peak_current_A", "min_radius_cm", "min_radius_time_us",
    "max_Te_eV", "max_Ne_per_cm3", "max_Ni_per_cm"   float64 (NaN for a setup that
                           cannot run)
    "trapped"              int64, 1 when the lines were trapped after some step, else 0
    "Qrad_T1_J", "netau_T1_s_per_cm3", "Qrad_T2_J", "netau_T2_s_per_cm3"   the run
                           summary, float64

    axes         {menu name: numpy array of its values}, the varied names in the order
                 given
    shape        the grid's shape, the number of values of each axis in that order
    grid(name)   the column shaped like the grid, (n1, n2, ...) in the order of the axes:
                 grid("peak_current_A")[i, j] is the setup of axes' i-th and j-th values
    figure(path, value)  the figure of one column, as scan --plot draws it
    to_pandas()  the columns as a pandas DataFrame (pandas is not needed otherwise)
    """

    def __init__(self, columns, axes, figure=None):
        super().__init__(columns)
        self._figure = figure
        self.axes = dict(axes)
        self.shape = tuple(len(values) for values in self.axes.values())

    def grid(self, name):
        """The column `name` as an array shaped like the grid (a view of the column)."""
        return self[name].reshape(self.shape)

    def figure(self, path, value="peak_current_A", name="the scan"):
        """Draws the figure of the column `value` into path, as ``micropinch scan --plot``
        draws it: a line over one varied parameter, a map with a colour bar over two, a
        map for each value of a third; log axes where the values were a log range; `name`
        stands in the title where the command names its file. The kind is the path's
        extension: .png, .svg or .pdf. ValueError for another path or a column the figure
        cannot show; OSError when the file cannot be written."""
        self._figure.write(path, value, name, list(self.items()))

    def to_pandas(self):
        """The columns as a pandas DataFrame, a row for each setup."""
        return _pandas("Scan.to_pandas()").DataFrame(dict(self))

    def __repr__(self):
        return "<micropinch.Scan of %s setups over %s>" % (
            " x ".join(map(str, self.shape)), ", ".join(self.axes))


def scan(setup, vary, jobs=None, **overrides):
    """Runs every setup of a grid, as ``micropinch scan`` does; returns a Scan.

    vary maps one to three menu names to their values: a sequence of numbers, or the text
    the command's --vary takes ("0.5:20:40:log", "0,0.01,0.02"); the first varies
    slowest. jobs is the number of threads (default SLURM_CPUS_PER_TASK inside a Slurm
    job, else every usable core), a whole number from 1 to 1024: TypeError for another
    type, ValueError for another number or a SLURM_CPUS_PER_TASK that is none. The Scan
    maps each column of the scan's CSV to a numpy array, and gives them shaped like the
    grid (Scan.grid).

    The results come back whole, so a grid whose results would take more than the memory
    available now (MemAvailable of /proc/meminfo; reckoned at 8 bytes a number column and
    216 bytes for the stop column, for each setup) is refused before it runs, with
    MemoryError and the estimate; the command ``micropinch scan`` writes its lines to a
    file as they come and has no such limit.
    """
    return Scan(*_core._scan(setup, dict(vary), jobs, overrides))


class Fit:
    """A fit of a setup to a current trace, what ``micropinch fit`` gives.

    report         the JSON report of ``--report FILE`` as a dict, key for key and value
                   for value (its trace "file" is None for a trace given as arrays)
    values         {name: fitted value} of the free parameters, in the menu's unit
                   ("shift" in us)
    uncertainties  {name: 1-sigma uncertainty}, in the same units, NaN where the points
                   do not determine it
    correlation    {name: {name: correlation}} of the free parameters, from -1 to 1, NaN
                   where not determined (the report's "correlation" matrix, labelled)
    rms            the RMS of measured minus fitted current in the window, A
    reached        the fit reaches the trace (runnable, nothing after the model's end,
                   the RMS at most 5 % of the measured peak)
    fitted_setup   the setup with the fitted values stored, a Setup: its save(path)
                   writes what ``--output`` writes; its settings are the given setup's
                   followed by the fitted values as NAME=VALUE
    summary        the lines of the summary the command prints, a list (str(summary)
                   is the text as printed, which summary_text holds too)
    warnings       the lines the command prints to standard error after it, a list, each
                   a way the fit falls short (the trace not reached, a value on its
                   bound, ...)
    times_us       the trace's times in the window, us (the unit of window, shift and the
                   CSV files)
    times          the same times in s
    currents       the measured current at those times as the fit compared it, A: gain x
                   measured - offset when the gain or the offset is fitted or set (of a
                   record in volts, once calibrated and its baseline taken off; of dI/dt,
                   the current integrated)
    model_current  the fitted model's current at those times, A (NaN where the model
                   gives none)
    residuals      currents minus model_current, A
    derived        what the fit says about the plasma: {name: (value, low68, high68, low95,
                   high95, unit)} of the scan's quantity columns ("min_radius_cm",
                   "max_Te_eV", "Qrad_T1_J", ...) and the energy terms at the stop
                   ("capacitor_energy_J", ..., "resistive_loss_J", as the run record
                   names them): the fitted run's value and the 68 % and
                   95 % intervals of the draws from the fit's uncertainty (NaN without
                   draws); the report's "derived", whose "numerical" is there too; empty
                   for a short-circuit shot
    draws          the draws that ran and stopped as the fitted run did, the ones the
                   intervals come from, as numpy arrays of equal length: {name: array} of
                   every derived quantity and of every free parameter's drawn value
                   ("L", "shift", ...)
    draw_counts    the report's "derived_draws": draws, used, refused, outside_bounds,
                   other_stop {reason: count}, seed, stop, marginals
    """

    def __init__(self, report, summary, warnings, fitted_setup, times, currents,
                 model_current, residuals, figure=None, draws=None):
        self._figure = figure
        self.report = report
        self.summary = _Lines(summary)
        self.summary_text = summary
        self.warnings = list(warnings)
        self.fitted_setup = fitted_setup
        self.values = {p["name"]: p["value"] for p in report["free"]}
        self.uncertainties = {
            p["name"]: float("nan") if p["uncertainty"] is None else p["uncertainty"]
            for p in report["free"]}
        names = [p["name"] for p in report["free"]]
        self.correlation = {
            a: {b: float("nan") if c is None else c for b, c in zip(names, row)}
            for a, row in zip(names, report["correlation"])}
        self.rms = report["rms_A"]
        self.reached = report["reached"]
        self.times = times
        self.times_us = times * 1e6
        self.currents = currents
        self.model_current = model_current
        self.residuals = residuals
        nan = float("nan")
        self.derived = {
            q["name"]: tuple(nan if q[key] is None else q[key]
                             for key in ("value", "low68", "high68", "low95", "high95"))
            + (q["unit"],)
            for q in report.get("derived", [])}
        self.draws = dict(draws or {})
        self.draw_counts = report.get("derived_draws")

    def figure(self, path):
        """Draws the fit's figure into path, as ``micropinch fit --plot`` draws it: the
        whole record with the window shaded, the model's current, the dip and the model's
        stop, the residuals in kA below, the fitted values with their 1-sigma uncertainties;
        for a record of dI/dt (trace_kind="didt") a panel of the measured and the model's
        dI/dt between them.
        The kind is the name's extension: .png, .svg or .pdf (ValueError for another);
        OSError (FileNotFoundError, PermissionError, ...) when it cannot be written."""
        self._figure.write(path)

    def derived_figure(self, path, x, y):
        """Draws the draws of two derived quantities against each other into path, as
        ``micropinch fit --plot-derived X,Y`` draws it: every draw that stopped as the
        fitted run as a dot, the fitted run as a cross, the 68 % intervals dashed. x and y
        are the quantities' names (keys of derived); ValueError for another name, for a
        fit without draws or for a file kind it does not draw; OSError when it cannot be
        written."""
        self._figure.write_derived(path, x, y)

    def __repr__(self):
        values = ", ".join("%s=%.6g" % item for item in self.values.items())
        return "<micropinch.Fit %s, RMS %.6g A>" % (values, self.rms)


_file_error_kinds = {}


def _file_error(number, line, filename):
    """The error of a file that could not be used, as Python's own file functions raise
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


def _str_option(name, value, what):
    """A text option as it is: TypeError for another type."""
    if not isinstance(value, str):
        raise TypeError("%s takes a str (%s), not %s" % (name, what, type(value).__name__))
    return value


def _pair_text(name, value, item, separator, what):
    """A str as it is, or a pair as its two parts' texts (item(part)) with the separator
    between them: TypeError for another type."""
    if isinstance(value, str):
        return value
    try:
        first, second = value
    except (TypeError, ValueError):
        raise TypeError("%s takes %s, not %s" % (name, what, type(value).__name__)) from None
    return item(first) + separator + item(second)


def _column_text(part):
    if isinstance(part, str):
        return part
    if isinstance(part, bool) or not hasattr(type(part), "__index__"):
        raise TypeError('columns takes "T,I" or a pair of column numbers (from 1) or names, '
                        "not a pair holding %s" % type(part).__name__)
    return str(part.__index__())


def _record_arguments(trace_kind, calibration, baseline, sort, gain, offset):
    """The command line's options of the record: --trace-kind, --calibration, --baseline,
    --sort, and the comparison's --set gain= and --set offset=."""
    arguments = []
    if trace_kind is not None:
        arguments += ["--trace-kind", _str_option("trace_kind", trace_kind, '"current" or "didt"')]
    if calibration is not None:
        arguments += ["--calibration",
                      _str_option("calibration", calibration, 'a number and its unit, "25mV/kA"')]
    if baseline is not None:
        arguments += ["--baseline", _pair_text(
            "baseline", baseline,
            lambda v: "" if v is None else _number_text("baseline", v, "us"), ":",
            '"FROM:TO", a pair (FROM, TO) in us or "auto"')]
    if not isinstance(sort, bool):
        raise TypeError("sort takes True or False, not %s" % type(sort).__name__)
    if sort:
        arguments.append("--sort")
    for name, value, unit in (("gain", gain, "a pure number"), ("offset", offset, "A")):
        if value is not None:
            arguments += ["--set", "%s=%s" % (name, _number_text(name, value, unit))]
    return arguments


def _reading_arguments(columns, decimal):
    """The options of a trace file's reading: --columns, --decimal-comma, --decimal-point."""
    arguments = []
    if columns is not None:
        arguments += ["--columns", _pair_text(
            "columns", columns, _column_text, ",",
            '"T,I" or a pair of column numbers (from 1) or names')]
    if decimal is not None:
        _str_option("decimal", decimal, '"comma" or "point"')
        if decimal not in ("comma", "point"):
            raise ValueError('decimal takes "comma" (--decimal-comma) or "point" '
                             "(--decimal-point), not %r" % decimal)
        arguments.append("--decimal-" + decimal)
    return arguments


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


def _shot_list(trace):
    """The shots of a list of traces, each a path or a pair (path, overrides); None when
    trace is not such a list (a path, or a pair of arrays)."""
    if not isinstance(trace, (list, tuple)) or not trace:
        return None
    shots = []
    for item in trace:
        if isinstance(item, (str, os.PathLike)):
            shots.append((item, {}))
        elif (isinstance(item, tuple) and len(item) == 2
              and isinstance(item[0], (str, os.PathLike))
              and isinstance(item[1], (dict, list, tuple))):
            shots.append(item)
        else:
            return None
    return shots


def _shot_trace_text(index, path, overrides):
    """The --trace argument of a shot: FILE, or FILE:NAME=VALUE,... with its overrides
    (a dict {name: value} or a list of "NAME=VALUE" texts)."""
    text = _core._path_text(path, "trace %d" % index)
    if isinstance(overrides, dict):
        items = ["%s=%s" % (name, _core._value_text(value)) for name, value in overrides.items()]
    else:
        items = list(overrides)
        for item in items:
            if not isinstance(item, str):
                raise TypeError("the overrides of trace %d take NAME=VALUE texts or a dict, "
                                "not %s" % (index, type(item).__name__))
    if items:
        return text + ":" + ",".join(items)
    # A path with a ':' ends in one, so that it is never split.
    return text + ":" if ":" in text else text


class Shots:
    """Several shots fitted together (``micropinch fit --shared``) or each alone
    (``--each``).

    report         the JSON report of ``--report FILE`` as a dict (None with each=True)
    shots          for each shot, in the order given, a dict: "values" and
                   "uncertainties" {name: value} of its free parameters (the shared ones
                   with their joint values), "rms" (A) and "reached"
    values         [shot["values"] for each shot]
    uncertainties  [shot["uncertainties"] for each shot]
    shared         {name: value} of the shared parameters ({} with each=True)
    shared_uncertainties  {name: 1-sigma uncertainty} of the shared parameters
    summary        the lines of the summary the command prints (summary_text the text)
    warnings       the lines the command prints to standard error, "FILE: line"
    table          the CSV table of the shots (what --table writes), as text
    """

    def __init__(self, report, summary, warnings, table, shots):
        self.report = json.loads(report) if report else None
        self.summary = _Lines(summary)
        self.summary_text = summary
        self.warnings = list(warnings)
        self.table = table
        self.shots = [{"values": dict(v), "uncertainties": dict(u), "rms": rms, "reached": reached}
                      for v, u, rms, reached in shots]
        self.values = [s["values"] for s in self.shots]
        self.uncertainties = [s["uncertainties"] for s in self.shots]
        shared = self.report["shared"] if self.report else []
        self.shared = {p["name"]: p["value"] for p in shared}
        self.shared_uncertainties = {
            p["name"]: math.nan if p["uncertainty"] is None else p["uncertainty"] for p in shared}

    def __repr__(self):
        return "<micropinch.Shots of %d shots, shared %r>" % (len(self.shots), self.shared)


def fit(setup, trace, free, *, trace_units=None, window=None, shift=None, starts=None,
        jobs=None, output=None, report=None, plot=None, short_circuit=False, pinch=None,
        sigma=None, profile=False, trace_kind=None, calibration=None, baseline=None,
        columns=None, decimal=None, sort=False, gain=None, offset=None, draws=None, seed=None,
        shared=None, each=False, table=None, **overrides):
    """Fits free parameters of the setup to a measured current trace, as ``micropinch fit``.

    setup        a Setup (load_setup) or the path of a setup file (a str or an
                 os.PathLike, as every path here)
    trace        the path of a trace file, read as --trace reads it; or a pair of arrays
                 (times, currents), which then need trace_units
    free         the free parameters: a list of the texts --free takes ("L", "P=1:5",
                 "shift"), or a dict {name: (lower, upper)}, a bound of None taking the
                 default bounds
    trace_units  "TIME,CURRENT" as --trace-units ("us,kA"): s, ms, us, ns; A, mA, kA, MA,
                 or V, mV for a scope's record (which then needs calibration)
    window       "FROM:TO" in us as --window, or a pair (FROM, TO), None for an open end
    shift        the start of the shift in us (--shift); without "shift" among the free,
                 the fixed shift
    starts       the least-squares descents (--starts; default until two reach the best
                 minimum, at most 12)
    jobs         threads (--jobs, default SLURM_CPUS_PER_TASK inside a Slurm job, else
                 every usable core); the result is the same
    output, report, plot   files written as --output, --report and --plot write them
    short_circuit  a short-circuit shot (--short-circuit): the bank's damped sine of C, U,
                 L and R0 instead of model runs, e.g. free=["L", "R0"]
    pinch        "auto" or a time in us (--pinch): the pinch's time as one more residual,
                 the fitted run's least radius against the measured dip or the time given
    sigma        the known noise of one point in A (--sigma); the report then gives the
                 reduced chi-square
    profile      profile-likelihood intervals for every free parameter (--profile)
    draws        parameter sets drawn from the fit's uncertainty for what it says about the
                 plasma (--draws; default 2000, 0 none): Fit.derived and Fit.draws
    seed         the draws' seed (--seed; default 1): the same seed, the same draws
    overrides    menu names and values, as --set NAME=VALUE, applied to the setup; also
                 R0, the bank's resistance in mOhm, which no setup file holds

    The record as it comes off a scope, as the command takes it (doc/fitting.md, "Fitting
    a shot as it comes off the scope"):
    trace_kind   "current" (the default) or "didt" (--trace-kind): a record of dI/dt in
                 volts, its baseline taken off and integrated to the current that is fitted
    calibration  the text of --calibration, a number and its unit: "25mV/kA", "40kA/V";
                 for dI/dt V per A/s, "5e-12Vs/A", "5pH"
    baseline     "FROM:TO" in us (--baseline), a pair (FROM, TO) with None for an open
                 end, or "auto"
    columns      the time's and the current's column (--columns): "T,I" or a pair, each a
                 number from 1 or a name of the header ("time", "ch2")
    decimal      "comma" (--decimal-comma) or "point" (--decimal-point); None: as the
                 lines say
    sort         True: the points sorted by time, those at an equal time averaged (--sort)
    gain, offset the comparison's gain (a number above 0) and offset (A) fixed, as --set
                 gain=G and --set offset=A; the model is compared with gain x measured -
                 offset (free=["gain"] fits the gain, from this value)
    A trace given as arrays is a record too: calibration, trace_kind, baseline and sort
    apply to it as to a file of the same points (the arrays in volts with trace_units
    "us,V"); columns and decimal are a file's, and with arrays they are refused
    (ValueError naming them).

    Several shots: trace a list of paths or of pairs (path, overrides), the overrides a
    dict {name: value} or a list of "NAME=VALUE" texts, each applied to that shot's setup
    after the others (--trace FILE:NAME=VALUE,...); with
    shared       the names (or "NAME=LO:HI" texts) of the free parameters common to every
                 shot (--shared): they are free without free naming them; every other free
                 parameter is each shot's own
    each         True: each shot fitted alone, one after another (--each)
    table        the CSV table of the shots, written as --table writes it
    and then returns Shots (output is refused, and report and plot with each).

    Returns a Fit. TypeError, naming the argument, for an argument of a type it does not
    take (a path as bytes, trace_units, trace_kind, calibration or decimal not a str,
    starts or jobs not a whole number, sort not a bool, gain or offset neither a number
    nor its text, columns or baseline neither a str nor a pair of what they take);
    ValueError for a NUL in a path, a decimal other than "comma" and "point", columns or
    decimal with a trace given as arrays, and, with the command line's words, for an
    option (a trace_kind other than "current" and "didt", a calibration or baseline it
    cannot read, a gain not above 0, a column the file does not have), a setting, a trace
    line (file and line; for arrays "the trace arrays:N", N the point from 1), a record
    it cannot convert (volts without a calibration), a setup or a bound the model cannot
    run, a window it refuses, or an output that
    would be an input or another output; OSError when a file cannot be read or written, of
    the kind the system says (FileNotFoundError for a missing setup, trace or folder,
    PermissionError, IsADirectoryError, ...), with the command's words; when a file to
    write fails, none of output, report and plot is written: they are written all or none.
    The fit runs on jobs threads with the interpreter's lock released; Ctrl-C ends it with
    KeyboardInterrupt and writes nothing, unless it comes once the files are taking their
    names: then they are all written and the call returns.
    """
    if not isinstance(setup, Setup):
        if not isinstance(setup, (str, os.PathLike)):
            raise TypeError("setup takes a Setup or a path (a str or an os.PathLike), not %s"
                            % type(setup).__name__)
        setup = load_setup(_core._path_text(setup, "setup"))
    if isinstance(free, str):
        raise TypeError("free takes a list of --free texts or a dict, not a str")
    shots = _shot_list(trace)
    if shared is not None or each or table is not None:
        if shots is None:
            raise TypeError("shared, each and table take several traces: a list of paths or "
                            "of pairs (path, overrides)")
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
    record = _record_arguments(trace_kind, calibration, baseline, sort, gain, offset)
    reading = _reading_arguments(columns, decimal)
    if shots is not None:
        pass
    elif isinstance(trace, (str, os.PathLike)):
        path = _core._path_text(trace, "trace")
        # A path with a ':' ends in one, so that it is never split into overrides.
        arguments += ["--trace", path + ":" if ":" in path else path]
        if trace_units is not None:
            arguments += ["--trace-units", trace_units]
        arguments += reading
    else:
        try:
            times, currents = trace
        except (TypeError, ValueError):
            raise TypeError("trace takes a path (a str or an os.PathLike) or a pair of arrays "
                            "(times, currents), not %s" % type(trace).__name__) from None
        given = [name for name, value in (("columns", columns), ("decimal", decimal))
                 if value is not None]
        if given:
            raise ValueError("%s: a trace given as arrays has no file's columns or decimal "
                             "marks; give %s only with a trace file"
                             % (" and ".join(given), " and ".join(given)))
    arguments += record
    for text in texts:
        arguments += ["--free", text]
    if shots is not None:
        if shared is not None:
            if isinstance(shared, str):
                raise TypeError("shared takes a list of names, not a str")
            for name in shared:
                arguments += ["--shared", name]
        if each:
            arguments.append("--each")
        if table is not None:
            arguments += ["--table", _core._path_text(table, "table")]
        for index, (path, shot_overrides) in enumerate(shots, 1):
            arguments += ["--trace", _shot_trace_text(index, path, shot_overrides)]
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
               ("--sigma", sigma, lambda v: _number_text("sigma", v, "A")),
               ("--draws", draws, lambda v: _whole_text("draws", v)),
               ("--seed", seed, lambda v: _whole_text("seed", v))]
    for option, value, text in options:
        if value is not None:
            arguments += [option, text(value)]
    if shots is not None:
        if trace_units is not None:
            arguments += ["--trace-units", trace_units]
        arguments += reading
        if len(shots) > 1 or shared is not None or each or table is not None:
            return Shots(*_core._fit_shots(setup, arguments, overrides))
    (report_text, summary, warnings, fitted, times_s, measured, model,
     residuals, figure, draw_arrays) = _core._fit(setup, arguments, times, currents,
                                                  trace_units, overrides)
    return Fit(json.loads(report_text), summary, warnings, fitted, times_s, measured,
               model, residuals, figure, draw_arrays)
