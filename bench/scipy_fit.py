"""The example fit (examples/fit-deuterium-focus: L, P and the shift) by scipy's
least_squares (trust region, 2-point Jacobian) around micropinch.run, from the same start,
beside micropinch.fit on one thread, timed in one process:

    PYTHONPATH=build/python /usr/bin/python3 bench/scipy_fit.py
"""

import os
import time

import numpy as np
from scipy.optimize import least_squares

import micropinch

HERE = os.path.join(os.path.dirname(__file__), "..", "examples", "fit-deuterium-focus")
setup = micropinch.load_setup(os.path.join(HERE, "setup41.pz"))
data = np.loadtxt(os.path.join(HERE, "trace.csv"), delimiter=",", comments="#", skiprows=5)
t_us, measured = data[:, 0], data[:, 1]
runs = 0


def residuals(p):
    """Measured minus model current, the model's current interpolated between its rows."""
    global runs
    runs += 1
    L, P, shift = p
    # A row after every step (im = 1), as the fit takes the current after every step.
    run = micropinch.run(setup, L=L, P=P, im=1)
    t = t_us - shift
    time, current = run.rows["time_us"], run.rows["current_A"]
    model = np.interp(t, time, current, left=np.nan, right=np.nan)
    # Before t0 the bank's undamped quarter sine; before the switch no current; after
    # the run's stop (T > 50 keV here) no model current: a miss by the whole current.
    quarter, peak = run.derived["quarter_period_us"], run.derived["peak_current_A"]
    model = np.where(t < time[0], peak * np.sin(np.pi / 2 * t / quarter), model)
    model = np.where(t < 0, 0.0, model)
    return np.where(np.isnan(model), measured, measured - model)


start = time.perf_counter()
result = least_squares(residuals, [110, 3, 0], bounds=([55, 1.5, -0.451], [220, 6, 0.451]))
scipy_seconds = time.perf_counter() - start
rms = np.sqrt(np.mean(result.fun ** 2))
print("scipy least_squares: L %.6g P %.6g shift %.6g, RMS %.6g A, %d runs, %.3f s"
      % (*result.x, rms, runs, scipy_seconds))
start = time.perf_counter()
fit = micropinch.fit(setup, os.path.join(HERE, "trace.csv"), ["L", "P", "shift"], jobs=1,
                     draws=0)
fit_seconds = time.perf_counter() - start
print("micropinch.fit, 1 job: L %.6g P %.6g shift %.6g, RMS %.6g A, %d runs, %.3f s"
      % (fit.values["L"], fit.values["P"], fit.values["shift"], fit.rms,
         fit.report["model_runs"], fit_seconds))
