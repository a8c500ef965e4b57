#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Peak resident memory of the gnssrec tool's streaming subcommands over
inputs of growing size: `dump` of an archive, `pack` of JSON Lines and
`nmea --format table` of a rover log, each over 10^4, 10^5 and 10^6 records.
The figures must stay flat: memory is bounded by the largest record or line,
not by the input.

Usage: bench/peak_memory.py [TOOL] [COUNT...]
TOOL defaults to build/default/tools/gnssrec/gnssrec; the counts to
10000 100000 1000000. The peak is GNU time's figure (/usr/bin/time, the
Debian package "time") or, without it, the high-water mark in /proc.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def peak_kib(argv, stdin_path, stdout_path):
    """Runs argv and returns (exit status, peak resident KiB of argv alone).

    A child forked from this interpreter starts with the interpreter's pages,
    so its own accounting (wait4) would show those. GNU time forks from a
    small process; without it, the high-water mark of /proc/PID/status is
    read until the process ends (the last few milliseconds may be missed).
    """
    with open(stdin_path, "rb") as i, open(stdout_path, "wb") as o:
        if os.path.exists("/usr/bin/time"):
            with tempfile.NamedTemporaryFile("r") as report:
                code = subprocess.call(
                    ["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                    stdin=i, stdout=o, stderr=subprocess.DEVNULL)
                return code, int(report.read().split()[-1])
        child = subprocess.Popen(argv, stdin=i, stdout=o,
                                 stderr=subprocess.DEVNULL)
        peak = 0
        while child.poll() is None:
            try:
                with open(f"/proc/{child.pid}/status") as status:
                    for line in status:
                        if line.startswith("VmHWM:"):
                            peak = max(peak, int(line.split()[1]))
            except OSError:
                pass
            time.sleep(0.005)
        return child.returncode, peak


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        ROOT, "build/default/tools/gnssrec/gnssrec")
    counts = [int(c) for c in sys.argv[2:]] or [10**4, 10**5, 10**6]
    with open(os.path.join(ROOT, "examples/rover.nmea"), "rb") as f:
        sample = f.read().splitlines(keepends=True)
    work = tempfile.mkdtemp(prefix="gnssrec-peak-")
    try:
        print(f"{'subcommand':<22}{'records':>10}{'input MB':>11}"
              f"{'peak RSS KiB':>14}")
        for n in counts:
            log = os.path.join(work, f"log{n}.nmea")
            with open(log, "wb") as f:
                for i in range(n):
                    f.write(sample[i % len(sample)])
            archive = os.path.join(work, f"log{n}.bin")
            jsonl = os.path.join(work, f"log{n}.jsonl")
            null = os.devnull
            subprocess.run([tool, "nmea", "--format", "jsonl", "--archive",
                            archive, log], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
            with open(jsonl, "wb") as out:
                subprocess.run([tool, "dump", "--format", "jsonl", archive],
                               stdout=out, check=True)
            runs = [
                ("dump --format jsonl", [tool, "dump", "--format", "jsonl"],
                 archive),
                ("dump --format table", [tool, "dump", "--format", "table"],
                 archive),
                ("pack", [tool, "pack"], jsonl),
                ("nmea --format table", [tool, "nmea", "--format", "table"],
                 log),
            ]
            for name, argv, source in runs:
                # From standard input, a pipe-like stream with no size known.
                code, kib = peak_kib(argv, source, null)
                if code != 0:
                    print(f"{name}: exit {code}", file=sys.stderr)
                    return 1
                mb = os.path.getsize(source) / 1e6
                print(f"{name:<22}{n:>10}{mb:>11.1f}{kib:>14}")
            for path in (log, archive, jsonl):
                os.remove(path)
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
