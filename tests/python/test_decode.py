# SPDX-License-Identifier: BSD-2-Clause
"""decode_nmea against the tool's `nmea --format jsonl`, bit for bit, and
its inputs, errors, GIL and memory."""

import errno
import math
import os
import resource
import struct
import subprocess
import sys
import textwrap
import signal
import threading
import time

import numpy
import pytest

import gnssrec
from conftest import generated_session, run_tool, source_path, tool_double

FLOAT_COLUMNS = ["lat_deg", "lon_deg", "height", "time_of_day", "age"]
INT_COLUMNS = ["quality", "sats", "station"]
KEYS = ["line", "kind", "lat_deg", "lon_deg", "height", "time", "time_of_day", "quality", "sats", "dop", "age",
        "station", "checksum"]


def bits(x):
    return struct.pack("<d", x)


def iso(text):
    """The tool's ISO time, as NumPy reads a UTC instant."""
    assert text.endswith("Z"), text
    return numpy.datetime64(text[:-1], "ns")


def assert_equals_tool(columns, rows, dated=None):
    """Every column against the tool's JSON Lines, row for row. `time` is the
    tool's time_iso where it gives one; `dated` (line -> ISO text) gives the
    rest of the dated rows (the map output's fix times), all others NaT."""
    assert list(columns) == KEYS
    assert all(len(c) == len(rows) for c in columns.values())
    assert columns["line"].dtype == numpy.int64 and columns["quality"].dtype == numpy.int64
    assert columns["time"].dtype == numpy.dtype("datetime64[ns]")
    last = None  # the last dated row's time
    for i, row in enumerate(rows):
        where = (i, row)
        assert columns["line"][i] == row["line"], where
        assert columns["kind"][i] == row["kind"], where
        for key in FLOAT_COLUMNS:
            got = float(columns[key][i])
            if key in row:
                assert bits(got) == bits(tool_double(row[key])), (key, where)
            else:
                assert math.isnan(got), (key, where)
        for key in INT_COLUMNS:
            assert columns[key][i] == row.get(key, gnssrec.MISSING), (key, where)
        assert columns["checksum"][i] == row["checksum"], where
        dop = row.get("hdop", row.get("pdop"))
        got = float(columns["dop"][i])
        assert bits(got) == bits(tool_double(dop)) if dop is not None else math.isnan(got), where
        text = row.get("time_iso") or (dated or {}).get(row["line"])
        got = columns["time"][i]
        if text is not None:
            assert got == iso(text), where
        elif dated is not None and row["kind"] == "GGA" and last is not None and "time_of_day" in row:
            # A GGA that is no fix of the map (quality 0, no position) after
            # a dated one: its time of day on the day within half a day of
            # the last dated row.
            day = got.astype("datetime64[D]")
            assert got - day == numpy.timedelta64(round(tool_double(row["time_of_day"]) * 1000), "ms"), where
            assert abs(got - last) <= numpy.timedelta64(12, "h"), where
        else:
            assert numpy.isnat(got), where
        if not numpy.isnat(got):
            last = got


def map_times(path, *args):
    """line -> the time the tool's map output gives a dated fix."""
    collection = run_tool("nmea", "--format", "geojson", *args, str(path), whole=True)
    return {
        f["properties"]["line"]: f["properties"]["time"]
        for f in collection["features"]
        if f["geometry"]["type"] == "Point" and "time" in f["properties"]
    }


def test_sample_session_equals_the_tool():
    path = source_path("examples", "rover.nmea")
    columns = gnssrec.decode_nmea(path)
    dated = map_times(path)
    assert len(dated) > 200
    assert_equals_tool(columns, run_tool("nmea", "--format", "jsonl", path), dated)
    # The tool's map output gives the checksum state of every fix.
    collection = run_tool("nmea", "--format", "geojson", path, whole=True)
    fixes = {
        f["properties"]["line"]: f["properties"]["checksum"] for f in collection["features"] if f["geometry"]["type"] == "Point"
    }
    assert len(fixes) > 200
    for line, state in fixes.items():
        assert columns["checksum"][line - 1] == state, line


@pytest.mark.parametrize(
    "line,state",
    [
        (b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", "ok"),
        (b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", "bad"),
        (b"$PQXR,CMD,REF,MOV,12,48.1485,11.5681,520.0*4c", "ok"),
        (b"$PQXR,USER,rover17*6", "bad"),
        (b"$PQXR,USER,rover17*60 \t", "ok"),  # blanks after the *hh
        (b"$PQXR,USER,rover17*60\r", "ok"),  # what CR CR LF leaves of a line
        (b"$PQXR,USER,rover17*60 x", "bad"),
        (b"$PQXR,USER,rover17*6G", "bad"),
        (b"$PQXR,USER,rover17", "none"),
        (b"PQXR,USER,rover17*60", "none"),
        (b"", "none"),
    ],
)
def test_checksum_states(line, state):
    assert gnssrec.decode_nmea([line])["checksum"][0] == state
    assert gnssrec.Sentence(line).checksum == state


@pytest.mark.parametrize("reference", [None, "2024-05-17", "2024-05-17T00:00:00", "2024-05-18T06:00:00.500"])
def test_generated_session_equals_the_tool(tmp_path, reference):
    path = generated_session(str(tmp_path / "big.nmea"), 4000, 11)
    given = ["--reference", reference] if reference else []
    rows = run_tool("nmea", "--format", "jsonl", *given, path)
    # With a reference the tool dates every GGA itself; without one, the
    # fixes after a GGK are dated as its map output dates them.
    dated = None if reference else map_times(path)
    assert_equals_tool(gnssrec.decode_nmea(path, reference=reference), rows, dated)


def test_awkward_lines_equal_the_tool(tmp_path):
    gga = b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"
    data = b"".join(
        [
            gga + b"\r\n",  # CR LF
            b"\n",  # an empty line
            b"$PQXR,USER,r\xfcver\x00*00\n",  # Latin-1 and NUL bytes
            b"$GPGGA," + b"9" * (gnssrec.MAX_LINE_BYTES + 5) + b"\n",  # too long: skipped, still counted
            b"$PQXR,CMD,REF,MOV,12,48.1485,11.5681,520.0*4C\n",
            b"\r\n",
            gga,  # no final line end
        ]
    )
    path = tmp_path / "awkward.nmea"
    path.write_bytes(data)
    rows = run_tool("nmea", "--format", "jsonl", str(path), check=False)
    with pytest.warns(RuntimeWarning, match=r"awkward.nmea:4: line longer than"):
        columns = gnssrec.decode_nmea(path)
    assert_equals_tool(columns, rows)
    assert list(columns["line"]) == [1, 2, 3, 5, 6, 7]


# (line, the kind the tool names, GGA time of day without a reference)
REFUSED_AND_MIDNIGHT = [
    (b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,,*47", "GGA?", None),
    (b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M*47", "GGA?", None),
    (b"$PQXR,CMD,REF,DIST,1,2*00", "CMD_REF_DIST?", None),
    (b"$PQXR,GGK,123", "GGK?", None),
    (b"$GPGGA,235959.60,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", "GGA", 86399.6),
    (b"$GPGGA,235959.40,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", "GGA", 86399.4),
    (b"$GPGGA,000000.20,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", "GGA", 0.2),
]


def test_refused_headers_and_fixes_at_midnight_equal_the_tool(tmp_path):
    path = tmp_path / "edges.nmea"
    path.write_bytes(b"".join(line + b"\n" for line, _, _ in REFUSED_AND_MIDNIGHT))
    columns = gnssrec.decode_nmea(path)
    assert_equals_tool(columns, run_tool("nmea", "--format", "jsonl", str(path), check=False))
    for i, (line, kind, time) in enumerate(REFUSED_AND_MIDNIGHT):
        assert columns["kind"][i] == kind and gnssrec.Sentence(line).kind == kind, line
        if time is None:
            assert math.isnan(columns["time_of_day"][i]), line
        else:
            assert columns["time_of_day"][i] == pytest.approx(time, abs=1e-6), line
            assert gnssrec.Sentence(line).gga_time() == columns["time_of_day"][i], line


def test_lines_decode_as_the_file_does(tmp_path):
    path = generated_session(str(tmp_path / "s.nmea"), 300, 5)
    from_file = gnssrec.decode_nmea(path)
    with open(path, "rb") as f:
        from_binary_lines = gnssrec.decode_nmea(f)
    with open(path, "r", encoding="latin-1") as f:
        from_text_lines = gnssrec.decode_nmea(f.read().splitlines())
    for other in (from_binary_lines, from_text_lines):
        for key, column in from_file.items():
            assert column.tobytes() == other[key].tobytes(), key
    with pytest.raises(ValueError):
        gnssrec.decode_nmea(["$PQXR,USER,\u20ac*00"])
    with pytest.raises(TypeError):
        gnssrec.decode_nmea([b"$GPGGA", 7])


def test_unreadable_files_raise_oserror_with_the_reason(tmp_path):
    missing = tmp_path / "missing.nmea"
    with pytest.raises(FileNotFoundError) as e:
        gnssrec.decode_nmea(missing)
    assert e.value.errno == errno.ENOENT and e.value.filename == os.fsencode(missing)
    with pytest.raises(IsADirectoryError):
        gnssrec.decode_nmea(str(tmp_path))


def test_reading_runs_without_the_gil(tmp_path):
    # The decoder blocks in opening a FIFO until a writer comes. The writer
    # waits for a marker this thread makes while the decoder is blocked; were
    # the GIL held, the marker could only come after the writer gave up.
    fifo = tmp_path / "fifo"
    marker = tmp_path / "marker"
    os.mkfifo(fifo)
    writer = subprocess.Popen(
        [
            "sh",
            "-c",
            'i=0; while [ ! -e "$2" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; '
            '[ -e "$2" ] && echo marker || echo timeout; '
            'printf "\\$PQXR,USER,a*00\\n" > "$1"',
            "sh",
            str(fifo),
            str(marker),
        ],
        stdout=subprocess.PIPE,
    )
    result = {}
    decoder = threading.Thread(target=lambda: result.update(gnssrec.decode_nmea(fifo)))
    decoder.start()
    marker.write_bytes(b"")
    decoder.join()
    out, _ = writer.communicate()
    assert out.strip() == b"marker"
    assert list(result["kind"]) == ["USER"]


def test_a_large_session_decodes_in_bounded_memory(tmp_path):
    # 40 MB of long sentences whose columns take under 3 MB: the decoder
    # must not hold the file.
    path = tmp_path / "long.nmea"
    line = b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,," + b"x" * 2000 + b"*47\n"
    with open(path, "wb") as f:
        for _ in range(20):
            f.write(line * 1000)
    script = textwrap.dedent(
        """
        import resource, sys, gnssrec
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        columns = gnssrec.decode_nmea(sys.argv[1])
        after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print(len(columns["line"]), (after - before) * 1024)
        """
    )
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, check=True, env=os.environ)
    rows, grown = map(int, done.stdout.split())
    assert rows == 20000
    assert grown < 16 * 1024 * 1024, grown


def test_the_session_example_reports_each_quality_of_the_sample():
    pytest.importorskip("pandas")
    done = subprocess.run(
        [sys.executable, source_path("examples", "session.py"), source_path("examples", "rover.nmea")],
        capture_output=True,
        check=True,
        env=os.environ,
    )
    out = done.stdout.decode().splitlines()
    columns = gnssrec.decode_nmea(source_path("examples", "rover.nmea"))
    gga = (columns["kind"] == "GGA") & (columns["quality"] != gnssrec.MISSING)
    qualities, counts = numpy.unique(columns["quality"][gga], return_counts=True)
    assert out[0] == "rover.nmea: %d lines, %d GGA fixes over %d s" % (len(columns["line"]), gga.sum(), gga.sum())
    rows = {int(r.split()[0]): r.split() for r in out[3:]}
    assert sorted(rows) == list(qualities)
    for q, n in zip(qualities, counts):
        sats = columns["sats"][gga & (columns["quality"] == q)]
        assert int(rows[q][-4]) == n and float(rows[q][-1]) == float(numpy.median(sats)), rows[q]


# A reference outside the years the tool accepts was taken and gave times
# like 9.22e18; it is refused as nmea --reference refuses it.
@pytest.mark.parametrize("reference", [float("nan"), float("inf"), float("-inf"), 1e308, -1e20, 4e11])
def test_reference_out_of_range_is_refused(reference):
    gga = b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"
    with pytest.raises(ValueError, match=r"GPS seconds of the years 1 \.\.\. 9999"):
        gnssrec.decode_nmea([gga], reference=reference)
    # A reference within those years dates the GGA.
    assert not numpy.isnat(gnssrec.decode_nmea([gga], reference=1.4e9)["time"][0])


@pytest.mark.parametrize("source", ["path", "lines"])
def test_ctrl_c_interrupts_a_decode(tmp_path, source):
    # A session that takes about a second to decode, from its file or from a
    # list of its lines; SIGINT shortly after the start must reach the caller
    # as KeyboardInterrupt within about 0.2 s, not when the decode is over.
    path = tmp_path / "long.nmea"
    with open(path, "wb") as f:
        f.write(b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n" * 2000000)
    script = textwrap.dedent(
        """
        import sys, gnssrec
        source = sys.argv[1]
        if sys.argv[2] == "lines":
            with open(source, "rb") as f:
                source = f.read().splitlines()
        print("go", flush=True)
        try:
            gnssrec.decode_nmea(source)
            print("finished", flush=True)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        """
    )
    child = subprocess.Popen([sys.executable, "-c", script, str(path), source], stdout=subprocess.PIPE)
    assert child.stdout.readline() == b"go\n"
    time.sleep(0.1)
    child.send_signal(signal.SIGINT)
    sent = time.monotonic()
    out = child.communicate(timeout=30)[0]
    took = time.monotonic() - sent
    assert out == b"interrupted\n"
    assert took < 0.3, took
