#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""decode_nmea over 10^6 GGA lines: lines per second against the gnssrec
tool decoding the same file on one core, and against pynmea2 parsing the same
lines into the same columns.

    PYTHONPATH=build/release/python python3 bench/py_decode_bench.py \
        --tool build/release/tools/gnssrec/gnssrec

Targets: at least 0.8x the tool's rate, at least 30x pynmea2's.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy

import gnssrec

HERE = os.path.dirname(os.path.abspath(__file__))


def gga_lines(count):
    """`count` GGA lines of the sample generator's session (its other kinds
    left out)."""
    seconds = count + count // 50 + 100
    done = subprocess.run(
        [sys.executable, os.path.join(HERE, "..", "examples", "make_rover_session.py"), "--seconds", str(seconds)],
        capture_output=True,
        check=True,
    )
    lines = [line for line in done.stdout.split(b"\r\n") if line[3:6] == b"GGA"]
    assert len(lines) >= count, len(lines)
    return lines[:count]


def best(runs, fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def pynmea2_columns(lines):
    """What decode_nmea gives for GGA, by pynmea2: degrees, ellipsoidal
    height, time of day, quality, satellites, HDOP."""
    import pynmea2

    n = len(lines)
    lat = numpy.full(n, math.nan)
    lon = numpy.full(n, math.nan)
    height = numpy.full(n, math.nan)
    tod = numpy.full(n, math.nan)
    quality = numpy.full(n, gnssrec.MISSING, dtype=numpy.int64)
    sats = numpy.full(n, gnssrec.MISSING, dtype=numpy.int64)
    dop = numpy.full(n, math.nan)
    for i, line in enumerate(lines):
        try:
            m = pynmea2.parse(line.decode("latin-1"))
        except pynmea2.ParseError:
            continue
        if m.lat:
            lat[i], lon[i] = m.latitude, m.longitude
        if m.altitude is not None and m.geo_sep:
            height[i] = m.altitude + float(m.geo_sep)
        if m.timestamp is not None:
            t = m.timestamp
            tod[i] = t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6
        if m.gps_qual is not None:
            quality[i] = m.gps_qual
        if m.num_sats:
            sats[i] = int(m.num_sats)
        if m.horizontal_dil:
            dop[i] = float(m.horizontal_dil)
    return lat, lon, height, tod, quality, sats, dop


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--lines", type=int, default=1_000_000)
    ap.add_argument("--pynmea2-lines", type=int, default=100_000, help="pynmea2 runs on the first lines only")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()

    lines = gga_lines(args.lines)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "gga.nmea")
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines) + b"\r\n")
        ours = best(args.runs, lambda: gnssrec.decode_nmea(path))
        with open(os.devnull, "wb") as null:
            tool = best(
                args.runs,
                lambda: subprocess.run(
                    ["taskset", "-c", "0", args.tool, "nmea", "--format", "jsonl", path],
                    stdout=null,
                    stderr=subprocess.DEVNULL,
                    check=True,
                ),
            )
    few = lines[: args.pynmea2_lines]
    try:
        peer = best(1, lambda: pynmea2_columns(few)) * len(lines) / len(few)
        peer_rate = len(lines) / peer
    except ImportError:
        peer_rate = None

    rate = len(lines) / ours
    tool_rate = len(lines) / tool
    print("decode_nmea, %d GGA lines (best of %d):" % (len(lines), args.runs))
    print("  gnssrec.decode_nmea   %12.0f lines/s" % rate)
    print("  gnssrec nmea (1 core) %12.0f lines/s   ratio %.2fx (target >= 0.8x)" % (tool_rate, rate / tool_rate))
    if peer_rate is not None:
        print(
            "  pynmea2 to columns    %12.0f lines/s   ratio %.1fx (target >= 30x; on %d lines)"
            % (peer_rate, rate / peer_rate, len(few))
        )
    else:
        print("  pynmea2 not installed (python3-nmea2)")


if __name__ == "__main__":
    main()
