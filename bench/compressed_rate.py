#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Rate of `gnssrec nmea --format jsonl` over N GGA lines (the generated
session), read plain and compressed (gzip -6 by the gzip program, and xz and
zstd at their default levels), on 1 and on J threads, in R runs interleaved
so that each row and its baseline meet the same machine load. The rate is MB/s
of text (the uncompressed bytes), whatever the input's form; the baseline of
each row is the plain file on the same number of threads. Peak resident
memory per row too (GNU time).

    compressed_rate.py GNSSREC WORKDIR [--lines N] [--runs R] [--jobs J]
                       [--json OUT]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gpsdecode_compare import gga_file  # noqa: E402
from peak_memory import peak_kib  # noqa: E402

COMPRESSORS = {"gzip": (["gzip", "-6", "-c", "-n"], ".gz"),
               "xz": (["xz", "-c"], ".xz"),
               "zstd": (["zstd", "-q", "-c"], ".zst")}


def compressed(path, form):
    if form == "plain":
        return path
    argv, suffix = COMPRESSORS[form]
    out = path + suffix
    if not os.path.exists(out):
        with open(path, "rb") as i, open(out + ".tmp", "wb") as o:
            subprocess.run(argv, stdin=i, stdout=o, check=True)
        os.replace(out + ".tmp", out)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gnssrec")
    ap.add_argument("workdir")
    ap.add_argument("--lines", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--json")
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    text = gga_file(args.workdir, args.lines)
    text_mb = os.path.getsize(text) / 1e6
    forms = ["plain", "gzip", "xz", "zstd"]
    files = {f: compressed(text, f) for f in forms}
    rows = [(f, j) for f in forms for j in (1, args.jobs)]
    seconds = {r: [] for r in rows}
    peaks = {r: [] for r in rows}
    for _ in range(args.runs):
        for form, jobs in rows:
            argv = [args.gnssrec, "nmea", "--format", "jsonl", "-q", "-j", str(jobs), files[form]]
            start = time.perf_counter()
            code, kib = peak_kib(argv, os.devnull, os.devnull)
            seconds[(form, jobs)].append(time.perf_counter() - start)
            if code != 0:
                sys.exit("compressed_rate: %s exited %d" % (" ".join(argv), code))
            peaks[(form, jobs)].append(kib / 1024.0)
    print("nmea --format jsonl, %d GGA lines (%.1f MB of text), %d runs "
          "(median, min .. max):" % (args.lines, text_mb, args.runs))
    result = {}
    for form, jobs in rows:
        rates = [text_mb / s for s in seconds[(form, jobs)]]
        plain = statistics.median(text_mb / s for s in seconds[("plain", jobs)])
        rate = statistics.median(rates)
        size_mb = os.path.getsize(files[form]) / 1e6
        print("  %-5s %6.1f MB  -j %-2d %7.1f MB/s of text (%.1f .. %.1f)  %.2fx plain  "
              "peak %.1f MiB" % (form, size_mb, jobs, rate, min(rates), max(rates),
                                 rate / plain, statistics.median(peaks[(form, jobs)])))
        result["%s_j%d" % (form, jobs)] = {"file_mb": size_mb, "text_mb_per_s": rates,
                                           "peak_mib": peaks[(form, jobs)]}
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"lines": args.lines, "text_mb": text_mb, "rows": result}, f, indent=1)


if __name__ == "__main__":
    main()
