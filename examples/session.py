#!/usr/bin/env python3
"""Decodes a rover session with gnssrec and pandas: the share of time spent in
each fix quality and the median number of satellites per quality.

    PYTHONPATH=build/default/python /usr/bin/python3 examples/session.py [FILE]
"""
import os
import sys

import gnssrec

QUALITY = {0: "invalid", 1: "GPS", 2: "DGPS", 3: "PPS", 4: "RTK fixed", 5: "RTK float", 6: "estimated"}


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "rover.nmea")
    df = gnssrec.to_pandas(path)
    fixes = df[(df.kind == "GGA") & df.quality.notna()]
    # Each fix holds until the next one (times of day, so across midnight
    # modulo a day); the last one for the usual interval.
    held = (fixes.time_of_day.shift(-1) - fixes.time_of_day) % 86400.0
    fixes = fixes.assign(seconds=held.fillna(held.median()))
    print("%s: %d lines, %d GGA fixes over %.0f s" % (os.path.basename(path), len(df), len(fixes), fixes.seconds.sum()))
    table = fixes.groupby("quality").agg(
        fixes=("line", "size"),
        seconds=("seconds", "sum"),
        median_sats=("sats", "median"),
    )
    table.insert(2, "share", table.seconds / table.seconds.sum())
    table.insert(0, "name", [QUALITY.get(q, "?") for q in table.index])
    print(table.to_string(formatters={"seconds": "{:.0f}".format, "share": "{:.1%}".format, "median_sats": "{:.1f}".format}))


if __name__ == "__main__":
    main()
