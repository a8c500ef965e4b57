#!/usr/bin/env python3
"""Rate and peak resident memory of `gnssrec dump --format jsonl` over an
archive of N records (the generated GGA lines as CNmeaRecord records, made
once with `gnssrec nmea --archive`), in R runs with median, minimum and
maximum. The baseline is the tool before its output was streamed: 17 us and
258 MiB for a 10^6-record archive (issue figures, measured on this machine
class), so the target is 10 times its rate within 16 MiB.

    dump_rate.py GNSSREC WORKDIR [--records N] [--runs R] [--json OUT]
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

BASELINE_SECONDS_PER_RECORD = 17e-6
BASELINE_PEAK_MIB = 258


def archive_of(gnssrec, workdir, records):
    path = os.path.join(workdir, "gga_%d.bin" % records)
    if not os.path.exists(path):
        subprocess.run([gnssrec, "nmea", "--format", "jsonl", "-q", "--archive", path + ".tmp",
                        gga_file(workdir, records)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        os.replace(path + ".tmp", path)
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gnssrec")
    ap.add_argument("workdir")
    ap.add_argument("--records", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--json")
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    path = archive_of(args.gnssrec, args.workdir, args.records)
    rates, peaks = [], []
    for _ in range(args.runs):
        start = time.perf_counter()
        code, kib = peak_kib([args.gnssrec, "dump", "--format", "jsonl", "-q", path],
                             os.devnull, os.devnull)
        seconds = time.perf_counter() - start
        if code != 0:
            sys.exit("dump_rate: dump exited %d" % code)
        rates.append(args.records / seconds)
        peaks.append(kib / 1024.0)
    baseline = 1.0 / BASELINE_SECONDS_PER_RECORD
    rate = statistics.median(rates)
    print("dump --format jsonl, %d records, %d runs (median, min, max):" % (args.records, args.runs))
    print("  records/s      %10.0f  (%.0f .. %.0f)" % (rate, min(rates), max(rates)))
    print("  peak RSS MiB   %10.1f  (%.1f .. %.1f)" % (statistics.median(peaks), min(peaks),
                                                     max(peaks)))
    print("  against the tool before streaming (%.0f records/s, %d MiB): %.1fx" %
          (baseline, BASELINE_PEAK_MIB, rate / baseline))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"records": args.records, "records_per_s": rates, "peak_mib": peaks,
                       "baseline_records_per_s": baseline,
                       "baseline_peak_mib": BASELINE_PEAK_MIB}, f, indent=1)


if __name__ == "__main__":
    main()
