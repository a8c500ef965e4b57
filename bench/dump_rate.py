#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Rate and peak resident memory of `gnssrec dump --format jsonl` over an
archive of N records (the generated GGA lines as CNmeaRecord records, made
once with `gnssrec nmea --archive`), in R runs with median, minimum and
maximum. The baseline is the tool before its output was streamed: 17 us and
258 MiB for a 10^6-record archive (issue figures, measured on this machine
class), so the target is 10 times its rate within 16 MiB.

In the same runs, interleaved with dump's: `pack` of dump's JSON Lines of
that archive back to an archive (the same bytes), as records per second
against dump's; and dump of a mixed archive (the example records, a quarter
of them CRtcmOnlineStatus, which takes the local time when it is made) with
TZ unset against TZ set. With --before OLD_GNSSREC, the same pack and mixed
dump runs of another build of the tool too, for a before/after in one run.

    dump_rate.py GNSSREC WORKDIR [--records N] [--runs R] [--json OUT]
                 [--before OLD_GNSSREC]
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


def jsonl_of(gnssrec, archive):
    path = archive + ".jsonl"
    if not os.path.exists(path):
        with open(path + ".tmp", "wb") as out:
            subprocess.run([gnssrec, "dump", "--format", "jsonl", "-q", archive], stdout=out,
                           check=True)
        os.replace(path + ".tmp", path)
    return path


def mixed_archive_of(workdir, records):
    """The example archive's records (one of each class) repeated."""
    path = os.path.join(workdir, "mixed_%d.bin" % records)
    if not os.path.exists(path):
        example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                               "records.bin")
        with open(example, "rb") as f:
            once = f.read()
        with open(path + ".tmp", "wb") as f:
            f.write(once * (records // 4))
        os.replace(path + ".tmp", path)
    return path


def seconds_of(argv, env=None, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL, env=env)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("dump_rate: %s exited %d" % (" ".join(argv), done.returncode))
    return seconds


def tz_env(tz):
    env = dict(os.environ)
    env.pop("TZ", None)
    if tz is not None:
        env["TZ"] = tz
    return env


def spread_line(what, values, unit="records/s"):
    print("  %-28s %10.0f %s  (%.0f .. %.0f)" % (what, statistics.median(values), unit,
                                                min(values), max(values)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gnssrec")
    ap.add_argument("workdir")
    ap.add_argument("--records", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--json")
    ap.add_argument("--before")
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    path = archive_of(args.gnssrec, args.workdir, args.records)
    jsonl = jsonl_of(args.gnssrec, path)
    mixed = mixed_archive_of(args.workdir, args.records)
    packed = os.path.join(args.workdir, "packed.bin")
    tools = {"after": args.gnssrec}
    if args.before:
        tools["before"] = args.before
    pack_rates = {k: [] for k in tools}
    mixed_rates = {(k, tz): [] for k in tools for tz in ("unset", "set")}
    rates, peaks = [], []
    # The two tools, and TZ unset and set, take turns going first; each
    # run's ratios are of runs made one right after the other, so that a
    # change of the machine's pace between runs cancels out of them.
    pack_paired, mixed_paired = [], {k: [] for k in tools}
    for run in range(args.runs):
        order = list(tools.items())
        if run % 2 == 1:
            order.reverse()
        for name, tool in order:
            seconds = seconds_of([tool, "pack", "-q", "-o", packed, jsonl])
            pack_rates[name].append(args.records / seconds)
            with open(packed, "rb") as a, open(path, "rb") as b:
                if a.read() != b.read():
                    sys.exit("dump_rate: %s pack did not give the archive back" % tool)
            zones = [("unset", None), ("set", "UTC0")]
            if run % 2 == 1:
                zones.reverse()
            for tz, value in zones:
                seconds = seconds_of([tool, "dump", "--format", "jsonl", "-q", mixed],
                                     env=tz_env(value))
                mixed_rates[(name, tz)].append(args.records // 4 * 4 / seconds)
            mixed_paired[name].append(mixed_rates[(name, "unset")][-1] /
                                      mixed_rates[(name, "set")][-1])
        if "before" in tools:
            pack_paired.append(pack_rates["after"][-1] / pack_rates["before"][-1])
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
    for name in tools:
        print("%s (%s):" % (name, tools[name]))
        spread_line("pack", pack_rates[name])
        spread_line("dump, mixed, TZ unset", mixed_rates[(name, "unset")])
        spread_line("dump, mixed, TZ=UTC0", mixed_rates[(name, "set")])
    print("  pack against dump (after): %.2fx of dump's records/s" %
          (statistics.median(pack_rates["after"]) / rate))
    if pack_paired:
        print("  pack, after / before, paired runs: %.2fx (%.2f .. %.2f)" %
              (statistics.median(pack_paired), min(pack_paired), max(pack_paired)))
    for name, ratios in mixed_paired.items():
        print("  dump, mixed, TZ unset / set (%s), paired runs: %.2fx (%.2f .. %.2f)" %
              (name, statistics.median(ratios), min(ratios), max(ratios)))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"records": args.records, "records_per_s": rates, "peak_mib": peaks,
                       "baseline_records_per_s": baseline,
                       "baseline_peak_mib": BASELINE_PEAK_MIB,
                       "pack_records_per_s": pack_rates,
                       "pack_paired_ratios": pack_paired,
                       "mixed_paired_ratios": mixed_paired,
                       "mixed_dump_records_per_s": {
                           "%s/tz_%s" % key: v for key, v in mixed_rates.items()}},
                      f, indent=1)


if __name__ == "__main__":
    main()
