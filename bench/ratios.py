#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Prints every row of the speed targets from a Google Benchmark JSON report
(medians when the run has repetitions, with the minimum and maximum of the
repetitions), each against its baseline from the same run, with its ratio
and whether the target is met; then the decode rate against gpsdecode when
its comparison ran (a JSON file of bench/gpsdecode_compare.py), and the
rate and peak memory of dump (a JSON file of bench/dump_rate.py).

    ratios.py [--markdown] BENCH.json [GPSDECODE.json [DUMP.json]]
"""
import json
import os
import sys


def load(path):
    """name -> {"median": row, "min": value, "max": value} of real_time and
    of the bytes rate; a run without repetitions gives its one row."""
    data = json.load(open(path))
    out = {}
    runs = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            out.setdefault(name, {"skipped": b.get("error_message", "skipped")})
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                out.setdefault(name, {})["median"] = b
            continue
        runs.setdefault(name, []).append(b)
        out.setdefault(name, {}).setdefault("median", b)
    for name, rows in runs.items():
        out[name]["times"] = [r["real_time"] for r in rows]
        out[name]["rates"] = [r.get("bytes_per_second", 0.0) for r in rows]
    return out


def main():
    # --markdown: the same rows as a Markdown table, for the documentation.
    markdown = "--markdown" in sys.argv
    if markdown:
        sys.argv.remove("--markdown")
    m = load(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/last.json")
    peers = sys.argv[2] if len(sys.argv) > 2 else None
    rows = []

    def spread(values, unit, scale=1.0):
        if not values or len(values) < 2:
            return ""
        return " (%s .. %s)" % (unit % (min(values) * scale), unit % (max(values) * scale))

    def missing(name):
        if name not in m:
            if name.startswith("BM_Minmea"):
                return "no minmea (make bench MINMEA_DIR=...)"
            return "not run"
        return m[name].get("skipped")

    def time_row(what, name, base, limit, extra=""):
        """A time against its baseline; with limit None, a row with no target
        (what a row with one is made of)."""
        target = "<= %.1fx" % limit if limit is not None else "-"
        why = missing(name) or missing(base)
        if why:
            rows.append((what, "-", "-", "-", target, "skipped: " + why))
            return
        t, b = m[name]["median"]["real_time"], m[base]["median"]["real_time"]
        ratio = t / b
        ok = limit is None or ratio <= limit
        note = extra(m[name]["median"]) if callable(extra) else extra
        if note is False:
            ok = False
        rows.append((what, "%.1f ns%s" % (t, spread(m[name].get("times"), "%.1f")),
                     "%.1f ns%s" % (b, spread(m[base].get("times"), "%.1f")),
                     "%.2fx" % ratio, target + (note if isinstance(note, str) else ""),
                     "" if limit is None else "met" if ok else "MISSED"))

    def bandwidth_row(what, name, base, share):
        why = missing(name) or missing(base)
        if why:
            rows.append((what, "-", "-", "-", ">= %d%%" % share, "skipped: " + why))
            return
        v = m[name]["median"].get("bytes_per_second", 0.0)
        b = m[base]["median"].get("bytes_per_second", 0.0)
        pct = 100.0 * v / b if b else 0.0
        rows.append((what, "%.2f GB/s%s" % (v / 1e9, spread(m[name].get("rates"), "%.2f", 1e-9)),
                     "%.2f GB/s%s" % (b / 1e9, spread(m[base].get("rates"), "%.2f", 1e-9)),
                     "%.1f%%" % pct, ">= %d%%" % share, "met" if pct >= share else "MISSED"))

    def allocs(row):
        # Heap allocations per decode; the text set on a record may grow its
        # storage a few times in a run of millions, which rounds to none.
        a = row.get("allocs_per_decode")
        if a is None or a > 1e-3:
            return False
        return ", %.2g allocs" % a

    # Each from the line's text, as a host calls them: the text set on a
    # record (which splits it), then classified or decoded.
    for session, label in [("mixed", "generated mixed log"), ("logs", "real captures")]:
        time_row("text set + full GGA decode, %s, vs split + strtod" % label,
                 "BM_DecodeGga/" + session, "BM_DecodeGgaBaseline/" + session, 0.5, allocs)
        time_row("text set + full GGA decode, %s, vs minmea parse with checksum" % label,
                 "BM_DecodeGga/" + session, "BM_MinmeaParseGga/" + session, 0.5, allocs)
    for session, label in [("mixed", "generated mixed log"), ("logs", "real captures")]:
        time_row("text set + GetType, %s, vs comma count" % label, "BM_GetType/" + session,
                 "BM_CountCommas/" + session, 2.0)
        time_row("text set + GetType, %s, vs minmea classification" % label,
                 "BM_GetType/" + session, "BM_MinmeaSentenceId/" + session, 0.7)
    # Each against a memcpy that writes to memory in the same state: storage
    # allocated for each load, or a buffer reused.
    bandwidth_row("station list load, 10000", "BM_LoadStationList/10000",
                  "BM_MemcpyToNew/10000", 25)
    bandwidth_row("station list load into a reused list, 10000",
                  "BM_LoadStationListReused/10000", "BM_Memcpy/10000", 25)
    bandwidth_row("station list store, 10000", "BM_StoreStationList/10000", "BM_Memcpy/10000", 40)
    bandwidth_row("RTCM 3 frame reader, 1 h stream", "BM_Rtcm3FrameReader", "BM_Rtcm3CrcOnly", 60)
    for rec in ["CNmeaRecord", "NetStationList"]:
        time_row("lifecycle %s, no application object" % rec,
                 "BM_Lifecycle<%s>/real_time/threads:1" % rec,
                 "BM_PlainNewDelete<%s>/real_time/threads:1" % rec, 2.5)
    # A record that takes the local time when it is made, against one that
    # does not, and against the zone read again for every record.
    status = "BM_Lifecycle<CRtcmOnlineStatus>/%s/real_time/threads:1"
    time_row("lifecycle CRtcmOnlineStatus, TZ unset, vs CNmeaRecord", status % "tz_unset",
             "BM_Lifecycle<CNmeaRecord>/real_time/threads:1", 2.0)
    for tz, label in [("tz_unset", "TZ unset"), ("tz_set", "TZ set")]:
        time_row("lifecycle CRtcmOnlineStatus, %s, vs zone read per record" % label,
                 status % tz, status % (tz + "/tzset_each_record"), 1.0)
    # What of it is the clock: one clock_gettime, and the local time of it as
    # an mTime, each against a CNmeaRecord's life.
    time_row("clock_gettime, vs CNmeaRecord life", "BM_ClockGettime/real_time",
             "BM_Lifecycle<CNmeaRecord>/real_time/threads:1", None)
    time_row("mTime(LocalNow), TZ unset, vs CNmeaRecord life", "BM_LocalNow/real_time",
             "BM_Lifecycle<CNmeaRecord>/real_time/threads:1", None)

    # A double as a JSON number: the shortest digits (std::to_chars) against
    # the JSON library's Grisu2, which the tool used before.
    for arg, label in [("0", "random doubles"), ("1", "GGA values")]:
        time_row("JSON number, %s, vs Grisu2" % label, "BM_JsonNumberShortest/" + arg,
                 "BM_JsonNumberGrisu2/" + arg, 1.0)

    p = json.load(open(peers)) if peers and os.path.exists(peers) else {}
    med = lambda v: sorted(v)[len(v) // 2]
    if "jobs_ratios" in p:
        one, eight, scaling = p["jobs1_lines_per_s"], p["jobs8_lines_per_s"], p["jobs_ratios"]
        rows.append(("nmea --format jsonl --jobs 8, %d GGA" % p["lines"],
                     "%.0f lines/s (%.0f .. %.0f)" % (med(eight), min(eight), max(eight)),
                     "%.0f lines/s (%.0f .. %.0f)" % (med(one), min(one), max(one)),
                     "%.2fx" % med(scaling), ">= 5x", "met" if med(scaling) >= 5.0 else "MISSED"))
    else:
        rows.append(("nmea --format jsonl --jobs 8", "-", "-", "-", ">= 5x", "skipped: not run"))
    if "paired_ratios" in p:
        ours, theirs, ratios = p["gnssrec_lines_per_s"], p["gpsdecode_lines_per_s"], p["paired_ratios"]
        ok = med(ratios) >= 8.0
        allocs_line = p.get("allocations_per_line")
        if allocs_line is not None and allocs_line > 1.0:
            ok = False
        rows.append(("nmea --format jsonl vs gpsdecode, %d GGA" % p["lines"],
                     "%.0f lines/s (%.0f .. %.0f)" % (med(ours), min(ours), max(ours)),
                     "%.0f lines/s (%.0f .. %.0f)" % (med(theirs), min(theirs), max(theirs)),
                     "%.2fx" % med(ratios),
                     ">= 8x, <= 1 alloc/line (%s)" % ("%.2f" % allocs_line if allocs_line is not None else "?"),
                     "met" if ok else "MISSED"))
    else:
        rows.append(("nmea --format jsonl vs gpsdecode", "-", "-", "-", ">= 8x", "skipped: no gpsdecode"))

    dump = sys.argv[3] if len(sys.argv) > 3 else None
    d = json.load(open(dump)) if dump and os.path.exists(dump) else {}
    if "records_per_s" in d:
        rates, peaks = d["records_per_s"], d["peak_mib"]
        ratio = med(rates) / d["baseline_records_per_s"]
        ok = ratio >= 10.0 and max(peaks) <= 16.0
        rows.append(("dump --format jsonl, %d records" % d["records"],
                     "%.0f records/s (%.0f .. %.0f), peak %.1f MiB (%.1f .. %.1f)" %
                     (med(rates), min(rates), max(rates), med(peaks), min(peaks), max(peaks)),
                     "%.0f records/s, %d MiB before streaming" %
                     (d["baseline_records_per_s"], d["baseline_peak_mib"]),
                     "%.1fx" % ratio, ">= 10x, <= 16 MiB", "met" if ok else "MISSED"))
    else:
        rows.append(("dump --format jsonl", "-", "-", "-", ">= 10x, <= 16 MiB", "skipped: not run"))

    def rate(values):
        return "%.0f records/s (%.0f .. %.0f)" % (med(values), min(values), max(values))

    packs = d.get("pack_records_per_s", {})
    if "after" in packs and "records_per_s" in d:
        ratio = med(packs["after"]) / med(d["records_per_s"])
        rows.append(("pack vs dump, %d records" % d["records"], rate(packs["after"]),
                     "dump " + rate(d["records_per_s"]), "%.2fx" % ratio, "-", ""))
    # Ratios of paired runs (one right after the other) where the run made
    # them, else of the medians.
    def paired(values):
        return "%.2fx (%.2f .. %.2f) paired" % (med(values), min(values), max(values))

    if "after" in packs and "before" in packs:
        pairs = d.get("pack_paired_ratios")
        ratio = med(pairs) if pairs else med(packs["after"]) / med(packs["before"])
        rows.append(("pack vs the tool before (--before)", rate(packs["after"]),
                     rate(packs["before"]), paired(pairs) if pairs else "%.2fx" % ratio,
                     ">= 3x", "met" if ratio >= 3.0 else "MISSED"))
    mixed = d.get("mixed_dump_records_per_s", {})
    mixed_pairs = d.get("mixed_paired_ratios", {})
    for tool in ("after", "before"):
        unset, tz = mixed.get(tool + "/tz_unset"), mixed.get(tool + "/tz_set")
        if unset and tz:
            pairs = mixed_pairs.get(tool)
            ratio = med(pairs) if pairs else med(unset) / med(tz)
            rows.append(("dump of a mixed archive, TZ unset vs set (%s)" % tool, rate(unset),
                         rate(tz), paired(pairs) if pairs else "%.2fx" % ratio, ">= 1.0x" if tool == "after" else "-",
                         ("met" if ratio >= 1.0 else "MISSED") if tool == "after" else ""))

    head = ("what", "median (min .. max)", "baseline", "ratio", "target", "")
    if markdown:
        for r in [head, ("---",) * 6] + rows:
            print("| " + " | ".join(r) + " |")
        return
    width = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
    for r in [head] + rows:
        print("  ".join("%-*s" % (width[i], r[i]) for i in range(5)) + "  " + r[5])


if __name__ == "__main__":
    main()
