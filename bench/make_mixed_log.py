#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes a mixed receiver log from a rover session: after each GGA of the
session, the other sentences a receiver sends in the same epoch (GSA, three
GSV, RMC, VTG, GLL, ZDA), so that most lines are of no type the library
reads, as in a real capture.

    python3 make_mixed_log.py session.nmea > mixed.nmea

The output is deterministic for the same session.
"""
import os
import random
import sys

# The sentence framing of the session generator beside the sample data.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "examples"))
from make_rover_session import sentence  # noqa: E402


def epoch(fields, rnd):
    """The epoch's other sentences, from the fields of its GGA."""
    talker = fields[0][1:3]
    time, lat, ns, lon, ew = fields[1:6]
    sats = [rnd.randrange(1, 33) for _ in range(12)]
    out = [sentence("%sGSA,A,3,%s,1.8,%s,1.2" % (
        talker, ",".join("%02d" % s for s in sats), fields[8] or "99.9"))]
    for part in range(3):
        views = ",".join("%02d,%02d,%03d,%02d" % (
            s, rnd.randrange(5, 90), rnd.randrange(0, 360), rnd.randrange(20, 50))
            for s in sats[part * 4:part * 4 + 4])
        out.append(sentence("GPGSV,3,%d,12,%s" % (part + 1, views)))
    speed = rnd.uniform(0.0, 30.0)
    course = rnd.uniform(0.0, 360.0)
    out.append(sentence("%sRMC,%s,A,%s,%s,%s,%s,%.2f,%.1f,170524,,,A" % (
        talker, time, lat, ns, lon, ew, speed, course)))
    out.append(sentence("%sVTG,%.1f,T,,M,%.2f,N,%.2f,K,A" % (
        talker, course, speed, speed * 1.852)))
    out.append(sentence("%sGLL,%s,%s,%s,%s,%s,A,A" % (talker, lat, ns, lon, ew, time)))
    out.append(sentence("%sZDA,%s,17,05,2024,00,00" % (talker, time)))
    return out


def main():
    rnd = random.Random(11)
    with open(sys.argv[1], encoding="latin-1", newline="") as f:
        lines = f.read().split("\r\n")
    out = []
    for line in lines:
        if not line:
            continue
        out.append(line)
        fields = line.split(",")
        if len(fields) > 9 and fields[0][3:] == "GGA" and fields[2]:
            out.extend(epoch(fields, rnd))
    sys.stdout.write("\r\n".join(out) + "\r\n")


if __name__ == "__main__":
    main()
