#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""One screen of what gnssrec does with the sample data: the rover session's
summary (kinds, fixes by quality, time span, distance driven), a few decoded
rows, and the sample archive's records one line each. The full outputs of the
tool are written to OUT_DIR.

    first_run.py GNSSREC OUT_DIR [SESSION [ARCHIVE]]

Standard library only. Exits non-zero when the tool fails on the sample data.
"""
import collections
import json
import math
import os
import subprocess
import sys

# Fix quality of a GGA sentence (NMEA 0183) and of a GGK sentence.
GGA_QUALITY = {0: "invalid", 1: "GPS", 2: "DGPS", 3: "PPS", 4: "RTK fixed",
               5: "RTK float", 6: "estimated", 7: "manual", 8: "simulated"}
GGK_QUALITY = {0: "invalid", 1: "autonomous", 2: "RTK float", 3: "RTK fixed",
               4: "DGPS"}
EARTH_RADIUS_M = 6371008.8  # mean radius of the WGS 84 ellipsoid
SAMPLE_KINDS = ("USER", "CMD_REF_MOV", "GGA", "GGK", "ADV110", "CMD_REF_DIST")


def run_tool(tool, args, out_path):
    """Runs the tool, writes its standard output to out_path and returns it
    with the standard error text."""
    result = subprocess.run([tool] + args, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        sys.exit("gnssrec: '%s' failed with exit status %d"
                 % (" ".join(["gnssrec"] + args), result.returncode))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(result.stdout)
    return result.stdout, result.stderr


def distance_m(a, b):
    """Great-circle distance between two (lat, lon) pairs in radians."""
    dlat = b[0] - a[0]
    dlon = b[1] - a[1]
    h = (math.sin(dlat / 2) ** 2 +
         math.cos(a[0]) * math.cos(b[0]) * math.sin(dlon / 2) ** 2)
    return 2 * EARTH_RADIUS_M * math.asin(min(1.0, math.sqrt(h)))


def clock(seconds):
    s = int(round(seconds)) % 86400
    return "%02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)


def duration(seconds):
    s = int(round(seconds))
    if s < 3600:
        return "%d min %02d s" % (s // 60, s % 60)
    return "%d h %02d min" % (s // 3600, s // 60 % 60)


def quality_counts(counter, names):
    return ", ".join("%s %d" % (names.get(q, "quality %d" % q), n)
                     for q, n in sorted(counter.items()))


def summarize_session(rows):
    kinds = collections.Counter(r["kind"] for r in rows)
    gga = collections.Counter()
    ggk = collections.Counter()
    # Span and distance as `gnssrec stats` defines them (docs/stats.md): the
    # span from the earliest to the latest GGA time, fixes or not; the
    # distance over consecutive GGA fixes, legs across GGA without a fix
    # included.
    track = []      # (lat, lon) of the GGA fixes, in order
    times = []      # GGA times of day, each within half a day of the one before
    date = None
    for r in rows:
        if r["kind"] == "GGA" and "quality" in r:
            gga[r["quality"]] += 1
            if r["quality"] > 0 and "lat_rad" in r:
                track.append((r["lat_rad"], r["lon_rad"]))
        if r["kind"] == "GGA" and "time" in r:
            t = r["time"]
            if times:
                t += round((times[-1] - t) / 86400.0) * 86400.0
            times.append(t)
        elif r["kind"] == "GGK" and "quality" in r:
            ggk[r["quality"]] += 1
            if date is None and "time_iso" in r:
                date = r["time_iso"][:10]
    lines = []
    lines.append("  kinds     " + ", ".join(
        "%s %d" % kv for kv in kinds.most_common()))
    if gga:
        lines.append("  GGA fixes " + quality_counts(gga, GGA_QUALITY))
    if ggk:
        lines.append("  GGK fixes " + quality_counts(ggk, GGK_QUALITY))
    if times:
        when = (date + " ") if date else ""
        lines.append("  span      %s%s to %s UTC (%s)" % (
            when, clock(min(times)), clock(max(times)),
            duration(max(times) - min(times))))
    if len(track) > 1:
        driven = sum(distance_m(a, b) for a, b in zip(track, track[1:]))
        lines.append("  distance  %.2f km along %d GGA fixes" % (
            driven / 1000.0, len(track)))
    return lines


def sample_rows(table_text):
    """The table's header and the first row of each kind in SAMPLE_KINDS."""
    lines = table_text.splitlines()
    if not lines:
        return []
    picked = [lines[0]]
    seen = set()
    for line in lines[1:]:
        fields = line.split()
        if len(fields) > 1 and fields[1] in SAMPLE_KINDS and fields[1] not in seen:
            seen.add(fields[1])
            picked.append(line)
    return [line.rstrip() for line in picked]


def record_line(record):
    """One line for a dumped record: class, offset and its plain fields."""
    skip = ("class", "offset", "version")
    parts = []
    for key, value in record.items():
        if key in skip:
            continue
        if isinstance(value, list):
            parts.append("%s=[%d]" % (key, len(value)))
        elif isinstance(value, str):
            parts.append("%s=%s" % (key, json.dumps(value, ensure_ascii=False)))
        else:
            parts.append("%s=%s" % (key, json.dumps(value)))
    text = "  %-18s @%-5d %s" % (record["class"], record["offset"], " ".join(parts))
    return text if len(text) <= 110 else text[:107] + "..."


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    tool, out_dir = argv[1], argv[2]
    session = argv[3] if len(argv) > 3 else "examples/rover.nmea"
    archive = argv[4] if len(argv) > 4 else "examples/records.bin"
    os.makedirs(out_dir, exist_ok=True)
    out = lambda name: os.path.join(out_dir, name)

    jsonl, _ = run_tool(tool, ["nmea", "--format", "jsonl", session],
                        out("session.jsonl"))
    table, _ = run_tool(tool, ["nmea", "--format", "table", session],
                        out("session.txt"))
    dumped, _ = run_tool(tool, ["dump", "--format", "jsonl", archive],
                         out("records.jsonl"))
    run_tool(tool, ["dump", "--format", "table", archive], out("records.txt"))

    rows = [json.loads(line) for line in jsonl.splitlines() if line]
    records = [json.loads(line) for line in dumped.splitlines() if line]
    screen = ["gnssrec decodes what rovers send a reference-station network and "
              "the records its modules exchange.", "",
              "Rover session %s: %d sentences" % (session, len(rows))]
    screen += summarize_session(rows)
    screen += ["", "A few decoded sentences (gnssrec nmea --format table):"]
    screen += ["  " + line for line in sample_rows(table)]
    screen += ["", "Records in %s (gnssrec dump):" % archive]
    screen += [record_line(r) for r in records]
    screen += ["", "Full outputs in %s/: session.txt session.jsonl records.txt "
               "records.jsonl" % out_dir.rstrip("/")]
    print("\n".join(screen))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
