"""What a run and a scan cost from Python: micropinch.run against one setup of a scan.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_run.py [SETUP]

SETUP defaults to the deuterium focus example. A run is timed over many calls, a scan's
setup as a grid of 20 x 20 setups on one thread divided by its setups; each is the
median of repeated rounds, with the fastest and the slowest round beside it. Timings
depend on the machine and its load: take them on a quiet machine, and compare figures
of one sitting only.
"""

import os
import statistics
import sys
import time

import micropinch

HERE = os.path.dirname(os.path.abspath(__file__))
SETUP = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    HERE, "..", "examples", "deuterium-focus", "setup41.pz")


def rounds(call, per_round, count):
    """Seconds a call, of each of count rounds of per_round calls."""
    times = []
    for _ in range(count):
        start = time.perf_counter()
        for _ in range(per_round):
            call()
        times.append((time.perf_counter() - start) / per_round)
    return times


def show(what, times, unit=1e-3, name="ms"):
    print("%-36s median %.4f %s (%.4f to %.4f)" % (
        what, statistics.median(times) / unit, name, min(times) / unit, max(times) / unit))
    return statistics.median(times)


def main():
    setup = micropinch.load_setup(SETUP)
    run = micropinch.run(setup)
    print("setup %s: %d rows, %d columns, stop %r" % (
        SETUP, len(run.rows["time_us"]), len(run.rows), run.stop))
    rounds(lambda: micropinch.run(setup), 200, 2)  # warm up
    per_run = show("micropinch.run", rounds(lambda: micropinch.run(setup), 500, 11))
    show("micropinch.run and its record", rounds(lambda: micropinch.run(setup).record, 500, 5))
    side = 20
    vary = {"P": [setup["P"] * (0.8 + 0.4 * i / (side - 1)) for i in range(side)],
            "U": [setup["U"] * (0.9 + 0.2 * i / (side - 1)) for i in range(side)]}
    scans = rounds(lambda: micropinch.scan(setup, vary=vary, jobs=1), 1, 11)
    per_setup = show("a setup of a %d x %d scan, one job" % (side, side),
                     [t / side ** 2 for t in scans])
    show("a scan of one setup, one job",
         rounds(lambda: micropinch.scan(setup, vary={"P": [setup["P"]]}, jobs=1), 100, 5))
    print("run / scan setup: %.2f" % (per_run / per_setup))


if __name__ == "__main__":
    main()
