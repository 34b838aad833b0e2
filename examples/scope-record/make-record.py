#!/usr/bin/env python3
"""Makes record.csv, a SYNTHETIC scope record (not a measurement), from the program's own
trace: python3 make-record.py truth.csv > record.csv

truth.csv is micropinch's synthetic trace (time_us,current_A, no noise); the record is
what a current monitor of 25 mV/kA on a scope would store: volts = current x 25e-6 V/A,
plus a pre-trigger offset of 4 mV and Gaussian noise of 20 mV (seed 17), the time in s,
under a preamble of a newer scope's CSV export.
"""
import random
import sys

CALIBRATION = 25e-6  # V/A, 25 mV/kA
OFFSET = 0.004       # V
NOISE = 0.020        # V

rng = random.Random(17)
points = [tuple(map(float, line.split(","))) for line in open(sys.argv[1])
          if line[:1].isdigit() or line[:1] == "-"]
out = sys.stdout
out.write("Model,SYNTHETIC record made by micropinch - not a measurement\n")
out.write("Label,CH1 current monitor 25 mV/kA\n")
out.write("Record Length,%d\n" % len(points))
out.write("Vertical Units,V\n")
out.write("Vertical Scale,0.5\n")
out.write("Vertical Offset,0\n")
out.write("Horizontal Units,s\n")
out.write("Probe Attenuation,1\n")
out.write("\n")
out.write("TIME,CH1\n")
for t, i in points:
    out.write("%.9e,%.6e\n" % (t * 1e-6, i * CALIBRATION + OFFSET + rng.gauss(0, NOISE)))
