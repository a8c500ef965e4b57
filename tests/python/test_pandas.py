# SPDX-License-Identifier: BSD-2-Clause
"""to_pandas and iter_decode: pandas' types, values against the tool's JSON
Lines row for row, frames that add up to the whole session, gzip input."""

import glob
import gzip
import os

import numpy
import pytest

import gnssrec
from conftest import SOURCE_DIR, generated_session, run_tool, source_path, tool_double

pandas = pytest.importorskip("pandas")

SAMPLE = source_path("examples", "rover.nmea")


def corpus_logs():
    """The real receiver logs beside the project (../shared/corpus/nmea), when
    this machine has them: they are not part of the project."""
    folders = [os.environ.get("GNSSREC_CORPUS_DIR", "")] + [
        os.path.join(SOURCE_DIR, *([".."] * up), "shared", "corpus") for up in (1, 2)
    ]
    for folder in folders:
        logs = sorted(glob.glob(os.path.join(folder, "nmea", "*.log"))) if folder else []
        if logs:
            return logs
    return []


SESSIONS = [SAMPLE] + corpus_logs()


def utc(text):
    assert text.endswith("Z"), text
    return pandas.Timestamp(text)


@pytest.mark.parametrize("reference", [None, "2024-05-17"])
@pytest.mark.parametrize("path", SESSIONS, ids=os.path.basename)
def test_frame_types_and_values_equal_the_tool(path, reference):
    given = ["--reference", reference] if reference else []
    rows = run_tool("nmea", "--format", "jsonl", *given, path, check=False)
    df = gnssrec.to_pandas(path, reference=reference)
    assert len(df) == len(rows)
    assert dict(df.dtypes.astype(str)) == {
        "line": "int64",
        "kind": "category",
        "lat_deg": "float64",
        "lon_deg": "float64",
        "height": "float64",
        "time": "datetime64[ns, UTC]",
        "time_of_day": "float64",
        "quality": "Int64",
        "sats": "Int64",
        "dop": "float64",
        "age": "float64",
        "station": "Int64",
        "checksum": "category",
    }
    assert list(df.checksum.cat.categories) == ["ok", "bad", "none"]
    qualities = [row["quality"] for row in rows if "quality" in row]
    if qualities:
        assert df.quality.mean() == pytest.approx(sum(qualities) / len(qualities), rel=1e-15)
    assert int(df.quality.isna().sum()) == len(rows) - len(qualities)
    assert list(df.kind.astype(str)) == [row["kind"] for row in rows]
    assert list(df.checksum.astype(str)) == [row["checksum"] for row in rows]
    for i, row in enumerate(rows):
        where = (path, row)
        if "time_iso" in row:
            assert df.time[i] == utc(row["time_iso"]), where
        elif reference is not None or row["kind"] != "GGA":
            assert df.time[i] is pandas.NaT, where
        for key in ("lat_deg", "lon_deg", "height", "time_of_day", "age"):
            if key in row:
                assert df[key][i] == tool_double(row[key]), (key, where)
            else:
                assert numpy.isnan(df[key][i]), (key, where)
        for key in ("quality", "sats", "station"):
            if key in row:
                assert df[key][i] == row[key], (key, where)
            else:
                assert df[key][i] is pandas.NA, (key, where)


def test_a_date_alone_puts_every_gga_and_ggk_of_one_instant_on_one_date():
    df = gnssrec.to_pandas(SAMPLE, reference="2024-05-17")
    timed = df[df.kind.isin(["GGA", "GGK"]) & df.time_of_day.notna()]
    assert timed.time.notna().all()
    assert set(timed.time.dt.strftime("%Y-%m-%d")) == {"2024-05-17"}
    ggk = timed[timed.kind == "GGK"].set_index("time_of_day").time
    gga = timed[timed.kind == "GGA"].set_index("time_of_day").time
    both = ggk.index.intersection(gga.index)
    assert len(both) == len(ggk) == 24
    assert (ggk[both] == gga[both]).all()
    # An instant as reference: the half-day rule (12:30 is nearer the 16th).
    near = gnssrec.to_pandas(SAMPLE, reference="2024-05-17T00:00:00")
    assert set(near[near.kind == "GGA"].time.dropna().dt.strftime("%Y-%m-%d")) == {"2024-05-16"}
    assert set(near[near.kind == "GGK"].time.dt.strftime("%Y-%m-%d")) == {"2024-05-17"}


def test_without_a_reference_ggas_after_a_ggk_are_dated():
    df = gnssrec.to_pandas(SAMPLE)
    gga = df[df.kind == "GGA"]
    first_ggk = df.index[df.kind == "GGK"][0]
    assert gga.time[gga.index < first_ggk].isna().all()
    after = gga[gga.index > first_ggk]
    assert after.time.notna().all()
    seconds = (after.time - after.time.dt.floor("D")).dt.total_seconds()
    assert (seconds == after.time_of_day).all()


def test_radians_where_asked():
    deg = gnssrec.to_pandas(SAMPLE)
    rad = gnssrec.to_pandas(SAMPLE, degrees=False)
    assert "lat_rad" in rad and "lat_deg" not in rad
    fixes = deg.lat_deg.notna()
    assert numpy.allclose(numpy.radians(deg.lat_deg[fixes]), rad.lat_rad[fixes], rtol=0, atol=1e-15)
    columns = gnssrec.decode_nmea(SAMPLE, degrees=False)
    assert numpy.array_equal(columns["lon_rad"], rad.lon_rad.to_numpy(), equal_nan=True)


@pytest.mark.parametrize("rows", [1, 7, 100, 295, 296, 10000])
def test_iter_decode_frames_add_up_to_the_whole_session(tmp_path, rows):
    whole = gnssrec.to_pandas(SAMPLE)
    frames = list(gnssrec.iter_decode(SAMPLE, rows=rows))
    assert [len(f) for f in frames[:-1]] == [rows] * (len(frames) - 1)
    assert 1 <= len(frames[-1]) <= rows
    joined = pandas.concat(frames, ignore_index=True)
    pandas.testing.assert_frame_equal(joined, whole)


def test_iter_decode_reads_gzip_and_is_lazy(tmp_path):
    path = generated_session(str(tmp_path / "s.nmea"), 3000, 3)
    packed = tmp_path / "s.nmea.gz"
    with open(path, "rb") as f, gzip.open(packed, "wb") as out:
        out.write(f.read())
    whole = gnssrec.to_pandas(path, reference="2024-05-17")
    assert whole.time.notna().sum() > 2500
    frames = gnssrec.iter_decode(packed, rows=1000, reference="2024-05-17")
    first = next(frames)
    assert len(first) == 1000
    rest = list(frames)
    pandas.testing.assert_frame_equal(pandas.concat([first] + rest, ignore_index=True), whole)
    # Whole-file decoding takes gzip too.
    pandas.testing.assert_frame_equal(gnssrec.to_pandas(packed, reference="2024-05-17"), whole)
    for key, column in gnssrec.decode_nmea(packed).items():
        assert numpy.array_equal(column, gnssrec.decode_nmea(path)[key], equal_nan=column.dtype.kind in "fM"), key


def test_iter_decode_errors():
    with pytest.raises(ValueError):
        next(gnssrec.iter_decode(SAMPLE, rows=0))
    with pytest.raises(ValueError):
        next(gnssrec.iter_decode(SAMPLE, rows=True))
    with pytest.raises(FileNotFoundError):
        next(gnssrec.iter_decode(os.path.join(SOURCE_DIR, "no-such-file.nmea")))
    with pytest.raises(TypeError):
        gnssrec.to_pandas(SAMPLE, reference=[1])
