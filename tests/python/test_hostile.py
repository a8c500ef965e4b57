# SPDX-License-Identifier: BSD-2-Clause
"""Mutated samples through every entry point: each answers with a value or
one of Python's own exceptions, never a crash (the suite also runs under
AddressSanitizer)."""

import glob
import random

import gnssrec
from conftest import source_path

KNOWN = {"GGA", "ADV110", "CMD_DATA", "CMD_REF_MOV", "CMD_REF_DIST", "USER", "GGK", "CMD_OPTIONS",
         "CMD_STATUS", "CMD_STATIONS", "CMD_NETWORK", "CMD_EVENTS", "GPUID", "MRES"}
# A known header with a comma count the library refuses is its kind with "?".
KINDS = KNOWN | {"UNKNOWN"} | {k + "?" for k in KNOWN}


def samples(corpus):
    out = []
    for name in sorted(glob.glob(source_path("fuzz", "corpus", corpus, "*"))):
        with open(name, "rb") as f:
            out.append(f.read())
    return out


def mutations(seeds, count, rng):
    """Byte flips, cuts, splices and repeats of the seeds."""
    for _ in range(count):
        data = bytearray(rng.choice(seeds))
        for _ in range(rng.randint(1, 4)):
            what = rng.randrange(4)
            if what == 0 and data:
                data[rng.randrange(len(data))] = rng.randrange(256)
            elif what == 1 and data:
                del data[rng.randrange(len(data)) :]
            elif what == 2:
                other = rng.choice(seeds)
                data[rng.randint(0, len(data)) : rng.randint(0, len(data))] = other[: rng.randint(0, len(other))]
            else:
                at = rng.randint(0, len(data))
                data[at:at] = bytes([rng.randrange(256)]) * rng.randint(1, 8)
        yield bytes(data)


def test_mutated_archives_load_or_raise_archive_errors():
    rng = random.Random(18)
    seeds = [s for c in ("station_list", "nmea_archive", "online_status", "vrp_status", "dump") for s in samples(c)]
    seeds = [s for s in seeds if s]
    loaded = 0
    for data in mutations(seeds, 3000, rng):
        try:
            record = gnssrec.load(data)
        except gnssrec.ArchiveError as e:
            assert e.status in ("truncated", "foreign", "too_new", "short_header", "trailing")
            assert 0 <= e.offset <= len(data)
            continue
        loaded += 1
        # A loaded record stores bytes that load back as the same record.
        assert gnssrec.load(record.to_bytes()) == record
        assert type(record).from_dict(record.to_dict()).to_bytes() == record.to_bytes()
    assert loaded > 0


def test_mutated_sentences_give_values_of_their_types():
    rng = random.Random(7)
    seeds = [s for s in samples("nmea_sentence") if s]
    with open(source_path("examples", "rover.nmea"), "rb") as f:
        seeds += f.read().split(b"\r\n")[:40]
    lines = list(mutations(seeds, 3000, rng))
    for line in lines:
        s = gnssrec.Sentence(line)
        assert s.kind in KINDS, line
        assert (s.reason is not None) == s.kind.endswith("?"), line
        for name in ("gga_pos", "ggk_pos", "adv110_pos", "ref_mov_pos"):
            pos = getattr(s, name)(degrees=True)
            assert pos is None or (len(pos) == 3 and all(isinstance(v, float) for v in pos))
        for name in ("gga_time", "gga_hdop", "ggk_time", "ggk_pdop", "ref_dist_distance"):
            v = getattr(s, name)()
            assert v is None or isinstance(v, float)
        for name in ("gga_quality", "gga_num_sats", "ggk_quality", "ggk_num_sats", "ref_mov_station_id"):
            v = getattr(s, name)()
            assert v is None or isinstance(v, int)
        s.cmd_data_mode(), s.cmd_data_is_on(), s.user_id(), s.req_stations()
        s.gpuid_project(), s.gpuid_project_details(), s.checksum
    # The whole batch decodes to the same kinds and checksum states, line by
    # line (both drop a line end; a line with an LF inside is two lines).
    plain = [line for line in lines if b"\n" not in line.rstrip(b"\n")]
    columns = gnssrec.decode_nmea(plain)
    assert list(columns["kind"]) == [gnssrec.Sentence(line).kind for line in plain]
    assert list(columns["checksum"]) == [gnssrec.Sentence(line).checksum for line in plain]
