# SPDX-License-Identifier: BSD-2-Clause
"""gnssrec.Time against the tool's `time` subcommand, and GpsTime's
arithmetic."""

import datetime
import pickle

import pytest

import gnssrec
from conftest import run_tool, tool_double

UTC = datetime.timezone.utc

# (the tool's arguments, the same instant built in Python)
INSTANTS = [
    (["2024-05-17T12:30:00.250"], lambda: gnssrec.Time.parse("2024-05-17T12:30:00.250")),
    (["2024-05-17 12:30"], lambda: gnssrec.Time(2024, 5, 17, 12, 30)),
    (["1980-01-06"], lambda: gnssrec.Time(1980, 1, 6)),
    # Rounds up into the next year at the millisecond.
    (["1999-12-31T23:59:59.9996"], lambda: gnssrec.Time.parse("1999-12-31T23:59:59.9996")),
    (["--seconds", "-0.0004"], lambda: gnssrec.Time.from_seconds(-0.0004)),
    (["1900-03-01T06:00"], lambda: gnssrec.Time(1900, 3, 1, 6, 0, 0.0)),
    # Shown in the Julian calendar, which the day counts do not follow.
    (["1500-03-01T00:00"], lambda: gnssrec.Time.parse("1500-03-01T00:00")),
    (["--week", "2314", "477000.5"], lambda: gnssrec.Time.from_gps(2314, 477000.5)),
    # The tool takes seconds of week in [0, 604800) only; Python normalises.
    (["--week", "99", "601200"], lambda: gnssrec.Time.from_gps(100, -3600.0)),
    (["--seconds", "-1.5"], lambda: gnssrec.Time.from_seconds(-1.5)),
    (["--seconds", "1400070619.25"], lambda: gnssrec.Time.from_seconds(1400070619.25)),
    (["--mjd", "60447.5"], lambda: gnssrec.Time.from_mjd(60447.5)),
    (["--mjd", "40000.125"], lambda: gnssrec.Time.from_mjd(40000.125)),
    (["--doy", "2024", "366", "86399.5"], lambda: gnssrec.Time.from_day_of_year(2024, 366, 86399.5)),
    (["--doy", "2023", "60"], lambda: gnssrec.Time.from_day_of_year(2023, 60)),
    (["--period", "2023", "1000"], lambda: gnssrec.Time.from_period(2023, 1000)),
    (["--period", "1981", "1461"], lambda: gnssrec.Time.from_period(1981, 1461)),
]


# The fields of the exact instant, not rounded to the millisecond.
EXACT = {"gps_week", "gps_sow", "gps_seconds", "mjd"}


@pytest.mark.parametrize("args,make", INSTANTS, ids=[" ".join(a) for a, _ in INSTANTS])
def test_every_representation_equals_the_tool(args, make):
    (expected,) = run_tool("time", "--format", "jsonl", *args)
    t = make()
    # The tool shows the instant to the millisecond in every field; Python's
    # week scale fields keep the exact instant, its calendar fields are those
    # of the millisecond, as the tool's.
    whole_ms = gnssrec.Time.from_gps(expected["gps_week"], tool_double(expected["gps_sow"]))
    assert abs(t - whole_ms) <= 0.0005, (t, whole_ms)
    for key, value in expected.items():
        for which, time in (("exact", t), ("to the millisecond", whole_ms)):
            if which == "exact" and key in EXACT and t != whole_ms:
                continue
            got = getattr(time, key)
            if isinstance(got, float):
                assert got == tool_double(value), (which, key, got, value)
            else:
                assert got == value, (which, key, got, value)
    if "calendar_system" not in expected:
        assert t.calendar_system is None
    assert str(t) == expected["calendar"]


def test_a_time_round_trips_through_repr_pickle_and_datetime():
    for t in [
        gnssrec.Time.from_gps(2314, 477000.123456),
        gnssrec.Time(1980, 1, 5, 23, 59, 59.5),
        gnssrec.Time(2038, 1, 19, 3, 14, 8.0),
    ]:
        assert eval(repr(t), {"gnssrec": gnssrec}) == t
        assert pickle.loads(pickle.dumps(t)) == t
        assert gnssrec.Time.from_datetime(t.to_datetime()) == t, repr(t)


def test_datetimes_are_calendar_fields_in_utc_without_leap_seconds():
    t = gnssrec.Time.from_datetime(datetime.datetime(2016, 12, 31, 23, 59, 59, 500000, tzinfo=UTC))
    assert t.caldat() == (2016, 12, 31, 23, 59, 59.5)
    # One second later is the next day: no leap second at the end of 2016.
    assert (t + 1.0).to_datetime() == datetime.datetime(2017, 1, 1, 0, 0, 0, 500000, tzinfo=UTC)
    # An aware datetime of another zone is the same instant in UTC.
    cet = datetime.timezone(datetime.timedelta(hours=1))
    assert gnssrec.Time.from_datetime(datetime.datetime(2024, 5, 17, 13, 30, tzinfo=cet)) == gnssrec.Time(
        2024, 5, 17, 12, 30
    )
    assert gnssrec.Time(1980, 1, 6).to_datetime() == datetime.datetime(1980, 1, 6, tzinfo=UTC)
    with pytest.raises(ValueError):
        gnssrec.Time.from_datetime(datetime.datetime(2024, 5, 17))
    with pytest.raises(ValueError):
        gnssrec.Time.parse("2024-13-45 nonsense")


def test_time_arithmetic_and_order():
    a = gnssrec.Time(2024, 5, 17)
    b = a + 604800.25
    assert b.gps_week == a.gps_week + 1 and b.gps_sow == a.gps_sow + 0.25
    assert b - a == 604800.25
    assert b - 604800.25 == a
    assert a < b and b > a and a <= a and not a != a
    # One instant written in two forms is one instant.
    assert gnssrec.Time.from_gps(10, 604800.0) == gnssrec.Time.from_gps(11, 0.0)


def test_gps_time_arithmetic():
    g = gnssrec.GpsTime(2314, 700000.0)
    assert (g.week, g.seconds) == (2314, 700000.0), "the constructor stores as given"
    g.norm()
    assert (g.week, g.seconds) == (2315, 95200.0)
    # The week wraps modulo 65536, with no rollover at 1024.
    w = gnssrec.GpsTime(65535, 604799.0) + 2.0
    assert (w.week, w.seconds) == (0, 1.0)
    assert (gnssrec.GpsTime(1023, 604799.0) + 1.0).week == 1024
    back = gnssrec.GpsTime(0, 10.0) - 20.0
    assert (back.week, back.seconds) == (65535, 604790.0)
    assert gnssrec.GpsTime(1, 0.0) - gnssrec.GpsTime(0, 604799.5) == 0.5
    assert gnssrec.GpsTime(0, 604800.0) == gnssrec.GpsTime(1, 0.0)
    assert gnssrec.GpsTime(0, 0.0) < gnssrec.GpsTime(0, 1e-9)
    h = gnssrec.GpsTime(5, 1.0)
    h += 604800.0
    assert (h.week, h.seconds) == (6, 1.0)
    h -= 2.0
    assert (h.week, h.seconds) == (5, 604799.0)
    assert gnssrec.GpsTime.from_seconds(604800.0 * 3 + 7.5).seconds_since_gps == 604800.0 * 3 + 7.5
    assert eval(repr(h), {"gnssrec": gnssrec}) == h
    for week in (-1, 65536, 2**70):
        with pytest.raises((ValueError, OverflowError, TypeError)):
            gnssrec.GpsTime(week, 0.0)


def test_extreme_values_give_values_not_crashes():
    inf, nan = float("inf"), float("nan")
    times = [
        gnssrec.Time.from_seconds(nan),
        gnssrec.Time.from_seconds(inf),
        gnssrec.Time.from_seconds(-1e300),
        gnssrec.Time.from_gps(2**31 - 1, 1e18),
        gnssrec.Time.from_mjd(-inf),
        gnssrec.Time.from_period(-(2**31), 2**31 - 1),
        gnssrec.Time.from_day_of_year(2**31 - 1, -(2**31), inf),
    ]
    for t in times:
        for name in ("gps_week", "gps_sow", "mjd"):
            getattr(t, name)
        # The calendar fields exist for the years 1 ... 9999 only, as in the
        # tool: elsewhere they raise ValueError (and str() is the repr).
        for name in ("calendar", "calendar_system", "year", "day_of_year", "day_name", "day_of_period"):
            try:
                getattr(t, name)
            except ValueError as e:
                assert "1 ... 9999" in str(e)
                assert str(t) == repr(t)
        repr(t)
        t - times[0]
    with pytest.raises(ValueError, match=r"1 \.\.\. 9999"):
        times[0].year  # not a number
    with pytest.raises(ValueError, match=r"1 \.\.\. 9999"):
        gnssrec.Time.from_day_of_year(10000, 1).calendar
    for week, seconds in [(65535, inf), (0, nan), (1, -1e308)]:
        g = gnssrec.GpsTime(week, seconds)
        g.norm()
        assert 0 <= g.week <= 65535
    with pytest.raises(OverflowError):
        gnssrec.Time.from_seconds(float("inf")).to_datetime()


# The constructor refuses what Time.parse refuses, instead of carrying a
# field over (2024-02-30 was 2024-03-01).
@pytest.mark.parametrize(
    "fields, why",
    [
        ((2024, 2, 30), "2024-02-30 is not a day of the calendar"),
        ((2023, 2, 29), "2023-02-29 is not a day of the calendar"),
        ((2024, 13, 1), "out of range"),
        ((2024, 0, 1), "out of range"),
        ((2024, 1, 0), "out of range"),
        ((2024, 1, 1, 24), "out of range"),
        ((2024, 1, 1, 0, 60), "out of range"),
        ((2024, 1, 1, 0, 0, 60.0), "out of range"),
        ((2024, 1, 1, 0, 0, float("nan")), "out of range"),
        ((2024, 1, 1, 0, 0, -0.5), "out of range"),
        ((0, 1, 1), "year is outside 1 ... 9999"),
        ((10000, 1, 1), "year is outside 1 ... 9999"),
        ((2**31 - 1, 2**31 - 1, -(2**31)), "year is outside"),
    ],
)
def test_time_refuses_fields_out_of_range(fields, why):
    with pytest.raises(ValueError, match=why):
        gnssrec.Time(*fields)
    text = "%04d-%02d-%02d" % fields[:3]
    if len(fields) == 3 and 1 <= fields[0] <= 9999 and 0 <= fields[1] <= 99 and 0 <= fields[2] <= 99:
        with pytest.raises(ValueError):
            gnssrec.Time.parse(text)


def test_time_takes_the_edges_of_the_calendar():
    assert gnssrec.Time(2024, 2, 29, 23, 59, 59.999).calendar == "2024-02-29T23:59:59.999Z"
    assert gnssrec.Time(1, 1, 1) == gnssrec.Time.parse("0001-01-01")
    assert gnssrec.Time(9999, 12, 31) == gnssrec.Time.parse("9999-12-31")


def test_day_of_year_counts_in_the_calendar_shown():
    # Julian up to 1582 (1500 is a leap year, 1582 has 355 days), Gregorian
    # from 1583; from_day_of_year reads the same count back.
    for year in list(range(1, 1584, 37)) + [1500, 1580, 1582, 1583, 1600, 1900, 2024]:
        days = 355 if year == 1582 else 366 if (year % 4 == 0 if year <= 1582 else (year % 4 == 0 and year % 100 != 0) or year % 400 == 0) else 365
        for day in (1, 59, 60, days):
            t = gnssrec.Time.from_day_of_year(year, day, 43200.0)
            assert (t.year, t.day_of_year) == (year, day), (year, day, t.calendar)
        after = gnssrec.Time.from_day_of_year(year, days) + 86400.0
        assert (after.year, after.day_of_year) == (year + 1, 1), (year, after.calendar)
        if year >= 1583:
            # From the reform on, nothing moves.
            assert gnssrec.Time.from_day_of_year(year, 1) == gnssrec.Time(year, 1, 1)
    t = gnssrec.Time(1500, 3, 10, 12)
    assert (t.calendar, t.day_of_year, t.calendar_system) == ("1500-02-29T12:00:00.000Z", 60, "Julian (before 1582-10-15)")
    assert gnssrec.Time(1582, 10, 15).day_of_year == 278
    # The rounding of caldat stays in the calendar shown.
    assert gnssrec.Time(1582, 10, 14, 23, 59, 59.9995).caldat(0.001) == (1582, 10, 15, 0, 0, 0.0)
