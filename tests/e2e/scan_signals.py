"""SIGTERM sent to scans at many moments of their first milliseconds, for scan.sh.

Each scan must end at a clean point: exit code 143 with every line of its file whole.
A signal that comes while the program is still being loaded, before its main function
runs, ends it as it would end any program; such a scan must not have made its file
yet. Arguments: the binary, then the scan's arguments (the output file is added).
"""
import os
import random
import signal
import subprocess
import sys
import time

binary, args = sys.argv[1], sys.argv[2:]
rng = random.Random(22)
problems = []
for trial in range(150):
    out = "early-%d.csv" % trial
    scan = subprocess.Popen([binary, "scan", *args, "--output", out], stderr=subprocess.DEVNULL)
    # From at once to well after the first lines.
    delay = rng.choice([0, rng.uniform(0, 0.001), rng.uniform(0, 0.005), rng.uniform(0, 0.03)])
    if delay:
        time.sleep(delay)
    scan.send_signal(signal.SIGTERM)
    code = scan.wait()
    made = os.path.exists(out)
    data = open(out, "rb").read() if made else b""
    if code == -signal.SIGTERM:
        if made:
            problems.append("trial %d (%.4f s): died of the signal after making %s (%d bytes)"
                            % (trial, delay, out, len(data)))
    elif code != 143:
        problems.append("trial %d (%.4f s): exit code %d, expected 143" % (trial, delay, code))
    if data and not data.endswith(b"\n"):
        problems.append("trial %d (%.4f s): %s ends in a line" % (trial, delay, out))
    if made:
        os.remove(out)
    if os.path.exists(out + ".json"):
        os.remove(out + ".json")
print("; ".join(problems[:5]))
sys.exit(1 if problems else 0)
