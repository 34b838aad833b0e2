"""micropinch from Python: read a setup, run it, scan a grid of setups.

    import micropinch
    setup = micropinch.load_setup("examples/deuterium-focus/setup41.pz")
    run = micropinch.run(setup, U=25)           # as micropinch --batch ... --set U=25 --csv
    run.rows["radius_cm"], run.stop, run.summary
    scan = micropinch.scan(setup, vary={"P": "0.5:20:40:log"})   # as micropinch scan

Parameters go by the menu's names in the menu's units, as --set takes them. A run is the
batch run of the command line, bit for bit; a scan runs on all cores with the
interpreter's lock released.
"""

import json

from ._core import Setup, __version__, load_setup
from . import _core

__all__ = ["Setup", "Run", "load_setup", "run", "scan", "__version__"]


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
