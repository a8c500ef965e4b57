#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Peak memory of gnssrec.to_pandas per row of the frame, against the way the
module gave a frame before: pandas.DataFrame(gnssrec.decode_nmea(path)).

Each run is a fresh interpreter that imports gnssrec and pandas, reads its
resident high-water mark (VmHWM), makes the frame of a rover log of --lines
lines (the sample session repeated) and reads the mark again: the growth
divided by the rows is the peak per row (target: under 100 bytes). The
frame's own size (DataFrame.memory_usage(deep=True)) is shown beside it.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/py_pandas_memory.py [--lines N] [--runs R]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

CHILD = r"""
import sys
import gnssrec, pandas

def hwm():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM")

path, how = sys.argv[1], sys.argv[2]
before = hwm()
if how == "to_pandas":
    df = gnssrec.to_pandas(path)
else:
    df = pandas.DataFrame(gnssrec.decode_nmea(path))
peak = hwm() - before
print(len(df), peak, int(df.memory_usage(deep=True, index=False).sum()))
"""

WAYS = ["to_pandas", "DataFrame(decode_nmea)"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    with open(os.path.join(ROOT, "examples", "rover.nmea"), "rb") as f:
        sample = f.read().splitlines(keepends=True)
    with tempfile.TemporaryDirectory(prefix="gnssrec-pandas-") as work:
        path = os.path.join(work, "big.nmea")
        with open(path, "wb") as out:
            whole, rest = divmod(args.lines, len(sample))
            out.write(b"".join(sample) * whole + b"".join(sample[:rest]))
        results = {way: [] for way in WAYS}
        sizes = {}
        for _ in range(args.runs):
            # Interleaved, so that a change of the machine's load hits both.
            for way in WAYS:
                done = subprocess.run(
                    [sys.executable, "-c", CHILD, path, "to_pandas" if way == "to_pandas" else "decode"],
                    capture_output=True,
                    text=True,
                    check=True,
                )
                rows, peak, size = map(int, done.stdout.split())
                assert rows == args.lines, rows
                results[way].append(peak / rows)
                sizes[way] = size / rows
    print("peak memory per row, %d rows, %d runs (median, min, max; frame size per row):" % (args.lines, args.runs))
    base = statistics.median(results[WAYS[1]])
    for way in WAYS:
        r = results[way]
        print(
            "  %-24s %7.1f B  (min %.1f, max %.1f)  frame %.1f B  ratio %.2f"
            % (way, statistics.median(r), min(r), max(r), sizes[way], statistics.median(r) / base)
        )
    print("  target: to_pandas under 100 B a row")


if __name__ == "__main__":
    main()
