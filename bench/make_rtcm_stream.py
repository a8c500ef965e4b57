#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes a synthetic RTCM 3 stream of a reference station to standard output:
every second an MSM7 epoch of GPS, GLONASS, Galileo and BeiDou (headers with
their masks, observation bytes of the sizes real streams have), every ten
seconds 1005 and 1230, every thirty 1033.

    make_rtcm_stream.py [--seconds N] [--station ID]
"""
import argparse
import random
import sys


def crc24q(data):
    crc = 0
    for byte in data:
        crc ^= byte << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


class Bits:
    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, n, v):
        self.value = (self.value << n) | (v & ((1 << n) - 1))
        self.count += n
        return self

    def text(self, s):
        self.put(8, len(s))
        for c in s.encode("latin-1"):
            self.put(8, c)
        return self

    def bytes(self):
        pad = -self.count % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big")


def frame(payload):
    head = bytes([0xD3, len(payload) >> 8, len(payload) & 0xFF]) + payload
    return head + crc24q(head).to_bytes(3, "big")


def msm7(number, station, epoch, sats, sigs, multiple, rng):
    b = Bits().put(12, number).put(12, station).put(30, epoch).put(1, multiple)
    b.put(3, 0).put(7, 0).put(2, 0).put(2, 0).put(1, 1).put(3, 7)
    mask = 0
    for s in sats:
        mask |= 1 << (64 - s)
    b.put(64, mask)
    smask = 0
    for s in sigs:
        smask |= 1 << (32 - s)
    b.put(32, smask)
    cells = len(sats) * len(sigs)
    b.put(cells, (1 << cells) - 1)
    # Satellite data 36 bits and signal data 80 bits a cell (MSM7).
    body = len(sats) * 36 + cells * 80
    for _ in range(body // 8):
        b.put(8, rng.randrange(256))
    return frame(b.bytes())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--station", type=int, default=633)
    args = ap.parse_args()
    rng = random.Random(26)
    out = sys.stdout.buffer
    st = args.station
    gps, glo, gal, bds = [2, 5, 7, 13, 15, 18, 20, 29, 30], [1, 7, 8, 9, 17, 18, 24], \
        [1, 4, 9, 13, 21, 26, 31, 33], [6, 9, 14, 16, 21, 27]
    for t in range(args.seconds):
        tow = (333000000 + t * 1000) % 604800000
        out.write(msm7(1077, st, tow, gps, [2, 16], 1, rng))
        glo_tod = (3 << 27) | ((85000000 + t * 1000) % 86400000)
        out.write(msm7(1087, st, glo_tod, glo, [2, 8], 1, rng))
        out.write(msm7(1097, st, tow, gal, [2, 15], 1, rng))
        out.write(msm7(1127, st, tow - 14000, bds, [2, 14], 0, rng))
        if t % 10 == 0:
            p = Bits().put(12, 1005).put(12, st).put(6, 0).put(1, 1).put(1, 1).put(1, 1).put(1, 0)
            p.put(38, -23860727310).put(1, 1).put(1, 0).put(38, -39221925049).put(2, 0)
            p.put(38, 44143634131)
            out.write(frame(p.bytes()))
            out.write(frame(Bits().put(12, 1230).put(12, st).put(1, 1).put(3, 0).put(4, 0xF)
                            .put(16, 150).put(16, -75).put(16, 300).put(16, -2).bytes()))
        if t % 30 == 0:
            d = Bits().put(12, 1033).put(12, st).text("TRM59800.00     SCIS").put(8, 0).text("5000118")
            d.text("TRIMBLE NETR9").text("5.45").text("5036K69722")
            out.write(frame(d.bytes()))


if __name__ == "__main__":
    main()
