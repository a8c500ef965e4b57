# SPDX-License-Identifier: BSD-2-Clause
"""gnssrec: the notification records of a GNSS reference-station network.

Records, archives, NMEA sessions and times with the library's exact results:

    >>> import gnssrec
    >>> df = gnssrec.to_pandas("rover.nmea")
    >>> for record in gnssrec.read_archive("records.bin"): ...

Texts inside records are 8-bit: they are `bytes`, and every place that takes a
text also takes a `str` whose characters are all up to U+00FF (Latin-1).
Malformed or hostile bytes raise ValueError (ArchiveError), files that cannot
be read or written raise OSError with the system's reason.
"""

import copy as _copy
import datetime as _datetime
import os as _os
import stat as _stat
import tempfile as _tempfile
import warnings as _warnings

from . import _gnssrec
from ._gnssrec import MAX_LINE_BYTES, MISSING, GpsTime, Sentence, Time

__version__ = _gnssrec.__version__

__all__ = [
    "ArchiveError",
    "CNmeaRecord",
    "CRtcmOnlineStatus",
    "CVRPStatus",
    "GpsTime",
    "MAX_LINE_BYTES",
    "MISSING",
    "NetStationList",
    "Record",
    "RECORD_CLASSES",
    "Sentence",
    "Time",
    "decode_nmea",
    "iter_decode",
    "load",
    "read_archive",
    "to_pandas",
    "write_archive",
]

# ---------------------------------------------------------------------------
# Times

_GPS_EPOCH = _datetime.datetime(1980, 1, 6, tzinfo=_datetime.timezone.utc)


def _to_datetime(self):
    """The instant as an aware datetime in UTC, to the microsecond.

    The calendar fields are this Time's own: no leap seconds and no GPS-UTC
    offset are applied. Raises OverflowError outside the years 1 ... 9999.
    """
    return _GPS_EPOCH + _datetime.timedelta(weeks=self.gps_week, seconds=self.gps_sow)


def _from_datetime(cls, value):
    """The Time of an aware datetime, taken in UTC (converted to UTC first).

    The calendar fields are placed on the GPS week scale unchanged: no leap
    seconds and no GPS-UTC offset. Raises ValueError for a naive datetime.
    """
    if not isinstance(value, _datetime.datetime):
        raise TypeError("from_datetime: expected a datetime.datetime")
    if value.tzinfo is None or value.utcoffset() is None:
        raise ValueError("from_datetime: the datetime needs a time zone (datetime.timezone.utc)")
    delta = value - _GPS_EPOCH
    week, day = divmod(delta.days, 7)
    return cls.from_gps(week, day * 86400 + delta.seconds + delta.microseconds / 1e6)


Time.to_datetime = _to_datetime
Time.from_datetime = classmethod(_from_datetime)


_REFERENCE_FIRST = Time.from_day_of_year(1, 1).gps_seconds
_REFERENCE_END = Time.from_day_of_year(10000, 1).gps_seconds


def _reference(reference, what="decode_nmea"):
    """(GPS seconds, whole_day) of a reference; None for none. A date alone
    (a datetime.date, or an ISO text without a time) is that UTC day."""
    if reference is None:
        return None
    if isinstance(reference, Time):
        return reference.gps_seconds, False
    if isinstance(reference, _datetime.datetime):
        return Time.from_datetime(reference).gps_seconds, False
    if isinstance(reference, _datetime.date):
        return Time(reference.year, reference.month, reference.day).gps_seconds, True
    if isinstance(reference, str):
        text = reference[:-1] if reference.endswith("Z") else reference
        whole_day = not any(c in text for c in "Tt ")
        return Time.parse(reference).gps_seconds, whole_day
    if isinstance(reference, (int, float)) and not isinstance(reference, bool):
        seconds = float(reference)
        # The years the tool accepts (as nmea --reference does).
        if not (_REFERENCE_FIRST <= seconds < _REFERENCE_END):
            raise ValueError(
                "%s: reference %r is not GPS seconds of the years 1 ... 9999" % (what, reference)
            )
        return seconds, False
    raise TypeError(
        "%s: reference must be GPS seconds, a Time, a datetime, a date or an ISO text" % what
    )


def _session(reference, degrees, what):
    placed = _reference(reference, what)
    if placed is None:
        return _gnssrec._Session(None, False, bool(degrees))
    return _gnssrec._Session(placed[0], placed[1], bool(degrees))


# ---------------------------------------------------------------------------
# Sessions

_GZIP_MAGIC = b"\x1f\x8b"
_BLOCK = 1 << 20


def _is_path(value):
    return isinstance(value, (str, bytes, _os.PathLike))


def _open_lines(path):
    """The file as a binary stream, gzip decompressed when it starts with the
    gzip magic (Python's gzip module: the toolkit reader does not take gzip)."""
    stream = open(path, "rb")
    try:
        magic = stream.peek(2)[:2]
    except BaseException:
        stream.close()
        raise
    if magic == _GZIP_MAGIC:
        import gzip

        return gzip.GzipFile(fileobj=stream, mode="rb"), stream
    return stream, None


def _warn_skipped(skipped, name, stacklevel):
    for line in skipped:
        _warnings.warn(
            "%s:%d: line longer than %d bytes, skipped" % (name, line, MAX_LINE_BYTES),
            RuntimeWarning,
            stacklevel=stacklevel + 1,
        )


def _decoded(path_or_lines, reference, degrees, what):
    """The raw columns of a whole session and the name of its source."""
    session = _session(reference, degrees, what)
    if _is_path(path_or_lines):
        path = _os.fsencode(path_or_lines)
        name = _os.fsdecode(path)
        # Read without the GIL, unless the file turns out to be gzip.
        if not session.read_file(path):
            stream, raw = _open_lines(path)
            with raw, stream:
                for block in iter(lambda: stream.read(_BLOCK), b""):
                    session.feed(block)
            session.finish()
    else:
        session.feed_lines(path_or_lines)
        name = "<lines>"
    columns, skipped = session.take()
    return columns, skipped, name


_KINDS = _gnssrec._KINDS
_CHECKSUMS = _gnssrec._CHECKSUMS


def _numpy_columns(raw):
    out = dict(raw)
    out["kind"] = _gnssrec._kind_names(raw["kind"])
    out["checksum"] = _gnssrec._checksum_names(raw["checksum"])
    out["time"] = raw["time"].view("datetime64[ns]")
    return out


def decode_nmea(path_or_lines, reference=None, degrees=True):
    """Decodes a session of NMEA sentences into NumPy columns.

    `path_or_lines` is a file name (str, bytes or os.PathLike), read as bytes
    with LF, CR LF or CR CR LF line ends (gzip compressed or not), or an
    iterable of lines (bytes or Latin-1 str, a trailing line end is removed).

    Returns a dict of equal-length arrays, one row per line, each column on
    one scale with one documented missing value:
      line         int64    line number, from 1
      kind         <U13     GGA, GGK, ADV110, CMD_DATA, ... or UNKNOWN; a
                            known header with a comma count the library
                            refuses is that kind with a "?" ("GGA?")
      lat_deg, lon_deg  float64  degrees (lat_rad, lon_rad in radians with
                            degrees=False); NaN where the sentence has none
      height       float64  above the ellipsoid; NaN where none
      time         datetime64[ns]  the UTC instant, to the millisecond, of
                            every row whose date is known: a GGK, a GGA with
                            `reference`, a GGA after a dated GGK (the day
                            within half a day of the last dated fix, as the
                            tool's map formats date them); NaT otherwise
      time_of_day  float64  seconds of the UTC day, [0, 86400), of every GGA
                            and GGK with a time; NaN otherwise
      quality, sats  int64  MISSING (-2**63) where absent
      dop          float64  GGA HDOP or GGK PDOP; NaN where absent
      age          float64  GGA: age of the differential corrections,
                            seconds; NaN where absent
      station      int64    GGA: the reference station of the corrections;
                            CMD_REF_MOV: the station asked for; MISSING where
                            absent
      checksum     <U4      "ok", "bad" or "none": what the "*hh" says
    `reference` dates the GGAs: a date alone (datetime.date or "2024-05-17")
    puts every GGA on that UTC day; an instant (GPS seconds, a Time, an aware
    datetime or an ISO date-time) puts each within half a day of it. Times
    have no leap seconds (GPS-scale calendar seconds, as the tool shows).
    The values are those of `gnssrec nmea --format jsonl`. The decoding runs
    without the GIL. Lines longer than MAX_LINE_BYTES are skipped with a
    RuntimeWarning naming them (their numbers are still counted). Raises
    OSError when the file cannot be read.
    """
    raw, skipped, name = _decoded(path_or_lines, reference, degrees, "decode_nmea")
    _warn_skipped(skipped, name, 2)
    return _numpy_columns(raw)


def _frame(raw):
    import numpy
    import pandas

    n = len(raw["line"])
    index = pandas.RangeIndex(n)
    kinds = pandas.CategoricalDtype(list(_KINDS))
    states = pandas.CategoricalDtype(list(_CHECKSUMS))
    columns = {}
    for key, values in raw.items():
        if key == "kind":
            columns[key] = pandas.Categorical.from_codes(values, dtype=kinds)
        elif key == "checksum":
            columns[key] = pandas.Categorical.from_codes(values, dtype=states)
        elif key == "time":
            columns[key] = pandas.arrays.DatetimeArray(values.view("datetime64[ns]"), dtype=pandas.DatetimeTZDtype(tz="UTC"))
        elif key in ("quality", "sats", "station"):
            columns[key] = pandas.arrays.IntegerArray(values, numpy.equal(values, MISSING))
        else:
            columns[key] = values
    # copy=False: every column stays the array the decoder made (no block of
    # the frame is consolidated into a copy).
    return pandas.DataFrame(columns, index=index, copy=False)


def to_pandas(path_or_lines, reference=None, degrees=True):
    """The session as a pandas DataFrame, one row per line, columns as
    decode_nmea gives them with pandas' types: `kind` and `checksum`
    categorical, `quality`, `sats` and `station` nullable Int64 (<NA> where
    absent),
    `time` datetime64[ns, UTC] (NaT where the date is not known),
    `time_of_day` and the reals float64 with NaN. Needs pandas."""
    raw, skipped, name = _decoded(path_or_lines, reference, degrees, "to_pandas")
    _warn_skipped(skipped, name, 2)
    return _frame(raw)


def iter_decode(path, rows=100000, reference=None, degrees=True):
    """Yields the session of the file `path` as DataFrames of `rows` rows
    each (the last one may be shorter), read lazily: memory is bounded by
    one frame and one block of input, whatever the file's size. A gzip file
    (recognised by its first bytes) is decompressed on the fly. The frames
    are those of to_pandas, cut into pieces: line numbers and the dating of
    GGAs by an earlier GGK go on from frame to frame."""
    if not isinstance(rows, int) or isinstance(rows, bool) or rows < 1:
        raise ValueError("iter_decode: rows must be a whole number of at least 1")
    session = _session(reference, degrees, "iter_decode")
    name = _os.fsdecode(_os.fspath(path))
    stream, raw_stream = _open_lines(path)
    with stream:
        try:
            while True:
                block = stream.read(_BLOCK)
                if not block:
                    break
                session.feed(block)
                while session.rows >= rows:
                    columns, skipped = session.take(rows)
                    _warn_skipped(skipped, name, 2)
                    yield _frame(columns)
        finally:
            if raw_stream is not None:
                raw_stream.close()
    session.finish()
    while session.rows > 0:
        columns, skipped = session.take(rows)
        _warn_skipped(skipped, name, 2)
        yield _frame(columns)


# ---------------------------------------------------------------------------
# Records


class ArchiveError(ValueError):
    """Bytes that are not a record this library reads.

    `offset` is where the record starts (in the data or the file), `status`
    says why: "truncated" (cut short), "foreign" (a header of no known class),
    "too_new" (a newer version than this library reads), "short_header"
    (fewer than 10 bytes), "trailing" (bytes after a record given to load).
    """

    def __init__(self, message, offset, status):
        super().__init__(message)
        self.offset = offset
        self.status = status


_LOADED = ("ok",)


class Record:
    """Base of the record classes; each holds the fields of one record.

    Fields are properties (snake_case), checked when set: a value that does
    not fit its field raises TypeError or ValueError and leaves the record as
    it was. Texts are bytes (a str of Latin-1 characters is accepted). Two
    records are equal when they are of one class and store the same bytes.
    """

    __slots__ = ("_fields",)
    class_name = ""
    tag = 0
    checksum = 0
    version = 0
    fields = ()

    def __init__(self, **fields):
        self._fields = _gnssrec._normalize(self.class_name, fields)

    @classmethod
    def from_dict(cls, fields):
        """A record from a dict of fields as to_dict gives them (texts as bytes
        or str); a field left out keeps the record's initial value."""
        return cls(**dict(fields))

    def to_dict(self, texts=bytes):
        """Every field, as a new dict. texts=str gives the texts as Latin-1 str
        (as the tool shows them), texts=bytes as bytes."""
        if texts not in (bytes, str):
            raise ValueError("to_dict: texts must be bytes or str")
        out = _copy.deepcopy(self._fields)
        if texts is str:
            _texts_to_str(out, self._specs)
        return out

    def to_bytes(self):
        """The record's archive bytes, as the library's Serialize stores them."""
        return _gnssrec._store(self.class_name, self._fields)

    def __eq__(self, other):
        if not isinstance(other, Record):
            return NotImplemented
        return type(self) is type(other) and self.to_bytes() == other.to_bytes()

    __hash__ = None

    def __repr__(self):
        inner = ", ".join("%s=%r" % (k, v) for k, v in self._fields.items())
        return "gnssrec.%s(%s)" % (self.class_name, inner)

    def __getstate__(self):
        return self._fields

    def __setstate__(self, state):
        self._fields = _gnssrec._normalize(self.class_name, state)


def _texts_to_str(fields, specs):
    for name, kind, items in specs:
        if name not in fields:
            continue
        if kind == "bytes":
            fields[name] = fields[name].decode("latin-1")
        elif kind == "list":
            for entry in fields[name]:
                _texts_to_str(entry, items)


def _property(name, doc):
    def get(self):
        return _copy.deepcopy(self._fields[name])

    def set(self, value):
        changed = dict(self._fields)
        changed[name] = value
        self._fields = _gnssrec._normalize(self.class_name, changed)

    return property(get, set, doc=doc)


_KIND_DOC = {
    "int": "int (32-bit)",
    "float": "float",
    "bool": "bool",
    "bytes": "bytes (8-bit text; a Latin-1 str is accepted)",
    "triple": "(x, y, z) floats",
    "bytelist": "list of ints 0 ... 255",
}


def _describe(kind, items):
    if kind == "list":
        return "list of dicts with " + ", ".join(
            "%s: %s" % (n, _describe(k, i)) for n, k, i in items
        )
    return _KIND_DOC[kind]


def _make_record_class(class_name, tag, checksum, version, specs):
    namespace = {
        "__slots__": (),
        "__doc__": "The %s record (tag %d, version %d). Fields: %s."
        % (class_name, tag, version, ", ".join(name for name, _, _ in specs)),
        "__module__": __name__,
        "class_name": class_name,
        "tag": tag,
        "checksum": checksum,
        "version": version,
        "fields": tuple(name for name, _, _ in specs),
        "_specs": specs,
    }
    for name, kind, items in specs:
        namespace[name] = _property(name, _describe(kind, items))
    return type(class_name, (Record,), namespace)


RECORD_CLASSES = {}
for _spec in _gnssrec._record_classes():
    RECORD_CLASSES[_spec[0]] = _make_record_class(*_spec)
    globals()[_spec[0]] = RECORD_CLASSES[_spec[0]]
del _spec


def _raise_for(status, class_name, tag, version, offset):
    where = "at byte %d" % offset
    if status == "truncated":
        message = "%s record %s is cut short" % (class_name, where)
    elif status == "foreign":
        message = "the record %s is of no class this library knows (tag %d)" % (where, tag)
    elif status == "too_new":
        message = "%s record %s has version %d, newer than this library reads" % (
            class_name,
            where,
            version,
        )
    else:
        message = "fewer than 10 bytes %s: no record header" % where
    raise ArchiveError(message, offset, status)


def _loaded(result, offset):
    status, class_name, tag, _, version, size, fields = result
    if status not in _LOADED:
        _raise_for(status, class_name, tag, version, offset)
    record = Record.__new__(RECORD_CLASSES[class_name])
    record._fields = fields
    return record, size


def load(data):
    """The record the bytes hold, recognised by its header.

    `data` is bytes-like and holds exactly one record. Raises ArchiveError (a
    ValueError) for bytes cut short, of a foreign class, of a newer version,
    too short for a header, or with bytes left after the record.
    """
    record, size = _loaded(_gnssrec._load(data), 0)
    left = len(memoryview(data).cast("B")) - size
    if left > 0:
        raise ArchiveError("%d bytes after the record that ends at byte %d" % (left, size), size, "trailing")
    return record


def read_archive(path_or_file, chunk_size=1 << 16):
    """Yields the records of an archive file one by one.

    `path_or_file` is a file name or a binary file object. Memory stays
    bounded by the largest record. After the last good record, a record that
    is cut short, foreign or too new raises ArchiveError with its offset in
    the file. Raises OSError when the file cannot be read.
    """
    if isinstance(path_or_file, (str, bytes, _os.PathLike)):
        with open(path_or_file, "rb") as stream:
            yield from _records_of(stream, chunk_size)
    else:
        yield from _records_of(path_or_file, chunk_size)


def _records_of(stream, chunk_size):
    buffer = bytearray()
    start = 0  # file offset of buffer[0]
    ended = False
    want = chunk_size
    while True:
        if not ended and len(buffer) < want:
            chunk = stream.read(max(chunk_size, want - len(buffer)))
            if not chunk:
                ended = True
            else:
                buffer += chunk
                continue
        if not buffer:
            return
        result = _gnssrec._load(buffer)
        status = result[0]
        if status in ("truncated", "short_header") and not ended:
            # The record goes on beyond what has been read: read at least as
            # much again.
            want = 2 * len(buffer)
            continue
        record, size = _loaded(result, start)
        yield record
        del buffer[:size]
        start += size
        want = chunk_size


def write_archive(path, records):
    """Writes the records to `path` as one archive, as the command line writes
    its outputs. A regular file (or one that does not exist yet) is written
    into a temporary file in the same folder and renamed into place when
    complete, so that `path` holds either its old content or all the records;
    it keeps the mode of the file it replaces. A symbolic link is followed: the
    file it names is replaced, the link stays. A device, a FIFO or a terminal
    is written directly, since nothing can be renamed over it. Returns how
    many records were written. Raises TypeError for an item that is not a
    Record and OSError when the file cannot be written; the target then keeps
    its old content and the temporary file is removed.
    """
    target = _os.path.realpath(_os.fspath(path))
    try:
        mode = _os.stat(target).st_mode
    except FileNotFoundError:
        mode = None

    def write_all(out):
        count = 0
        for record in records:
            if not isinstance(record, Record):
                raise TypeError("write_archive: expected records, got %s" % type(record).__name__)
            out.write(record.to_bytes())
            count += 1
        out.flush()
        return count

    if mode is not None and not _stat.S_ISREG(mode):
        with open(target, "wb") as out:
            return write_all(out)
    folder = _os.path.dirname(target)
    fd, temporary = _tempfile.mkstemp(prefix="." + _os.path.basename(target) + ".", dir=folder)
    try:
        with _os.fdopen(fd, "wb") as out:
            count = write_all(out)
            _os.fsync(out.fileno())
        if mode is None:
            umask = _os.umask(0)
            _os.umask(umask)
            _os.chmod(temporary, 0o666 & ~umask)
        else:
            _os.chmod(temporary, _stat.S_IMODE(mode))
        _os.replace(temporary, target)
    except BaseException:
        try:
            _os.unlink(temporary)
        except OSError:
            pass
        raise
    return count
