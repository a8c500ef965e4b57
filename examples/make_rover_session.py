#!/usr/bin/env python3
"""Writes a realistic rover session: a rover driving a loop near a reference
station at 1 Hz, as a network server receives it from a dial-in user.

    python3 make_rover_session.py                 > rover.nmea
    python3 make_rover_session.py --seconds 10000 > big.nmea

The output is deterministic for the same arguments.
"""
import argparse
import math
import random


def checksum(body):
    c = 0
    for ch in body.encode("latin-1"):
        c ^= ch
    return "%02X" % c


def sentence(body):
    return "$%s*%s" % (body, checksum(body))


def ddmm(value, degree_digits):
    v = abs(value)
    deg = int(v)
    minutes = (v - deg) * 60.0
    return "%0*d%010.7f" % (degree_digits, deg, minutes)


def hms(t):
    t = t % 86400.0
    h = int(t // 3600)
    m = int((t % 3600) // 60)
    s = t - h * 3600 - m * 60
    return "%02d%02d%05.2f" % (h, m, s)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=int, default=240)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rnd = random.Random(args.seed)

    # Reference station near Munich; the rover drives a 300 m loop around it.
    ref_lat, ref_lon, ref_h = 48.1485, 11.5681, 520.0
    start = 12 * 3600 + 30 * 60  # 12:30:00 on 2024-05-17
    date = "051724"  # mmddyy
    out = []
    out.append(sentence("PQXR,USER,rover17"))
    out.append(sentence("GPUID,Bridge survey,Pier 4"))
    out.append(sentence("PQXR,CMD,DATA,ON"))
    out.append(sentence("PQXR,CMD,REF,MOV,12,48.1485,11.5681,520.0"))
    out.append(sentence("PQXR,CMD,STATIONS,10.5,3,1.0,2.0,3.0"))

    for i in range(args.seconds):
        t = start + i
        a = 2 * math.pi * i / 120.0
        lat = ref_lat + (300.0 * math.sin(a)) / 111320.0
        lon = ref_lon + (300.0 * math.cos(a)) / (111320.0 * math.cos(math.radians(ref_lat)))
        alt = ref_h + 2.0 * math.sin(a * 3) + rnd.uniform(-0.02, 0.02)
        phase = (i // 30) % 4
        quality = [1, 2, 5, 4][phase]
        sats = 9 + (i // 17) % 5
        hdop = [1.4, 0.9, 0.8, 0.6][phase]
        if i % 57 == 20:
            # Lost fix: an empty no-fix sentence.
            out.append(sentence("GPGGA,%s,,,,,0,00,99.99,,,,,," % hms(t)))
        else:
            talker = "GN" if i % 2 else "GP"
            out.append(sentence("%sGGA,%s,%s,%s,%s,%s,%d,%02d,%.1f,%.3f,M,47.312,M,%s,%s" % (
                talker, hms(t), ddmm(lat, 2), "N" if lat >= 0 else "S", ddmm(lon, 3),
                "E" if lon >= 0 else "W", quality, sats, hdop, alt - 47.312,
                "1.0" if quality > 1 else "", "0012" if quality > 1 else "")))
        if i % 10 == 5:
            eht = "EHT%.3f" % (alt + 0.0)
            if i % 20 == 5:
                out.append(sentence("PQXR,GGK,%s,%s,%s,N,%s,E,3,%02d,%.1f,%s,M" % (
                    hms(t), date, ddmm(lat, 2), ddmm(lon, 3), sats, hdop + 0.4, eht)))
            else:
                out.append(sentence("GPGGK,%s,%s,%s,N,%s,E,3,%02d,%.1f,%s,M" % (
                    hms(t), date, ddmm(lat, 2), ddmm(lon, 3), sats, hdop + 0.4, eht)))
        if i % 30 == 15:
            out.append(sentence("PKWDADV,110,%.7f,%.7f,%.3f" % (lat, lon, alt)))
        if i % 60 == 40:
            out.append(sentence("PQXR,CMD,REF,DIST,%.1f" % (1500.0 + i)))
        if i % 90 == 45:
            out.append(sentence("PQXR,CMD,STATUS"))
        if i == 100:
            out.append(sentence("PQXR,CMD,DATA,SLOWOBS"))
        if i % 73 == 30:
            # What else reaches a server: other talkers' sentences, line
            # noise and a GGA that lost a field on the way.
            out.append(sentence("GPRMC,%s,A,%s,N,%s,E,0.5,54.7,%s,,,A" % (
                hms(t), ddmm(lat, 2), ddmm(lon, 3), "170524")))
            out.append("$GPGGA,%s,%s,N,%s,E,1,08,0.9,545.4,M,46.9,M*47" % (
                hms(t), ddmm(lat, 2), ddmm(lon, 3)))
            out.append("\x7f\x02garbage \x01 line")
    out.append(sentence("PQXR,CMD,DATA,OFF"))
    print("\r\n".join(out), end="\r\n")


if __name__ == "__main__":
    main()
