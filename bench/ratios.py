#!/usr/bin/env python3
"""Prints each benchmark against its baseline from a Google Benchmark JSON
report (medians when the run has repetitions): time ratios for decoding and
the record life cycle, bandwidth shares of memcpy for the archive."""
import json
import sys


def medians(path):
    data = json.load(open(path))
    out = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        out[name] = b
    return out


def main():
    m = medians(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/last.json")

    def t(name):
        return m[name]["real_time"] if name in m else None

    def bw(name):
        return m[name].get("bytes_per_second") if name in m else None

    rows = []
    for what, base, target in [("BM_DecodeGga", "BM_DecodeGgaBaseline", 1.5),
                               ("BM_DecodeGgk", "BM_DecodeGgkBaseline", 1.5)]:
        if t(what) and t(base):
            allocs = m[what].get("allocs_per_decode", float("nan"))
            rows.append((what, "%.0f ns" % t(what), "%.0f ns" % t(base), "%.2fx" % (t(what) / t(base)),
                         "<= %.1fx, %s allocs" % (target, allocs)))
    for rec in ["CNmeaRecord", "NetStationList"]:
        for threads in [1, 8]:
            name = "BM_Lifecycle<%s>/real_time/threads:%d" % (rec, threads)
            counted = "BM_Lifecycle<%s>/counting/real_time/threads:%d" % (rec, threads)
            base = "BM_PlainNewDelete<%s>/real_time/threads:%d" % (rec, threads)
            if t(name) and t(base):
                rows.append((name, "%.1f ns" % t(name), "%.1f ns" % t(base),
                             "%.2fx" % (t(name) / t(base)), "<= 3x" if threads == 1 else "scaling"))
            if t(counted) and t(base):
                rows.append((counted, "%.1f ns" % t(counted), "%.1f ns" % t(base),
                             "%.2fx" % (t(counted) / t(base)), "(lock by design)"))
    for n in [1, 100, 10000]:
        base = bw("BM_Memcpy/%d" % n)
        for op in ["BM_StoreStationList", "BM_LoadStationList", "BM_LoadStationListReused"]:
            v = bw("%s/%d" % (op, n))
            if v and base:
                rows.append(("%s/%d" % (op, n), "%.2f GB/s" % (v / 1e9), "%.2f GB/s" % (base / 1e9),
                             "%.1f%%" % (100 * v / base), ">= 25%" if n == 10000 else ""))
    width = [max(len(r[i]) for r in rows) for i in range(5)] if rows else []
    print("%-*s  %-*s  %-*s  %-*s  %s" % (width[0], "benchmark", width[1], "time/bw", width[2],
                                          "baseline", width[3], "ratio", "target"))
    for r in rows:
        print("%-*s  %-*s  %-*s  %-*s  %s" % (width[0], r[0], width[1], r[1], width[2], r[2],
                                              width[3], r[3], r[4]))


if __name__ == "__main__":
    main()
