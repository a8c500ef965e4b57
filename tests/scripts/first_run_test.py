#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The first-run summary against sessions whose answers are known by hand."""
import importlib.util
import math
import os
import sys
import unittest

spec = importlib.util.spec_from_file_location(
    "first_run", os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "first_run.py"))
first_run = importlib.util.module_from_spec(spec)
spec.loader.exec_module(first_run)

ARCMIN = math.radians(1 / 60.0)


def gga(lat_arcmin, lon_arcmin, time, quality=4):
    return {"kind": "GGA", "lat_rad": lat_arcmin * ARCMIN, "lon_rad": lon_arcmin * ARCMIN,
            "time": time, "quality": quality}


def line(lines, label):
    found = [l for l in lines if l.split()[:1] == [label]]
    return found[0] if found else None


class SummaryTest(unittest.TestCase):
    def test_distance_span_and_qualities(self):
        # Two arc minutes north along a meridian on the mean-radius sphere,
        # with an invalid fix far away in between that must not count.
        rows = [gga(0, 0, 3600.0), gga(600, 600, 3601.0, quality=0), gga(1, 0, 3660.0),
                gga(2, 0, 3720.0, quality=5),
                {"kind": "GGK", "quality": 3, "time_iso": "2024-05-17T01:02:00.000"},
                {"kind": "USER"}]
        lines = first_run.summarize_session(rows)
        expected_km = 2 * first_run.EARTH_RADIUS_M * ARCMIN / 1000.0  # 3.71 km
        self.assertEqual(line(lines, "distance"),
                         "  distance  %.2f km along 3 GGA fixes" % expected_km)
        self.assertEqual(line(lines, "span"),
                         "  span      2024-05-17 01:00:00 to 01:02:00 UTC (2 min 00 s)")
        self.assertEqual(line(lines, "GGA"), "  GGA fixes invalid 1, RTK fixed 2, RTK float 1")
        self.assertEqual(line(lines, "GGK"), "  GGK fixes RTK fixed 1")
        self.assertEqual(line(lines, "kinds"), "  kinds     GGA 4, GGK 1, USER 1")

    def test_span_across_midnight(self):
        rows = [gga(0, 0, 86390.0), gga(0, 1, 86399.0), gga(0, 2, 10.0)]
        lines = first_run.summarize_session(rows)
        self.assertEqual(line(lines, "span"), "  span      23:59:50 to 00:00:10 UTC (0 min 20 s)")

    def test_no_fixes_no_distance_but_a_span(self):
        # GGA without a fix count for the span (as in gnssrec stats), never
        # for the distance.
        lines = first_run.summarize_session([{"kind": "USER"}, gga(0, 0, 5.0, quality=0),
                                             gga(9, 9, 65.0, quality=0)])
        self.assertEqual(line(lines, "span"), "  span      00:00:05 to 00:01:05 UTC (1 min 00 s)")
        self.assertIsNone(line(lines, "distance"))

    def test_sample_rows_take_the_first_of_each_kind(self):
        table = "\n".join(["line  kind  lat", "1     USER", "2     GGA   1.0",
                           "3     GGA   2.0", "4     UNKNOWN", "5     GGK   3.0  "])
        self.assertEqual(first_run.sample_rows(table),
                         ["line  kind  lat", "1     USER", "2     GGA   1.0", "5     GGK   3.0"])


if __name__ == "__main__":
    unittest.main()
