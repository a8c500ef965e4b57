#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""`gnssrec stats` against the same figures computed here from the decoded
sentences of `gnssrec nmea --format jsonl`, and the agreement of stats, the
report, nmea and the first-run summary on the sample session.

    stats_test.py GNSSREC SOURCE_DIR
"""
import html
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = SOURCE = None
EARTH_RADIUS_M = 6371008.8
GAP = 10.0


def run(*args, code=0, stdin=None):
    p = subprocess.run([TOOL] + list(args), capture_output=True, text=True, input=stdin)
    if p.returncode != code:
        raise AssertionError("%s: exit %d: %s" % (args, p.returncode, p.stderr))
    return p.stdout


def jsonl(text):
    return [json.loads(line) for line in text.splitlines() if line]


def haversine(a, b):
    p1, p2 = math.radians(a[0]), math.radians(b[0])
    dp, dl = p2 - p1, math.radians(b[1] - a[1])
    h = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * EARTH_RADIUS_M * math.asin(math.sqrt(min(1.0, h)))


def quantile(values, q):
    values = sorted(values)
    return values[max(1, math.ceil(q * len(values))) - 1]


def quantiles(values, low_tail=False):
    out = {"count": len(values)}
    if values:
        out["min"] = min(values)
        if low_tail:
            out["p05"] = quantile(values, 0.05)
        out["median"] = quantile(values, 0.5)
        out["p95"] = quantile(values, 0.95)
        out["max"] = max(values)
    return out


def expected(rows):
    """The figures of one scope from its decoded rows, as docs/stats.md
    defines them. Undated: GGA times are times of day."""
    gga = [r for r in rows if r["kind"] == "GGA"]
    fix = lambda r: r.get("quality") != 0 and "lat_deg" in r
    times, prev = [], None
    for r in gga:
        if "time" not in r:
            times.append(None)
            continue
        t = r["time"]
        if prev is not None:  # within half a day of the GGA before
            t += round((prev - t) / 86400.0) * 86400.0
        times.append(t)
        prev = t
    timed = [(t, r) for t, r in zip(times, gga) if t is not None]
    e = {"gga": len(gga), "fixes": sum(map(fix, gga)),
         "gga_refused": sum(r["kind"] == "GGA?" for r in rows)}
    fixes = [r for r in gga if fix(r)]
    e["distance_m"] = sum(haversine((a["lat_deg"], a["lon_deg"]), (b["lat_deg"], b["lon_deg"]))
                          for a, b in zip(fixes, fixes[1:]))
    no_run = object()
    seconds, spells, run_q, run_s = {}, {0: 0.0, 5: 0.0}, no_run, 0.0
    intervals, gaps = [], []
    for (t0, a), (t1, b) in zip(timed, timed[1:]):
        dt = t1 - t0
        intervals.append(dt)
        qa = a.get("quality")
        if run_q != qa:
            run_q, run_s = qa, 0.0
        if dt > GAP:
            gaps.append((b["line"], dt))
            run_q = no_run
        elif dt > 0:
            seconds[qa] = seconds.get(qa, 0.0) + dt
            run_s += dt
        if qa in spells:
            spells[qa] = max(spells[qa], run_s)
    held = sum(seconds.values())
    e["qualities"] = []
    # A quality that does not read is None here, first as in the tool.
    for q in sorted({r.get("quality") for r in gga}, key=lambda q: (q is not None, q or 0)):
        row = {"gga": sum(r.get("quality") == q for r in gga), "seconds": seconds.get(q, 0.0)}
        row.update({"quality": q} if q is not None else {"name": "unreadable"})
        if held > 0:
            row["share"] = row["seconds"] / held
        e["qualities"].append(row)
    e["held_s"] = held
    if timed:
        e["span_s"] = max(t for t, _ in timed) - min(t for t, _ in timed)
        first = timed[0][0]
        first_fix = [t for t, r in timed if fix(r)]
        if first_fix:
            e["time_to_first_fix_s"] = first_fix[0] - first
        rtk = [t for t, r in timed if fix(r) and r.get("quality") == 4]
        if rtk:
            e["time_to_rtk_fixed_s"] = rtk[0] - first
    pairs = list(zip(gga, gga[1:]))
    e["fixed_to_float"] = sum(a.get("quality") == 4 and b.get("quality") == 5 for a, b in pairs)
    e["float_to_fixed"] = sum(a.get("quality") == 5 and b.get("quality") == 4 for a, b in pairs)
    e["longest_float_s"], e["longest_no_fix_s"] = spells[5], spells[0]
    e["age_s"] = quantiles([r["age"] for r in gga if "age" in r])
    e["sats"] = quantiles([r["sats"] for r in fixes if "sats" in r], low_tail=True)
    e["hdop"] = quantiles([r["hdop"] for r in fixes if "hdop" in r])
    e["cadence"] = {"intervals": len(intervals), "gaps": len(gaps)}
    if intervals:
        e["cadence"]["median_s"] = quantile(intervals, 0.5)
    e["gap_list"] = gaps
    e["stations"] = sorted({r["station"] for r in gga if "station" in r})
    return e


def session(lines):
    return "".join(line + "\r\n" for line in lines)


def checksum(body):
    c = 0
    for ch in body.encode("latin-1"):
        c ^= ch
    return "$%s*%02X" % (body, c)


def gga(hms, q, lat="4807.0380", lon="01131.0000", sats=10, hdop="0.9", age="", sta=""):
    if q == 0:
        return checksum("GPGGA,%s,,,,,0,00,99.99,,,,,," % hms)
    return checksum("GPGGA,%s,%s,N,%s,E,%d,%02d,%s,545.4,M,46.9,M,%s,%s"
                    % (hms, lat, lon, q, sats, hdop, age, sta))


# Two users on one undated connection across midnight: a cold start, a
# fixed/float/fixed cycle, a 40 s gap, a no-fix spell, ages that grow.
SESSION = session([
    checksum("PQXR,USER,anna"),
    gga("235950.00", 0), gga("235951.00", 0), gga("235952.00", 1, sats=6, hdop="2.1"),
    gga("235953.00", 2, lat="4807.0390", age="1.2", sta="0017"),
    gga("235955.00", 4, lat="4807.0400", age="1.4", sta="0017"),
    gga("235956.00", 5, lat="4807.0410", age="2.6", sta="0017"),
    gga("235957.00", 5, lat="4807.0420", age="3.9", sta="0017"),
    gga("235959.50", 4, lat="4807.0430", age="0.8", sta="0017"),
    gga("000000.50", 4, lat="4807.0440", age="1.0", sta="0018"),
    "$GPGGA,000001.00,4807.0450,N,01131.0000,E,4,10,0.9,545.4,M,46.9,M*47",
    gga("000040.50", 4, lat="4807.0450", lon="01131.0100", age="0.9", sta="0018"),
    gga("000041.50", 0), gga("000042.50", 0), gga("000043.50", 0),
    gga("000044.50", 5, lat="4807.0460", age="7.5", sta="0018"),
    checksum("PQXR,USER,ben"),
    gga("000100.00", 1, lat="4807.1000", sats=5, hdop="3.5"),
    gga("000101.00", 1, lat="4807.1010", sats=7, hdop="1.5"),
    gga("000102.00", 2, lat="4807.1020", age="0.5", sta="0000"),
    checksum("GPGGA,000103.00,4807.1030,N,01131.0000,E,x,08,1.1,545.4,M,46.9,M,,"),
])


def compare(test, got, want, where):
    for key, value in want.items():
        if key == "gap_list":
            listed = got["cadence"]["listed"]
            test.assertEqual([(g["line"], g["seconds"]) for g in listed], value, where)
            continue
        if key == "qualities":
            test.assertEqual(len(got[key]), len(value), where)
            for g, w in zip(got[key], value):
                for k, v in w.items():
                    test.assertAlmostEqual(g[k], v, places=9, msg="%s %s %s" % (where, g, k))
            continue
        if isinstance(value, dict):
            for k, v in value.items():
                test.assertAlmostEqual(got[key][k], v, places=9, msg="%s %s.%s" % (where, key, k))
            continue
        if isinstance(value, float):
            test.assertAlmostEqual(got[key], value, places=6, msg="%s %s" % (where, key))
        else:
            test.assertEqual(got[key], value, "%s %s" % (where, key))


class StatsTest(unittest.TestCase):
    def test_sample_session_every_figure(self):
        path = os.path.join(SOURCE, "examples", "rover.nmea")
        rows = jsonl(run("nmea", "--format", "jsonl", path))
        got = jsonl(run("stats", "--format", "jsonl", path))
        self.assertEqual([("file" in g, g.get("user")) for g in got], [(True, None), (False, "rover17")])
        want = expected(rows)
        for g in got:
            compare(self, g, want, g.get("user", "file"))
        # What the sample is known to hold.
        self.assertEqual((got[0]["gga"], got[0]["fixes"], got[0]["gga_refused"]), (240, 236, 3))
        self.assertEqual(got[0]["from"], "2024-05-17T12:30:00.000Z")
        self.assertEqual(got[0]["to"], "2024-05-17T12:33:59.000Z")
        self.assertEqual(got[0]["span_s"], 239.0)
        self.assertAlmostEqual(got[0]["distance_m"], 3749.5, delta=0.05)

    def test_users_gaps_midnight_and_spells(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "two.nmea")
            with open(path, "w", newline="") as f:
                f.write(SESSION)
            rows = jsonl(run("nmea", "--format", "jsonl", path))
            got = jsonl(run("stats", "--format", "jsonl", path))
            table = run("stats", "--format", "table", path)
        self.assertEqual([g.get("user") for g in got], [None, "anna", "ben"])
        user_of, current = [], None
        for r in rows:
            if r["kind"] == "USER":
                current = r["user_id"]
            user_of.append(current)
        compare(self, got[0], expected(rows), "file")
        for g in got[1:]:
            mine = [r for r, u in zip(rows, user_of) if u == g["user"]]
            compare(self, g, expected(mine), g["user"])
        anna = got[1]
        # Hand-checked: the day rolls over, the gap is listed, the spells.
        self.assertEqual((anna["from"], anna["to"]), ("23:59:50.000", "00:00:44.500 +1d"))
        self.assertEqual(anna["span_s"], 54.5)
        self.assertEqual(anna["time_to_first_fix_s"], 2.0)
        self.assertEqual(anna["time_to_rtk_fixed_s"], 5.0)
        self.assertEqual((anna["fixed_to_float"], anna["float_to_fixed"]), (1, 1))
        self.assertEqual(anna["longest_float_s"], 3.5)
        self.assertEqual(anna["longest_no_fix_s"], 3.0)
        self.assertEqual(anna["cadence"]["listed"],
                         [{"line": 12, "from": "00:00:00.500 +1d", "to": "00:00:40.500 +1d",
                           "seconds": 40.0}])
        self.assertEqual(anna["age_s"], {"count": 8, "min": 0.8, "median": 1.2, "p95": 7.5, "max": 7.5})
        self.assertEqual(anna["stations"], [17, 18])
        self.assertEqual(got[2]["stations"], [0])
        self.assertEqual(got[2]["qualities"][0], {"name": "unreadable", "gga": 1, "seconds": 0.0, "share": 0.0})
        self.assertFalse(anna["dated"])
        self.assertIn("cadence.gaps                  1", table)
        self.assertIn("user                          ben", table)

    def test_gap_option_and_errors(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "two.nmea")
            with open(path, "w", newline="") as f:
                f.write(SESSION)
            wide = jsonl(run("stats", "--format", "jsonl", "--gap", "60", path))[0]
            narrow = jsonl(run("stats", "--format", "jsonl", "--gap", "1.5", path))[0]
            self.assertEqual(wide["cadence"]["gaps"], 0)
            self.assertEqual(narrow["cadence"]["gaps"], 4)
            # The 40 s without a GGA is held by the fixed quality only when
            # no gap cuts it.
            fixed = lambda f: [q for q in f["qualities"] if q.get("quality") == 4][0]["seconds"]
            self.assertEqual(fixed(wide) - fixed(jsonl(run("stats", "--format", "jsonl", path))[0]), 40.0)
            run("stats", "--gap", "0", path, code=2)
            run("stats", "--format", "csv", path, code=2)
            run("stats", os.path.join(d, "missing.nmea"), code=1)
            # A file given twice is two files; its users run on.
            twice = jsonl(run("stats", "--format", "jsonl", path, path))
            self.assertEqual([g.get("user") for g in twice], [None, None, "anna", "ben"])
            self.assertEqual(twice[2]["gga"], 2 * jsonl(run("stats", "--format", "jsonl", path))[1]["gga"])
        self.assertEqual(len(jsonl(run("stats", "--format", "jsonl", stdin=SESSION))), 3)

    def test_report_nmea_and_first_run_agree(self):
        path = os.path.join(SOURCE, "examples", "rover.nmea")
        stats = jsonl(run("stats", "--format", "jsonl", path))[0]
        with tempfile.TemporaryDirectory() as d:
            page = os.path.join(d, "report.html")
            run("report", path, "-o", page)
            with open(page, encoding="utf-8") as f:
                text = html.unescape(f.read())
            out = subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "first_run.py"),
                                  TOOL, d, path, os.path.join(SOURCE, "examples", "records.bin")],
                                 capture_output=True, text=True, check=True).stdout
        def assertIn(want, text):
            self.assertTrue(want in text, want)

        def assertRegex(text, pattern):
            self.assertTrue(re.search(pattern, text), pattern)

        km = "%.3f km" % (stats["distance_m"] / 1000)
        assertIn("<th>Distance travelled</th><td>%s</td>" % km, text)
        assertIn("<th>Span</th><td>0h 03m 59s</td>", text)
        assertIn("<th>GGA fixes</th><td class=n>%d</td>" % stats["fixes"], text)
        assertIn("<th>GGA without a fix</th><td class=n>%d</td>" % stats["no_fix"], text)
        for q in stats["qualities"]:
            assertRegex(text, r"%s</td><td class=n>%d</td><td class=n>%.1f %%"
                             % (re.escape(q["name"]), q["gga"], 100 * q["share"]))
        nmea_summary = subprocess.run([TOOL, "nmea", "--format", "jsonl", path],
                                      capture_output=True, text=True).stderr
        assertIn("GGA?: %d" % stats["gga_refused"], nmea_summary)
        assertIn("<td>GGA?</td><td class=n>%d</td>" % stats["gga_refused"], text)
        assertIn("GGA header with 12 commas, 14 expected", text)
        assertIn("  distance  %.2f km along %d GGA fixes" % (stats["distance_m"] / 1000, stats["fixes"]), out)
        assertIn("(%d min %02d s)" % divmod(int(stats["span_s"]), 60), out)


if __name__ == "__main__":
    TOOL, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
