#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Decoding rate of `gnssrec nmea --format jsonl` against gpsd's `gpsdecode`
on the same file of generated GGA lines, in paired runs (the two programs
one after the other, the order swapped every run), with medians, minimum and
maximum, and the heap allocations per line of gnssrec (glibc's memusage);
then `--jobs 8` against `--jobs 1` on the same file, paired the same way.

    gpsdecode_compare.py GNSSREC WORKDIR [--lines N] [--runs R] [--json OUT]

Prints a notice and exits 0 when gpsdecode is not installed (Debian package
gpsd-clients)."""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "examples", "make_rover_session.py")


def gga_file(workdir, lines):
    """N GGA lines of the generated session (one a second), made once."""
    path = os.path.join(workdir, "gga_%d.nmea" % lines)
    if os.path.exists(path):
        return path
    session = subprocess.run([sys.executable, GENERATOR, "--seconds", str(lines * 103 // 100 + 10)],
                             check=True, stdout=subprocess.PIPE).stdout
    kept = [l for l in session.split(b"\r\n") if l[3:7] == b"GGA,"][:lines]
    if len(kept) < lines:
        sys.exit("gpsdecode_compare: the generator gave %d GGA lines, not %d" % (len(kept), lines))
    with open(path + ".tmp", "wb") as f:
        f.write(b"\r\n".join(kept) + b"\r\n")
    os.replace(path + ".tmp", path)
    return path


def timed(argv, path):
    with open(path, "rb") as stdin:
        start = time.perf_counter()
        done = subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
    # gnssrec exits 1 when some input line is malformed; the GGA file has none.
    if done.returncode != 0:
        sys.exit("gpsdecode_compare: %s exited %d: %s" % (argv[0], done.returncode,
                                                         done.stderr.decode(errors="replace")[-500:]))
    return seconds


def allocations_per_line(gnssrec, workdir, lines):
    """Heap allocations of one gnssrec run per input line (memusage counts
    every malloc, calloc and realloc), or None without memusage."""
    memusage = shutil.which("memusage")
    if memusage is None:
        return None
    path = gga_file(workdir, lines)
    done = subprocess.run([memusage, gnssrec, "nmea", "--format", "jsonl", "-q", path],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    text = re.sub(r"\x1b\[[0-9;]*m", "", done.stderr.decode(errors="replace"))
    calls = 0
    for name in ("malloc", "realloc", "calloc"):
        m = re.search(r"^\s*%s\|\s*(\d+)" % name, text, re.M)
        if m:
            calls += int(m.group(1))
    return calls / lines


def spread(values):
    return statistics.median(values), min(values), max(values)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gnssrec")
    ap.add_argument("workdir")
    ap.add_argument("--lines", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--json")
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    path = gga_file(args.workdir, args.lines)
    result = {"lines": args.lines, "runs": args.runs}
    one, eight = [], []
    for run in range(args.runs):
        pair = [(one, "1"), (eight, "8")]
        if run % 2:
            pair.reverse()
        for into, jobs in pair:
            into.append(args.lines / timed([args.gnssrec, "nmea", "--format", "jsonl", "-q",
                                            "--jobs", jobs], path))
    scaling = [b / a for a, b in zip(one, eight)]
    print("threads, %d GGA lines, %d paired runs (median, min, max):" % (args.lines, args.runs))
    print("  gnssrec nmea --jobs 1        %9.0f lines/s  (%.0f .. %.0f)" % spread(one))
    print("  gnssrec nmea --jobs 8        %9.0f lines/s  (%.0f .. %.0f)" % spread(eight))
    print("  ratio of paired runs         %9.2fx         (%.2f .. %.2f)" % spread(scaling))
    result.update({"jobs1_lines_per_s": one, "jobs8_lines_per_s": eight, "jobs_ratios": scaling})
    gpsdecode = shutil.which("gpsdecode")
    if gpsdecode is None:
        print("gpsdecode comparison: skipped (gpsdecode not installed: apt-get install gpsd-clients)")
        if args.json:
            with open(args.json, "w") as f:
                json.dump(result, f, indent=1)
        return
    # One core: --jobs 1, as gpsdecode has one thread.
    ours_argv = [args.gnssrec, "nmea", "--format", "jsonl", "-q", "--jobs", "1"]
    peer_argv = [gpsdecode]
    ours, peer = [], []
    for run in range(args.runs):
        pair = [(ours, ours_argv), (peer, peer_argv)]
        if run % 2:
            pair.reverse()
        for into, argv in pair:
            into.append(args.lines / timed(argv, path))
    ratios = [a / b for a, b in zip(ours, peer)]
    allocs = allocations_per_line(args.gnssrec, args.workdir, min(args.lines, 100000))
    o, p, r = spread(ours), spread(peer), spread(ratios)
    print("gpsdecode comparison, %d GGA lines, %d paired runs (median, min, max):" % (args.lines, args.runs))
    print("  gnssrec nmea --format jsonl  %9.0f lines/s  (%.0f .. %.0f)" % o)
    print("  gpsdecode                    %9.0f lines/s  (%.0f .. %.0f)" % p)
    print("  ratio of paired runs         %9.2fx         (%.2f .. %.2f)" % r)
    if allocs is not None:
        print("  gnssrec heap allocations     %9.2f per line" % allocs)
    if args.json:
        with open(args.json, "w") as f:
            result.update({"gnssrec_lines_per_s": ours, "gpsdecode_lines_per_s": peer,
                           "paired_ratios": ratios, "allocations_per_line": allocs})
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
