# SPDX-License-Identifier: BSD-2-Clause
"""gnssrec.Sentence: every getter against the tool's decoding of the same
sentences, and the cases where a getter says no."""

import glob
import math

import pytest

import gnssrec
from conftest import run_tool, source_path, tool_double


def sentence_lines():
    """The lines of the sentence fuzz corpus and the sample session, as the
    tool splits them."""
    files = sorted(glob.glob(source_path("fuzz", "corpus", "nmea_sentence", "*"))) + [source_path("examples", "rover.nmea")]
    lines = []
    for name in files:
        with open(name, "rb") as f:
            data = f.read()
        parts = data.split(b"\n")
        if parts and parts[-1] == b"":
            parts.pop()
        lines += [p[:-1] if p.endswith(b"\r") else p for p in parts]
    return files, lines


def put_position(out, pos_deg, pos_rad):
    if pos_rad is None:
        assert pos_deg is None
        return
    out["lat_deg"], out["lon_deg"], out["height"] = pos_deg
    out["lat_rad"], out["lon_rad"], _ = pos_rad


def getters(s):
    """The tool's fields of a sentence, from the Python getters."""
    out = {}
    kind = s.kind
    if kind in ("GGA", "GGK", "ADV110", "CMD_REF_MOV"):
        name = {"GGA": "gga_pos", "GGK": "ggk_pos", "ADV110": "adv110_pos", "CMD_REF_MOV": "ref_mov_pos"}[kind]
        put_position(out, getattr(s, name)(), getattr(s, name)(degrees=False))
    if kind == "GGA":
        for key, value in [("time", s.gga_time()), ("time_of_day", s.gga_time()), ("quality", s.gga_quality()), ("sats", s.gga_num_sats()), ("hdop", s.gga_hdop())]:
            if value is not None:
                out[key] = value
        # The tool shows the station only beside an age.
        if s.gga_correction_age() is not None:
            out["age"] = s.gga_correction_age()
            if s.gga_station_id() is not None:
                out["station"] = s.gga_station_id()
    elif kind == "GGK":
        for key, value in [("time", s.ggk_time()), ("pdop", s.ggk_pdop()), ("quality", s.ggk_quality()), ("sats", s.ggk_num_sats())]:
            if value is not None:
                out[key] = value
    elif kind == "CMD_DATA":
        if s.cmd_data_mode() is not None:
            out["mode"] = s.cmd_data_mode()
    elif kind == "CMD_REF_MOV":
        out["station"] = s.ref_mov_station_id()
    elif kind == "CMD_REF_DIST":
        if s.ref_dist_distance() is not None:
            out["distance"] = s.ref_dist_distance()
    elif kind == "CMD_STATIONS":
        value, count, values = s.req_stations()
        if value is not None:
            out["value"] = value
        if count is not None:
            out["count"] = count
        if any(v is not None for v in values):
            out["values"] = ["" if v is None else v for v in values]
    elif kind == "USER":
        if s.user_id() is not None:
            out["user_id"] = s.user_id().decode("latin-1")
    elif kind == "GPUID":
        out["project"] = s.gpuid_project().decode("latin-1")
        out["details"] = s.gpuid_project_details().decode("latin-1")
    return out


def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        a, b = tool_double(a), tool_double(b)
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def test_getters_equal_the_tool_on_every_sample_sentence():
    files, lines = sentence_lines()
    rows = run_tool("nmea", "--format", "jsonl", *files)
    assert len(rows) == len(lines)
    for row, line in zip(rows, lines):
        s = gnssrec.Sentence(line)
        assert s.text == line
        assert s.kind == row["kind"], line
        assert s.reason == row.get("reason"), line
        assert s.checksum == row["checksum"], line
        left_out = ("file", "line", "kind", "reason", "checksum", "time_iso") + (("time_of_day",) if s.kind == "GGK" else ())
        expected = {k: v for k, v in row.items() if k not in left_out}
        got = getters(s)
        assert got.keys() == expected.keys(), (line, got, expected)
        for key in expected:
            assert same(got[key], expected[key]), (line, key, got[key], expected[key])


@pytest.mark.parametrize(
    "text,call,expected",
    [
        # No latitude: no position, though the rest of the fix is there.
        (b"$GPGGA,123519,,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", "gga_pos", None),
        (b"$GPGGA,123519,,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", "gga_quality", 1),
        # A position of zero in all three is no position.
        (b"$GPGGA,123519,0000.000,N,00000.000,E,1,08,0.9,0,M,0,M,,*47", "gga_pos", None),
        # The last field is never read without a ',' or '*' after it.
        (b"$GPGGA,123519,4807.038,N,01131.000,E,1,08", "gga_num_sats", None),
        (b"$PQXR,CMD,DATA,PAUSE*00", "cmd_data_mode", "PAUSE"),
        (b"$PQXR,CMD,DATA,BOGUS*00", "cmd_data_mode", None),
        (b"$PQXR,CMD,REF,MOV,,48.1,11.5,500*00", "ref_mov_station_id", -1),
        (b"$PQXR,USER,r\xfcver\x00x*00", "user_id", b"r\xfcver\x00x"),
        (b"", "gga_hdop", None),
        # Fields 13 and 14 as read; the placeholder station is still read.
        (b"$GPGGA,1,2,N,3,E,2,09,1.0,1,M,1,M,6.6,0133*00", "gga_correction_age", 6.6),
        (b"$GPGGA,1,2,N,3,E,2,09,1.0,1,M,1,M,6.6,0133*00", "gga_station_id", 133),
        (b"$GPGGA,1,2,N,3,E,2,09,1.0,1,M,1,M,,0000*00", "gga_correction_age", None),
        (b"$GPGGA,1,2,N,3,E,2,09,1.0,1,M,1,M,,0000*00", "gga_station_id", 0),
        (b"$GPGGA,1,2,N,3,E,2,09,1.0,1,M,1,M,2.5,0012", "gga_station_id", None),
    ],
)
def test_getter_cases(text, call, expected):
    assert getattr(gnssrec.Sentence(text), call)() == expected


def test_lines_as_files_give_them_keep_their_checksum(tmp_path):
    # The sample's lines as open() gives them, text and binary, and the same
    # lines ending CR CR LF as some receivers write them: the line end is not
    # part of the sentence.
    path = source_path("examples", "rover.nmea")
    rows = run_tool("nmea", "--format", "jsonl", path)
    with open(path) as f:
        text_lines = list(f)
    with open(path, "rb") as f:
        binary_lines = list(f)
    crcrlf = tmp_path / "crcrlf.nmea"
    crcrlf.write_bytes(b"".join(line.rstrip(b"\r\n") + b"\r\r\n" for line in binary_lines))
    with open(crcrlf, "rb") as f:
        doubled = list(f)
    assert len(text_lines) == len(binary_lines) == len(doubled) == len(rows) == 295
    assert sum(row["checksum"] == "ok" for row in rows) > 280
    for row, a, b, c in zip(rows, text_lines, binary_lines, doubled):
        assert [gnssrec.Sentence(x).checksum for x in (a, b, c)] == [row["checksum"]] * 3, (row, c)
        assert gnssrec.Sentence(c).text == b.rstrip(b"\r\n")
    # The tool reads the doubled file the same way, and so does decode_nmea.
    assert [r["checksum"] for r in run_tool("nmea", "--format", "jsonl", str(crcrlf))] == [r["checksum"] for r in rows]
    assert list(gnssrec.decode_nmea(crcrlf)["checksum"]) == [r["checksum"] for r in rows]


def test_positions_are_degrees_unless_radians_are_asked():
    s = gnssrec.Sentence(b"$GPGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*47")
    lat, lon, h = s.gga_pos()
    assert (lat, lon) == pytest.approx((48.1173, -11.516666666666666), abs=1e-12) and h == pytest.approx(592.3)
    rad = s.gga_pos(degrees=False)
    assert rad[:2] == pytest.approx((math.radians(48.1173), math.radians(-11.516666666666666)), abs=1e-15)
    assert s.gga_pos(degrees=True) == s.gga_pos()


def test_texts_are_bytes_or_latin1_str():
    assert gnssrec.Sentence("$PQXR,USER,r\u00fcver*00").text == b"$PQXR,USER,r\xfcver*00"
    assert gnssrec.Sentence(bytearray(b"$PQXR,USER,a*00")).user_id() == b"a"
    with pytest.raises(ValueError):
        gnssrec.Sentence("$PQXR,USER,\u20ac*00")
    with pytest.raises(TypeError):
        gnssrec.Sentence(42)
    assert gnssrec.Sentence(b"\xff\x00garbage").kind == "UNKNOWN"
