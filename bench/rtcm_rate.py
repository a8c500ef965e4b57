#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Throughput of `gnssrec rtcm --format jsonl` against gpsd's `gpsdecode` on
the same RTCM 3 stream, in paired runs (the two programs one after the
other, the order swapped every run), in MB/s with median, minimum and
maximum and the ratio of each pair; then gnssrec's peak resident memory on a
stream ten times smaller and on the whole one (it must not grow with the
input).

The stream is a synthetic station of N seconds (make_rtcm_stream.py: MSM7 of
four constellations every second, 1005, 1230 and 1033); with --logs DIR, the
RTCM 3 captures in DIR (*.log) are measured too, repeated to the same size.

    rtcm_rate.py GNSSREC WORKDIR [--seconds N] [--runs R] [--logs DIR] [--json OUT]

Prints a notice and exits 0 when gpsdecode is not installed (gpsd-clients).
"""
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gpsdecode_compare import spread  # noqa: E402
from peak_memory import peak_kib  # noqa: E402


def synthetic(workdir, seconds):
    path = os.path.join(workdir, "station_%d.rtcm" % seconds)
    if not os.path.exists(path):
        with open(path + ".tmp", "wb") as out:
            subprocess.run([sys.executable, os.path.join(HERE, "make_rtcm_stream.py"),
                            "--seconds", str(seconds)], stdout=out, check=True)
        os.replace(path + ".tmp", path)
    return path


def repeated(workdir, logs, size):
    """The captures one after another, repeated up to `size` bytes."""
    files = sorted(glob.glob(os.path.join(logs, "*.log")))
    if not files:
        return None
    data = b"".join(open(f, "rb").read() for f in files)
    path = os.path.join(workdir, "captures_%d.rtcm" % size)
    with open(path, "wb") as out:
        for _ in range(max(1, size // len(data))):
            out.write(data)
    return path


def timed(argv, path):
    with open(path, "rb") as stdin:
        start = time.perf_counter()
        done = subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
    # gnssrec exits 1 for bytes in no frame (the captures' text headers).
    if done.returncode not in (0, 1):
        sys.exit("rtcm_rate: %s exited %d" % (argv[0], done.returncode))
    return seconds


def frames_of(argv, path):
    """The RTCM 3 frames a program printed, as JSON objects."""
    with open(path, "rb") as stdin:
        out = subprocess.run(argv, stdin=stdin, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout
    return [j for j in map(json.loads, out.splitlines())
            if j.get("class", "RTCM3") == "RTCM3" and "type" in j]


def same_frames(ours, theirs):
    """Every frame both print: type, length, the station id and the ECEF
    position (to the millimetre) where gpsdecode prints them."""
    if len(ours) != len(theirs):
        return False
    for o, t in zip(ours, theirs):
        if (o["type"], o["length"]) != (t["type"], t["length"]):
            return False
        if "station_id" in t and o.get("station_id") != t["station_id"]:
            return False
        if any(k in t and abs(o[k] - t[k]) > 0.0005 for k in "xyz"):
            return False
    return True


def compare(label, gnssrec, gpsdecode, path, runs):
    ours_argv = [gnssrec, "rtcm", "--format", "jsonl", "-q"]
    mb = os.path.getsize(path) / 1e6
    # The same stream read the same: the frames both print.
    if not same_frames(frames_of(ours_argv, path), frames_of([gpsdecode], path)):
        sys.exit("rtcm_rate: gnssrec and gpsdecode read %s differently" % path)
    ours, peer = [], []
    for run in range(runs):
        pair = [(ours, ours_argv), (peer, [gpsdecode])]
        if run % 2:
            pair.reverse()
        for into, argv in pair:
            into.append(mb / timed(argv, path))
    ratios = [a / b for a, b in zip(ours, peer)]
    print("rtcm vs gpsdecode, %s, %.1f MB, %d paired runs (median, min, max):" % (label, mb, runs))
    print("  gnssrec rtcm --format jsonl  %8.1f MB/s  (%.1f .. %.1f)" % spread(ours))
    print("  gpsdecode                    %8.1f MB/s  (%.1f .. %.1f)" % spread(peer))
    print("  ratio of paired runs         %8.1fx      (%.1f .. %.1f)" % spread(ratios))
    return {"mb": mb, "gnssrec_mb_per_s": ours, "gpsdecode_mb_per_s": peer,
            "paired_ratios": ratios}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gnssrec")
    ap.add_argument("workdir")
    ap.add_argument("--seconds", type=int, default=3600)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--logs")
    ap.add_argument("--json")
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    gpsdecode = shutil.which("gpsdecode")
    if gpsdecode is None:
        print("rtcm comparison: skipped (gpsdecode not installed: apt-get install gpsd-clients)")
        return
    path = synthetic(args.workdir, args.seconds)
    result = {"synthetic": compare("synthetic station", args.gnssrec, gpsdecode, path, args.runs)}
    if args.logs:
        captures = repeated(args.workdir, args.logs, os.path.getsize(path))
        if captures:
            result["captures"] = compare("real captures repeated", args.gnssrec, gpsdecode,
                                         captures, args.runs)
    small = synthetic(args.workdir, max(1, args.seconds // 10))
    peaks = {}
    for p in (small, path):
        runs = [peak_kib([args.gnssrec, "rtcm", "--format", "jsonl", "-q"], p, os.devnull)[1]
                for _ in range(3)]
        peaks[os.path.getsize(p)] = runs
        print("  gnssrec rtcm peak memory, %.1f MB stream: %d KiB (%d .. %d)" %
              ((os.path.getsize(p) / 1e6,) + spread(runs)))
    result["peak_kib"] = peaks
    r = spread(result["synthetic"]["paired_ratios"])
    print("  target: >= 10x gpsdecode, memory flat: %s" %
          ("met" if r[0] >= 10 and max(peaks[os.path.getsize(path)]) <=
           max(peaks[os.path.getsize(small)]) * 1.1 + 512 else "MISSED"))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
