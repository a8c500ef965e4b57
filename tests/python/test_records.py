# SPDX-License-Identifier: BSD-2-Clause
"""Records as Python values: round trips, the tool's view of the same bytes,
hostile and cut-short bytes, archives read and written, and the stubs."""

import ast
import errno
import glob
import io
import os
import re
import stat
import struct
import subprocess
import sys
import textwrap

import pytest

import gnssrec
from conftest import TOOL, source_path, tool_double

ARCHIVE_CORPORA = ["station_list", "nmea_archive", "online_status", "vrp_status", "dump"]


def snake(key):
    return re.sub(r"([A-Z])", lambda m: "_" + m.group(1).lower(), key)


def same(ours, theirs):
    """A field as to_dict(texts=str) gives it against the tool's JSON value."""
    if isinstance(ours, float):
        return struct.pack("<d", ours) == struct.pack("<d", tool_double(theirs))
    if isinstance(ours, dict):
        theirs = {snake(k): v for k, v in theirs.items()}
        return ours.keys() == theirs.keys() and all(same(ours[k], theirs[k]) for k in ours)
    if isinstance(ours, (list, tuple)):
        return len(ours) == len(theirs) and all(same(a, b) for a, b in zip(ours, theirs))
    return type(ours) is type(theirs) and ours == theirs


def tool_dump(path):
    """The tool's records of an archive and the offset of its first error."""
    if not TOOL:
        pytest.skip("GNSSREC_TOOL is not set (run through ctest)")
    done = subprocess.run([TOOL, "dump", "--format", "jsonl", path], capture_output=True)
    import json

    rows = [json.loads(line) for line in done.stdout.decode().splitlines()]
    # A record the library would store differently is shown, not an error.
    # Messages read "gnssrec: <file>: offset <n>: ...".
    errors = [
        int(m)
        for m in re.findall(rb"^gnssrec: .*?: offset (\d+): (?!.*holds bytes the library would not write)", done.stderr, re.M)
    ]
    return rows, (errors[0] if errors else None)


def sample_records():
    return list(gnssrec.read_archive(source_path("examples", "records.bin")))


def test_every_record_round_trips_byte_identically():
    with open(source_path("examples", "records.bin"), "rb") as f:
        data = f.read()
    records = sample_records()
    assert sorted(type(r).__name__ for r in records) == sorted(gnssrec.RECORD_CLASSES)
    assert b"".join(r.to_bytes() for r in records) == data
    for r in records:
        again = gnssrec.load(r.to_bytes())
        assert again == r and again.to_bytes() == r.to_bytes()
        for texts in (bytes, str):
            copy = type(r).from_dict(r.to_dict(texts=texts))
            assert copy.to_bytes() == r.to_bytes(), (type(r).__name__, texts)
        assert eval(repr(r), {"gnssrec": gnssrec}) == r
        assert [k for k in r.to_dict()] == list(type(r).fields)
        for name in type(r).fields:
            assert getattr(r, name) == r.to_dict()[name]


def test_records_hold_what_the_tool_shows():
    path = source_path("examples", "records.bin")
    rows, error = tool_dump(path)
    assert error is None
    for record, row in zip(sample_records(), rows, strict=True):
        assert type(record).__name__ == row["class"]
        fields = {k: v for k, v in row.items() if k not in ("class", "offset", "version")}
        assert same(record.to_dict(texts=str), fields), row
    # The tool's JSON builds the same records.
    with open(source_path("examples", "records.jsonl"), encoding="utf-8") as f:
        import json

        for line, record in zip(f, sample_records(), strict=True):
            row = json.loads(line)
            cls = gnssrec.RECORD_CLASSES[row.pop("class")]
            assert cls.from_dict({snake(k): _from_tool(v) for k, v in row.items()}) == record


def _from_tool(value):
    if isinstance(value, list):
        return [_from_tool(v) for v in value]
    if isinstance(value, dict):
        return {snake(k): _from_tool(v) for k, v in value.items()}
    return value


def test_fields_are_checked_when_set_and_a_bad_value_changes_nothing():
    nmea = gnssrec.CNmeaRecord(sentence=b"$GPGGA,1*00", receive_time=5)
    assert nmea.receive_time == 5.0 and isinstance(nmea.receive_time, float)
    nmea.user_name = "r\u00fcver"
    assert nmea.user_name == b"r\xfcver"
    vrp = gnssrec.CVRPStatus(week=2315, seconds=1.5)
    online = gnssrec.CRtcmOnlineStatus(reference_position=(1.0, 2, 3.5))
    assert online.reference_position == (1.0, 2.0, 3.5)
    cases = [
        (nmea, "user_name", "\u20ac", ValueError),
        (nmea, "receive_time", "soon", TypeError),
        (vrp, "week", 70000, ValueError),
        (vrp, "week", 2**80, ValueError),
        (vrp, "baselines", [{"station1": 1, "sats": [300]}], ValueError),
        (vrp, "baselines", [{"station3": 1}], ValueError),
        (online, "online", 1, TypeError),
        (online, "reference_position", (1.0, 2.0), TypeError),
        (gnssrec.NetStationList(), "issue_of_net", 2**31, ValueError),
    ]
    for record, name, value, error in cases:
        before = record.to_bytes()
        with pytest.raises(error):
            setattr(record, name, value)
        assert record.to_bytes() == before, (name, value)
    with pytest.raises(ValueError):
        gnssrec.CNmeaRecord(no_such_field=1)
    assert gnssrec.CNmeaRecord(sentence=b"a") != gnssrec.CNmeaRecord(sentence=b"b")
    # A list read from a record is a copy: changing it changes nothing.
    stations = vrp.stations
    stations.append({"id": 1})
    assert vrp.stations == []


def _header(tag, name, version):
    from zlib import crc32  # noqa: F401  (the checksum comes from the class)

    cls = next(c for c in gnssrec.RECORD_CLASSES.values() if c.class_name == name)
    return struct.pack("<IIH", tag, cls.checksum, version)


def test_hostile_and_cut_short_bytes_raise_with_offset_and_reason():
    nmea = gnssrec.CNmeaRecord(sentence=b"$GPGGA,1,2,3*00", user_name=b"u").to_bytes()
    cls = gnssrec.CNmeaRecord
    cases = [
        (b"", "short_header", 0),
        (nmea[:9], "short_header", 0),
        (struct.pack("<IIH", 9999, 1234, 1) + b"\0" * 20, "foreign", 0),
        (struct.pack("<IIH", cls.tag, cls.checksum ^ 1, 1) + b"\0" * 20, "foreign", 0),
        (struct.pack("<IIH", cls.tag, cls.checksum, cls.version + 1) + nmea[10:], "too_new", 0),
        (nmea[:-1], "truncated", 0),
        (nmea[:14], "truncated", 0),
        (nmea + b"\0", "trailing", len(nmea)),
    ]
    for data, status, offset in cases:
        with pytest.raises(gnssrec.ArchiveError) as e:
            gnssrec.load(data)
        assert (e.value.status, e.value.offset) == (status, offset), data
        assert isinstance(e.value, ValueError)
    with pytest.raises(TypeError):
        gnssrec.load("not bytes")


@pytest.mark.parametrize("path", sorted(p for c in ARCHIVE_CORPORA for p in glob.glob(source_path("fuzz", "corpus", c, "*"))))
def test_fuzz_corpora_load_as_the_tool_reads_them(path):
    with open(path, "rb") as f:
        data = f.read()
    rows, error = tool_dump(path)
    records = []
    with pytest.raises(gnssrec.ArchiveError) if error is not None else _nothing() as raised:
        for record in gnssrec.read_archive(io.BytesIO(data), chunk_size=7):
            records.append(record)
    if error is not None:
        assert raised.value.offset == error
        rows = [r for r in rows if r["offset"] < error]
    assert len(records) == len(rows)
    for record, row in zip(records, rows):
        fields = {k: v for k, v in row.items() if k not in ("class", "offset", "version")}
        ours = record.to_dict(texts=str)
        if row["class"] == "CRtcmOnlineStatus" and row["version"] < record.version:
            # An older version does not hold the dial-in and hang-up times:
            # they keep the new record's reading of the clock.
            for key in ("dialInTime", "hangUpTime"):
                del fields[key], ours[snake(key)]
        assert same(ours, fields), row
        size = len(record.to_bytes())
        # What a record holds survives its own bytes.
        assert gnssrec.load(record.to_bytes()) == record
        assert size > 0
    # load() takes exactly one record or raises; it never crashes.
    try:
        gnssrec.load(data)
    except gnssrec.ArchiveError:
        pass


class _nothing:
    def __enter__(self):
        return None

    def __exit__(self, *exc):
        return False


@pytest.mark.parametrize(
    "count,cut",
    [
        (2, 40),  # the sentence record, inside its connect time
        (4, 5),  # the virtual reference point status, inside its set name
        (4, 1),
    ],
)
def test_read_archive_yields_the_good_records_then_reports_the_cut(tmp_path, count, cut):
    good = sample_records()[:count]
    data = b"".join(r.to_bytes() for r in good)
    path = tmp_path / "cut.bin"
    path.write_bytes(data[:-cut])
    seen = []
    with pytest.raises(gnssrec.ArchiveError) as e:
        for record in gnssrec.read_archive(path, chunk_size=3):
            seen.append(record)
    assert seen == good[:-1]
    assert e.value.offset == len(data) - len(good[-1].to_bytes()) and e.value.status == "truncated"
    with pytest.raises(gnssrec.ArchiveError):
        gnssrec.load(good[-1].to_bytes()[:-cut])
    with pytest.raises(FileNotFoundError):
        list(gnssrec.read_archive(tmp_path / "missing.bin"))


def test_write_archive_replaces_the_file_only_when_complete(tmp_path):
    records = sample_records()
    path = tmp_path / "out.bin"
    assert gnssrec.write_archive(path, records) == len(records)
    assert list(gnssrec.read_archive(path)) == records
    umask = os.umask(0)
    os.umask(umask)
    assert os.stat(path).st_mode & 0o777 == 0o666 & ~umask
    before = path.read_bytes()
    with pytest.raises(TypeError):
        gnssrec.write_archive(path, [records[0], b"not a record"])
    assert path.read_bytes() == before
    assert os.listdir(tmp_path) == ["out.bin"], "no temporary file left"
    with pytest.raises(FileNotFoundError):
        gnssrec.write_archive(tmp_path / "no" / "such" / "dir.bin", records)


def test_write_archive_follows_links_and_writes_through_devices(tmp_path):
    records = sample_records()
    data = b"".join(r.to_bytes() for r in records)
    # A link: the file it names gets the records and keeps its mode; the link
    # stays a link. A dangling link makes the file it names.
    real = tmp_path / "real.bin"
    real.write_bytes(b"old")
    os.chmod(real, 0o640)
    link = tmp_path / "link.bin"
    link.symlink_to("real.bin")
    assert gnssrec.write_archive(link, records) == len(records)
    assert os.path.islink(link) and real.read_bytes() == data
    assert os.stat(real).st_mode & 0o777 == 0o640
    dangling = tmp_path / "dangling.bin"
    dangling.symlink_to("made.bin")
    gnssrec.write_archive(dangling, records)
    assert os.path.islink(dangling) and (tmp_path / "made.bin").read_bytes() == data
    # A FIFO is written through, as a reader on the other end takes it.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    reader = subprocess.Popen(["cat", str(fifo)], stdout=subprocess.PIPE)
    assert gnssrec.write_archive(fifo, records) == len(records)
    assert reader.communicate(timeout=10)[0] == data
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert sorted(os.listdir(tmp_path)) == ["dangling.bin", "fifo", "link.bin", "made.bin", "real.bin"]


@pytest.mark.skipif(os.geteuid() != 0, reason="mknod needs root")
def test_write_archive_writes_through_device_nodes(tmp_path):
    # Device nodes of our own in a scratch folder: the null and the full
    # device. A write that fails is an OSError, and the node stays a node.
    records = sample_records()
    null, full = tmp_path / "null", tmp_path / "full"
    os.mknod(null, 0o600 | stat.S_IFCHR, os.makedev(1, 3))
    os.mknod(full, 0o600 | stat.S_IFCHR, os.makedev(1, 7))
    assert gnssrec.write_archive(null, records) == len(records)
    with pytest.raises(OSError) as e:
        gnssrec.write_archive(full, records)
    assert e.value.errno == errno.ENOSPC
    for node in (null, full):
        assert stat.S_ISCHR(os.lstat(node).st_mode), node
    assert sorted(os.listdir(tmp_path)) == ["full", "null"]


def test_a_large_archive_reads_in_bounded_memory(tmp_path):
    path = tmp_path / "big.bin"
    record = gnssrec.CNmeaRecord(sentence=b"$GPGGA," + b"9" * 4000)
    with open(path, "wb") as f:
        f.write(record.to_bytes() * 10000)  # 40 MB
    script = textwrap.dedent(
        """
        import resource, sys, gnssrec
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        count = sum(1 for _ in gnssrec.read_archive(sys.argv[1]))
        after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print(count, (after - before) * 1024)
        """
    )
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, check=True)
    count, grown = map(int, done.stdout.split())
    assert count == 10000
    assert grown < 16 * 1024 * 1024, grown


def test_stubs_name_every_public_function_class_and_field():
    with open(os.path.join(os.path.dirname(gnssrec.__file__), "__init__.pyi"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    stubbed = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            stubbed[node.name] = [n.target.id for n in node.body if isinstance(n, ast.AnnAssign)] + [
                n.name for n in node.body if isinstance(n, ast.FunctionDef)
            ]
        elif isinstance(node, ast.FunctionDef):
            stubbed[node.name] = []
        elif isinstance(node, ast.AnnAssign):
            stubbed[node.target.id] = []
    assert set(gnssrec.__all__) <= set(stubbed), set(gnssrec.__all__) - set(stubbed)
    assert set(gnssrec.RECORD_CLASSES) <= set(gnssrec.__all__), set(gnssrec.RECORD_CLASSES) - set(gnssrec.__all__)
    for name, cls in gnssrec.RECORD_CLASSES.items():
        assert [f for f in stubbed[name]] == list(cls.fields), name
    for cls in (gnssrec.Time, gnssrec.GpsTime, gnssrec.Sentence):
        public = {n for n in vars(cls) if not n.startswith("_")}
        assert public <= set(stubbed[cls.__name__]), (cls.__name__, public - set(stubbed[cls.__name__]))


def test_help_shows_the_docstrings():
    import pydoc

    assert "NumPy columns" in pydoc.render_doc(gnssrec.decode_nmea)
    assert "no leap seconds" in pydoc.render_doc(gnssrec.Time)
    assert "getters" in pydoc.render_doc(gnssrec.Sentence)
    assert "issue_of_net" in pydoc.render_doc(gnssrec.NetStationList)
    assert gnssrec.__version__ == re.search(
        r"project\(gnssrec VERSION ([0-9.]+)", open(source_path("CMakeLists.txt")).read()
    ).group(1)
