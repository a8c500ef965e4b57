#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""GGA age of corrections and reference station: `gnssrec nmea` against
gpsd's gpsdecode on the same sentences.

    corrections_test.py GNSSREC
"""
import functools
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = None


def checksum(body):
    return "$%s*%02X" % (body, functools.reduce(lambda a, c: a ^ c, body.encode(), 0))


# The shapes receivers write fields 13 and 14 in: an RTK rover (age and
# station), a DGPS receiver with the "0000" placeholder and no age, one with
# neither, a station at the RTCM limit and beyond it, a long age.
SENTENCES = [
    "$GNGGA,132819.60,4134.49795459,N,09345.03431408,W,2,10,0.9,278.161,M,-31.442,M,6.6,0133*6A",
    "$GPGGA,132823.30,4134.49925615,N,09345.03415818,W,2,09,1.0,278.845,M,-31.442,M,10.2,0133*40",
    "$GPGGA,213121.000,4404.1295864,N,12118.8685453,W,2,07,1.2,1102.537,M,-20.300,M,,0000*5F",
    "$GPGGA,213950.00,5250.53669,N,00542.34920,E,1,09,1.03,-6.0,M,45.8,M,,*7B",
    checksum("GPGGA,101011.00,4807.0380,N,01131.0000,E,4,12,0.7,545.4,M,46.9,M,0.4,1023"),
    checksum("GPGGA,101012.00,4807.0380,N,01131.0000,E,5,12,0.7,545.4,M,46.9,M,35.0,4095"),
]
# Where the two differ, on purpose: gpsd publishes the age only with a
# station, and drops an age of 0 at station 0; gnssrec shows what the
# sentence says (a station only beside an age).
DIFFERENT = [
    (checksum("GPGGA,101010.00,4807.0380,N,01131.0000,E,4,12,0.7,545.4,M,46.9,M,1.0,"),
     (1.0, None)),
    (checksum("GPGGA,101013.00,4807.0380,N,01131.0000,E,4,12,0.7,545.4,M,46.9,M,0.0,0000"),
     (0.0, 0)),
]
# gpsdecode reports a sentence when the cycle it belongs to ends: another
# GGA with a different time before it starts one.
WARM_UP = checksum("GPGGA,235959.00,4134.49821229,N,09345.03351845,W,1,09,1.0,278.020,M,-31.442,M,,")


def gpsdecode(sentence):
    out = subprocess.run(["gpsdecode", "-j"], input=WARM_UP + "\n" + sentence + "\n",
                         capture_output=True, text=True, check=True).stdout.splitlines()
    tpv = [json.loads(line) for line in out if '"TPV"' in line]
    if len(tpv) != 1:
        raise AssertionError("gpsdecode gave %d reports for %s" % (len(tpv), sentence))
    return tpv[0].get("dgpsAge"), tpv[0].get("dgpsSta")


class CorrectionsTest(unittest.TestCase):
    def test_nmea_equals_gpsdecode(self):
        self.assertIsNotNone(shutil.which("gpsdecode"),
                             "gpsdecode is not installed: the Debian package gpsd-clients is needed "
                             "(scripts/install-deps.sh)")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "corrections.nmea")
            with open(path, "w") as f:
                f.write("\r\n".join(SENTENCES + [s for s, _ in DIFFERENT]) + "\r\n")
            rows = [json.loads(line) for line in subprocess.run(
                [TOOL, "nmea", "--format", "jsonl", path], capture_output=True, text=True,
                check=True).stdout.splitlines()]
        self.assertEqual([r["kind"] for r in rows], ["GGA"] * (len(SENTENCES) + len(DIFFERENT)))
        seen = set()
        for sentence, row in zip(SENTENCES, rows):
            age, station = gpsdecode(sentence)
            self.assertEqual((row.get("age"), row.get("station")), (age, station), sentence)
            seen.add((age is None, station is None))
        # Both with values and without, so that the comparison shows something.
        self.assertEqual(seen, {(False, False), (True, True)})
        for (sentence, ours), row in zip(DIFFERENT, rows[len(SENTENCES):]):
            self.assertEqual(gpsdecode(sentence), (None, None), sentence)
            self.assertEqual((row.get("age"), row.get("station")), ours, sentence)


if __name__ == "__main__":
    TOOL = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
