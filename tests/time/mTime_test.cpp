// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/time/mTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/TestClock.h"

namespace gnssrec {
namespace {

using testing::ScopedTimeZone;
using testing::TestClock;

struct Instant {
  int year, month, day, hour, minute;
  double seconds;
  int week;
  double sow;
  double mjd;
  int doy;
  int dow;
};

// Calendar <-> week/seconds <-> MJD, day of year and day of week (tolerance
// 0.001), computed independently of this code.
const Instant kInstants[] = {
    {1980, 1, 6, 0, 0, 0.0, 0, 0.0, 44244.0, 6, 0},
    {1999, 8, 21, 23, 59, 59.0, 1023, 604799.0, 51411.999988425923, 233, 6},
    {1999, 8, 22, 0, 0, 0.0, 1024, 0.0, 51412.0, 234, 0},
    {2000, 1, 1, 0, 0, 0.0, 1042, 518400.0, 51544.0, 1, 6},
    {1970, 1, 1, 0, 0, 0.0, -523, 345600.0, 40587.0, 1, 4},
    {2000, 2, 29, 12, 30, 15.25, 1051, 217815.25, 51603.521009837961, 60, 2},
    {1900, 3, 1, 0, 0, 0.0, -4167, 345600.0, 15079.0, 60, 4},
    {2100, 2, 28, 23, 0, 0.0, 6269, 82800.0, 88127.958333333333, 59, 0},
    {2015, 7, 19, 0, 1, 39.0, 1854, 99.0, 57222.00114583333, 200, 0},
    {2019, 4, 6, 23, 59, 59.0, 2047, 604799.0, 58579.999988425923, 96, 6},
    {2019, 4, 7, 0, 0, 0.0, 2048, 0.0, 58580.0, 97, 0},
    {1858, 11, 17, 0, 0, 0.0, -6321, 259200.0, 0.0, 321, 3},
};

TEST(mTimeCalendar, KnownInstants) {
  for (const Instant& c : kInstants) {
    const mTime t(c.year, c.month, c.day, c.hour, c.minute, c.seconds);
    const std::string row = std::to_string(c.year) + "-" +
                            std::to_string(c.month) + "-" +
                            std::to_string(c.day);
    EXPECT_EQ(t.get_GPSweek(), c.week) << row;
    EXPECT_EQ(t.get_GPSsecs(), c.sow) << row;
    EXPECT_DOUBLE_EQ(t.get_mjd(), c.mjd) << row;
    EXPECT_EQ(t.get_day_of_year(0.001), c.doy) << row;
    EXPECT_EQ(t.get_day_of_week(0.001), c.dow) << row;
    int y, mo, d, h, mi;
    double s;
    t.get_caldat(y, mo, d, h, mi, s, 0.001);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}),
              (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute}))
        << row;
    EXPECT_EQ(s, c.seconds) << row;
    EXPECT_EQ(t.get_year(0.001), c.year) << row;
    EXPECT_EQ(t.get_secs(0.001), c.seconds) << row;
    EXPECT_EQ(t.get_roguetime(), c.week * 604800.0 + c.sow) << row;
  }
}

// A thread remembers its latest calendar second: each time below differs
// from the one before in one field only (or in the fraction of the second,
// rounding to another whole or not), and must give what a thread that never
// converted anything gives.
TEST(mTimeCalendar, ConsecutiveTimesOneFieldApart) {
  struct Cal {
    int year, month, day, hour, minute;
    double s;
  };
  const Cal sequence[] = {
      {2024, 5, 17, 10, 20, 30.0},         {2024, 5, 17, 10, 20, 30.25},
      {2024, 5, 17, 10, 20, 30.5},         {2024, 5, 17, 10, 20, 30.75},
      {2024, 5, 17, 10, 20, 31.0},         {2024, 5, 17, 10, 21, 31.0},
      {2024, 5, 17, 11, 21, 31.0},         {2024, 5, 18, 11, 21, 31.0},
      {2024, 6, 18, 11, 21, 31.0},         {2025, 6, 18, 11, 21, 31.0},
      {2025, 6, 18, 11, 21, 59.6},         {2025, 6, 18, 11, 21, 59.4},
      {2025, 6, 18, 11, 21, -0.4},         {2025, 6, 18, 11, 21, -0.6},
      {2025, 6, 18, 11, 21, std::nan("")}, {2025, 6, 18, 11, 21, 0.0},
  };
  for (const Cal& c : sequence) {
    const mTime t(c.year, c.month, c.day, c.hour, c.minute, c.s);
    mTime fresh(0.0);
    std::thread([&] {
      fresh = mTime(c.year, c.month, c.day, c.hour, c.minute, c.s);
    }).join();
    const std::string row =
        std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
        std::to_string(c.day) + " " + std::to_string(c.hour) + ":" +
        std::to_string(c.minute) + ":" + std::to_string(c.s);
    EXPECT_EQ(t.get_GPSweek(), fresh.get_GPSweek()) << row;
    const double a = t.get_GPSsecs(), b = fresh.get_GPSsecs();
    uint64_t bits_a = 0, bits_b = 0;
    std::memcpy(&bits_a, &a, sizeof a);
    std::memcpy(&bits_b, &b, sizeof b);
    EXPECT_EQ(bits_a, bits_b) << row;
  }
}

// A SYSTEMTIME converts as its calendar fields with the milliseconds in the
// seconds, bit for bit: every millisecond around the end of a GPS week and of
// a year, seconds beyond a minute, and milliseconds beyond a second.
TEST(mTimeCalendar, SystemTimeAsItsCalendarFields) {
  auto bits = [](double v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
  };
  struct Second {
    uint16_t year, month, day, hour, minute, second;
  };
  const Second seconds[] = {
      {2024, 5, 18, 23, 59, 59},  // a Saturday: from 500 ms the next week
      {2024, 5, 19, 0, 0, 0},     {1999, 12, 31, 23, 59, 59},
      {2024, 2, 29, 12, 30, 0},   {2024, 7, 1, 6, 0, 60},
      {2024, 7, 1, 6, 0, 65535},  {2024, 13, 0, 25, 61, 30},
  };
  std::vector<uint16_t> millis;
  for (uint16_t ms = 0; ms < 1000; ++ms) millis.push_back(ms);
  for (uint16_t ms : {1000, 1499, 1500, 65535}) millis.push_back(ms);
  for (const Second& c : seconds) {
    for (uint16_t ms : millis) {
      SYSTEMTIME st{};
      st.wYear = c.year;
      st.wMonth = c.month;
      st.wDay = c.day;
      st.wHour = c.hour;
      st.wMinute = c.minute;
      st.wSecond = c.second;
      st.wMilliseconds = ms;
      mTime t(0.0);
      t.Set(st);
      const mTime want(c.year, c.month, c.day, c.hour, c.minute,
                       c.second + ms * 0.001);
      ASSERT_EQ(t.get_GPSweek(), want.get_GPSweek())
          << c.year << "-" << c.month << "-" << c.day << " " << c.second
          << " s " << ms << " ms";
      ASSERT_EQ(bits(t.get_GPSsecs()), bits(want.get_GPSsecs()))
          << c.year << "-" << c.month << "-" << c.day << " " << c.second
          << " s " << ms << " ms";
    }
  }
}

TEST(mTimeCalendar, ToleranceBelowTheNextSecond) {
  const mTime t(1042, 604799.9996);
  int y, mo, d, h, mi;
  double s;
  t.get_caldat(y, mo, d, h, mi, s, 0.001);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}),
            (std::vector<int>{2000, 1, 2, 0, 0}));
  EXPECT_EQ(s, 0.0);
  t.get_caldat(y, mo, d, h, mi, s, 0.0);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}),
            (std::vector<int>{2000, 1, 1, 23, 59}));
  EXPECT_NEAR(s, 59.9996, 1e-9);
  EXPECT_LT(s, 60.0);
  // The day of year and the day of week take the next day only with a
  // tolerance that reaches it; the year follows the same tolerance.
  const mTime eve(2000, 12, 31, 23, 59, 59.9995);
  EXPECT_EQ(eve.get_day_of_year(0.001), 1);
  EXPECT_EQ(eve.get_day_of_year(0.0), 366);
  EXPECT_EQ(mTime(1995, 7, 22, 23, 59, 59.9995).get_day_of_week(0.001), 0);
  EXPECT_EQ(mTime(1995, 7, 22, 12, 0, 0.0).get_day_of_week(0.001), 6);
  EXPECT_EQ(mTime(2001, 3, 1, 0, 0, 0.0).get_day_of_year(0.001), 60);
}

// Day of year and day of week counted from the calendar date itself: a
// cumulative month table and Sakamoto's weekday rule, independent of the MJD.
int ExpectedDayOfYear(int y, int m, int d) {
  static constexpr int kBefore[] = {0,   0,   31,  59,  90,  120, 151,
                                    181, 212, 243, 273, 304, 334};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return kBefore[m] + d + (leap && m > 2 ? 1 : 0);
}
int ExpectedDayOfWeek(int y, int m, int d) {
  static constexpr int kShift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + kShift[m - 1] + d) % 7;
}

// At every midnight of a leap and a common year (and the New Year's Eves
// around them), instants just below, at and just after midnight: both day
// counts name the day get_caldat gives with the same tolerance, never day 0.
TEST(mTimeCalendar, DayCountsAgreeWithTheCalendarAtEveryMidnight) {
  for (int year : {2024, 2023, 1980}) {
    const double first = mTime(year, 1, 1, 0, 0, 0.0).get_roguetime();
    const double last = mTime(year + 1, 1, 1, 0, 0, 0.0).get_roguetime();
    for (double midnight = first; midnight <= last; midnight += 86400.0) {
      for (double offset : {-0.5, -0.0015, -0.001, -0.0009, -0.0005, -1e-6, 0.0,
                            1e-6, 0.0005}) {
        const mTime t(midnight + offset);
        for (double tol : {0.0, 0.001, 0.002}) {
          int y, mo, d, h, mi;
          double sec;
          t.get_caldat(y, mo, d, h, mi, sec, tol);
          const std::string row = std::to_string(y) + "-" + std::to_string(mo) +
                                  "-" + std::to_string(d) + " offset " +
                                  std::to_string(offset) + " tol " +
                                  std::to_string(tol);
          EXPECT_EQ(t.get_day_of_year(tol), ExpectedDayOfYear(y, mo, d)) << row;
          EXPECT_EQ(t.get_day_of_week(tol), ExpectedDayOfWeek(y, mo, d)) << row;
          EXPECT_EQ(t.get_year(tol), y) << row;
        }
      }
    }
  }
  // The instant that gave day 0: 1980-12-31 23:59:59.999 is 1981-01-01 00:00
  // to the millisecond, so day 1 of 1981, a Thursday.
  const mTime eve(1980, 12, 31, 23, 59, 59.999);
  EXPECT_EQ(eve.get_year(0.001), 1981);
  EXPECT_EQ(eve.get_day_of_year(0.001), 1);
  EXPECT_EQ(eve.get_day_of_week(0.001), 4);
  EXPECT_EQ(eve.get_day_of_year(0.0), 366);
  EXPECT_EQ(eve.get_day_of_week(0.0), 3);
}

// Every day from 0001-01-01 (Julian) to 1583-12-31 against a count of its
// own: the date stepped day by day with the month lengths of the calendar
// that held (Julian leap years up to 1582, ten days left out after
// 1582-10-04, Gregorian from 1582-10-15), the day of year counted from each
// 1 January and the weekday from the Julian day number (JD 0 a Monday). The
// instants are made from the day number alone, not from a calendar date.
// Each day is read at noon, at midnight and just below the next midnight, at
// tolerances 0, 0.001 and 0.5: a rounding carries into the next day of the
// same count, never into the other calendar.
struct CountedDay {
  int64_t jdn;
  int year, month, day, doy, dow;
};

std::vector<CountedDay> CountDays(int last_year) {
  std::vector<CountedDay> days;
  CountedDay d{1721424, 1, 1, 1, 1, 0};  // 0001-01-01 Julian is JD 1721424
  d.dow = static_cast<int>((d.jdn + 1) % 7);
  while (d.year <= last_year) {
    days.push_back(d);
    const bool gregorian = d.jdn + 1 >= 2299161;
    const bool leap =
        gregorian ? (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0
                  : d.year % 4 == 0;
    static constexpr int kLength[] = {31, 28, 31, 30, 31, 30,
                                      31, 31, 30, 31, 30, 31};
    const int length = kLength[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
    ++d.jdn;
    d.dow = (d.dow + 1) % 7;
    ++d.doy;
    if (d.jdn == 2299161) {
      d.day = 15;  // Thursday 4 October 1582 (Julian), then Friday 15 October
    } else if (++d.day > length) {
      d.day = 1;
      if (++d.month > 12) {
        d.month = 1;
        ++d.year;
        d.doy = 1;
      }
    }
  }
  return days;
}

TEST(mTimeCalendar, EveryDayFromYearOneTo1583CountsInTheCalendarShown) {
  const std::vector<CountedDay> days = CountDays(1583);
  ASSERT_EQ(days.back().year, 1583);
  ASSERT_EQ(days.back().doy, 365);
  struct Reading {
    double seconds;  // into the day
    double tol;
    bool next_day;  // read as the following day's midnight
  };
  const Reading readings[] = {
      {43200.0, 0.0, false},    {43200.0, 0.5, false},
      {0.0, 0.0, false},        {0.0, 0.001, false},
      {86399.9995, 0.0, false}, {86399.9995, 0.001, true},
      {86399.9995, 0.5, true},  {86399.6, 0.001, false},
      {86399.6, 0.5, true},     {86399.4, 0.5, false},
  };
  int failures = 0;
  for (size_t i = 0; i + 1 < days.size() && failures < 10; ++i) {
    const CountedDay& c = days[i];
    // The civil day's place on the week scale, from the day number alone.
    const int64_t since_epoch = c.jdn - 2400001 - mTime::kEpochMjd;
    const int64_t week =
        since_epoch >= 0 ? since_epoch / 7 : -((-since_epoch + 6) / 7);
    const double day_start =
        static_cast<double>(since_epoch - week * 7) * 86400.0;
    for (const Reading& r : readings) {
      const mTime t(static_cast<int>(week), day_start + r.seconds);
      const CountedDay& want = r.next_day ? days[i + 1] : c;
      int y, mo, d, h, mi;
      double s;
      t.get_caldat(y, mo, d, h, mi, s, r.tol);
      const double want_seconds =
          r.next_day ? 0.0
                     : r.seconds - 3600.0 * std::floor(r.seconds / 3600.0);
      const int want_hour =
          r.next_day ? 0 : static_cast<int>(r.seconds / 3600.0);
      const bool ok = y == want.year && mo == want.month && d == want.day &&
                      h == want_hour &&
                      std::fabs(mi * 60.0 + s - want_seconds) < 1e-4 &&
                      t.get_day_of_year(r.tol) == want.doy &&
                      t.get_day_of_week(r.tol) == want.dow &&
                      t.get_year(r.tol) == want.year;
      if (!ok) {
        ++failures;
        ADD_FAILURE() << "JD " << c.jdn << " (" << c.year << "-" << c.month
                      << "-" << c.day << ") + " << r.seconds << " s, tol "
                      << r.tol << ": got " << y << "-" << mo << "-" << d << " "
                      << h << ":" << mi << ":" << s << " day "
                      << t.get_day_of_year(r.tol) << " weekday "
                      << t.get_day_of_week(r.tol) << "; want " << want.year
                      << "-" << want.month << "-" << want.day << " day "
                      << want.doy << " weekday " << want.dow;
      }
    }
  }
}

TEST(mTimeCalendar, TheReformAndTheFirstYears) {
  struct Case {
    mTime value;  // built by the Gregorian rule of the constructor
    double tol;
    int year, month, day, hour, minute, doy, dow;
  };
  const Case cases[] = {
      // Julian 1582-10-04 23:59:59.9995: the next second is 15 October.
      {mTime(1582, 10, 14, 23, 59, 59.9995), 0.001, 1582, 10, 15, 0, 0, 278, 5},
      {mTime(1582, 10, 14, 23, 59, 59.9995), 0.0, 1582, 10, 4, 23, 59, 277, 4},
      {mTime(1582, 10, 15, 0, 0, 0.0), 0.0, 1582, 10, 15, 0, 0, 278, 5},
      {mTime(1582, 12, 31, 23, 59, 59.9995), 0.001, 1583, 1, 1, 0, 0, 1, 6},
      {mTime(1582, 12, 31, 12, 0, 0.0), 0.0, 1582, 12, 31, 12, 0, 355, 5},
      // Julian 0001-01-06 is proleptic Gregorian 0001-01-04.
      {mTime(1, 1, 4, 23, 59, 59.9995), 0.001, 1, 1, 7, 0, 0, 7, 5},
      {mTime(1, 1, 4, 12, 0, 0.0), 0.5, 1, 1, 6, 12, 0, 6, 4},
      // 1500 is a Julian leap year: 1500-03-10 (Gregorian) is 29 February.
      {mTime(1500, 3, 10, 12, 0, 0.0), 0.001, 1500, 2, 29, 12, 0, 60, 6},
      {mTime(1500, 3, 11, 0, 0, 0.0), 0.001, 1500, 3, 1, 0, 0, 61, 0},
  };
  for (const Case& c : cases) {
    int y, mo, d, h, mi;
    double s;
    c.value.get_caldat(y, mo, d, h, mi, s, c.tol);
    const std::string row =
        std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
        std::to_string(c.day) + " tol " + std::to_string(c.tol);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}),
              (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute}))
        << row;
    EXPECT_EQ(c.value.get_day_of_year(c.tol), c.doy) << row;
    EXPECT_EQ(c.value.get_day_of_week(c.tol), c.dow) << row;
  }
  // 1 January of each calendar, on the day number scale (JD - 2400001).
  EXPECT_EQ(mTime::NewYearMjd(1582), 2298884.0 - 2400001.0);
  EXPECT_EQ(mTime::NewYearMjd(1583), 2299239.0 - 2400001.0);
  EXPECT_EQ(mTime::NewYearMjd(1), 1721424.0 - 2400001.0);
  EXPECT_EQ(mTime::NewYearMjd(-1), 1721058.0 - 2400001.0);  // 1 BC, leap
  EXPECT_EQ(mTime::NewYearMjd(2000), 51544.0);
}

TEST(mTimeCalendar, BeforeMjdZeroTheDayIsTheFloor) {
  // 1858-11-16 23:59:59 lies one second before MJD 0.
  const mTime t(1858, 11, 16, 23, 59, 59.0);
  int y, mo, d, h, mi;
  double s;
  t.get_caldat(y, mo, d, h, mi, s, 0.0);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}),
            (std::vector<int>{1858, 11, 16, 23, 59}));
  EXPECT_EQ(s, 59.0);
  const mTime early(1600, 3, 1, 6, 0, 0.0);
  EXPECT_EQ(early.get_hour(0.0), 6);
  EXPECT_EQ(early.get_day(0.0), 1);
}

TEST(mTimeCalendar, OutOfRangeComponentsRunThroughTheFormula) {
  struct Case {
    mTime value;
    int year, month, day, hour;
  };
  const Case cases[] = {
      {mTime(2000, 1, 1, 24, 0, 0.0), 2000, 1, 2, 0},    // hour 24
      {mTime(2000, 0, 15, 0, 0, 0.0), 1999, 12, 15, 0},  // month 0
      {mTime(2001, 4, 31, 0, 0, 0.0), 2001, 5, 1, 0},    // 31 April
      {mTime(2000, 3, 0, 0, 0, 0.0), 2000, 2, 29, 0},    // day 0
      {mTime(2000, 1, 1, 0, 0, 86400.0), 2000, 1, 2, 0},
  };
  for (const Case& c : cases) {
    int y, mo, d, h, mi;
    double s;
    c.value.get_caldat(y, mo, d, h, mi, s, 0.001);
    EXPECT_EQ((std::vector<int>{y, mo, d, h}),
              (std::vector<int>{c.year, c.month, c.day, c.hour}));
  }
}

TEST(mTimeCalendar, FourYearPeriodDays) {
  struct Case {
    int year, day;
    int want_year, want_month, want_day;
  };
  const Case cases[] = {
      {2000, 1, 2000, 1, 1},      {2000, 366, 2000, 12, 31},
      {2002, 366, 2000, 12, 31},  {1999, 1, 2000, 1, 1},
      {2003, 1, 2004, 1, 1},      {2001, 1096, 2002, 12, 31},
      {2000, 1461, 2003, 12, 31}, {2000, 60, 2000, 2, 29},
      {1998, 1, 2000, 1, 1},  // a tie goes to the later period
      {1998, 732, 1998, 1, 1},    {1998, 731, 1997, 12, 31},
      {1997, 366, 1996, 12, 31},
  };
  for (const Case& c : cases) {
    const mTime t(c.year, c.day, 6, 30, 1.5);
    int y, mo, d, h, mi;
    double s;
    t.get_caldat(y, mo, d, h, mi, s, 0.001);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}),
              (std::vector<int>{c.want_year, c.want_month, c.want_day, 6, 30}))
        << "(" << c.year << ", " << c.day << ")";
    EXPECT_EQ(s, 1.5);
  }
}

TEST(mTimeValue, SetDoubleAndNormalisation) {
  const mTime minus(-1.0);
  EXPECT_EQ(minus.get_GPSweek(), 0);
  EXPECT_EQ(minus.get_GPSsecs(), -1.0);
  EXPECT_EQ(minus.get_roguetime(), -1.0);
  const mTime five(5, -1.0);
  EXPECT_EQ(five.get_GPSweek(), 4);
  EXPECT_EQ(five.get_GPSsecs(), 604799.0);
  const mTime two(1209600.5);
  EXPECT_EQ(two.get_GPSweek(), 2);
  EXPECT_EQ(two.get_GPSsecs(), 0.5);

  const mTime copied(minus);  // the copy constructor normalises
  EXPECT_EQ(copied.get_GPSweek(), -1);
  EXPECT_EQ(copied.get_GPSsecs(), 604799.0);
  mTime assigned(0.0);
  assigned = minus;  // operator= does not
  EXPECT_EQ(assigned.get_GPSweek(), 0);
  EXPECT_EQ(assigned.get_GPSsecs(), -1.0);
  EXPECT_TRUE(copied == assigned);

  // A borrow from just below zero that would round to a whole week is
  // carried into the next week.
  const mTime tiny(0, -1e-300);
  EXPECT_EQ(tiny.get_GPSweek(), 0);
  EXPECT_EQ(tiny.get_GPSsecs(), 0.0);
  const mTime later(7, -std::ldexp(1.0, -35));
  EXPECT_EQ(later.get_GPSweek(), 7);
  EXPECT_EQ(later.get_GPSsecs(), 0.0);

  // Seconds already inside the week stay as they are, up to the last double
  // below a week and with the sign of a zero; a whole week moves on.
  const mTime last(3, std::nextafter(604800.0, 0.0));
  EXPECT_EQ(last.get_GPSweek(), 3);
  EXPECT_EQ(last.get_GPSsecs(), std::nextafter(604800.0, 0.0));
  const mTime whole(3, 604800.0);
  EXPECT_EQ(whole.get_GPSweek(), 4);
  EXPECT_EQ(whole.get_GPSsecs(), 0.0);
  const mTime negative_zero(3, -0.0);
  EXPECT_EQ(negative_zero.get_GPSweek(), 3);
  EXPECT_TRUE(std::signbit(negative_zero.get_GPSsecs()));
}

TEST(mTimeValue, ArithmeticAndComparisons) {
  const mTime a(1, 0.0);
  mTime b(0.0);
  b = mTime(0, 100.0);
  b += 604700.0;
  EXPECT_EQ(b.get_GPSweek(), 1);
  EXPECT_EQ(b.get_GPSsecs(), 0.0);
  mTime raw(0.0);
  raw = mTime(604800.0);  // Set(double): week 1, seconds 0
  EXPECT_TRUE(a == raw);
  const mTime c = a + (-1.0);
  EXPECT_EQ(c.get_GPSweek(), 0);
  EXPECT_EQ(c.get_GPSsecs(), 604799.0);
  EXPECT_EQ(a.get_GPSweek(), 1);
  EXPECT_EQ(a - c, 1.0);
  EXPECT_EQ(mTime(4000, 0.0) - mTime(0, 0.0), 4000 * 604800.0);
  EXPECT_TRUE(c < a);
  EXPECT_TRUE(a > c);
  EXPECT_TRUE(c <= a && a >= c && c != a);
  EXPECT_FALSE(a < raw || raw < a);
}

TEST(mTimeValue, MonthLen) {
  struct Case {
    int month, year, days;
  };
  const Case cases[] = {{2, 1900, 28}, {2, 2001, 28},  {2, 2100, 28},
                        {2, 1996, 29}, {2, 2000, 29},  {4, 2001, 30},
                        {0, 2001, 0},  {12, 2001, 31}, {13, 2001, 0},
                        {-1, 2001, 0}, {INT_MAX, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(mTime::MonthLen(c.month, c.year), c.days)
        << c.month << "/" << c.year;
  }
}

TEST(mTimeValue, Overlap) {
  const auto s = [](double v) { return mTime(1000, v); };
  struct Case {
    double a, b, c, d;
    int shrink;
    double margin;
    int want;
  };
  const Case cases[] = {
      {10, 20, 20, 30, 0, 0.0, 1}, {10, 20, 21, 30, 0, 0.0, 0},
      {10, 20, 20, 30, 1, 1.0, 0}, {10, 20, 12, 15, 0, 0.0, 1},
      {12, 15, 10, 20, 0, 0.0, 1}, {10, 20, 0, 5, 1, -5.0, 1},
      {10, 20, 0, 5, 1, -4.0, 0},  {10, 20, 0, 5, 0, -5.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        mTime::Overlap(s(c.a), s(c.b), s(c.c), s(c.d), c.shrink, c.margin),
        c.want)
        << c.a << "..." << c.b << " with " << c.c << "..." << c.d << " margin "
        << c.margin;
  }
}

TEST(mTimeValue, ConvertToSystemTimeRoundsToTheMillisecond) {
  struct Case {
    double seconds;
    uint16_t minute, second, millis;
  };
  const Case cases[] = {
      {30.25, 0, 30, 250}, {59.9995, 1, 0, 0}, {7.123456, 0, 7, 123},
      {7.1236, 0, 7, 124}, {0.0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const SYSTEMTIME st =
        mTime(2000, 1, 1, 12, 0, c.seconds).ConvertToSystemTime();
    EXPECT_EQ(st.wYear, 2000) << c.seconds;
    EXPECT_EQ(st.wHour, 12) << c.seconds;
    EXPECT_EQ(st.wMinute, c.minute) << c.seconds;
    EXPECT_EQ(st.wSecond, c.second) << c.seconds;
    EXPECT_EQ(st.wMilliseconds, c.millis) << c.seconds;
    EXPECT_EQ(st.wDayOfWeek, 0) << c.seconds;
  }
}

TEST(mTimeValue, HostileInputsAreDefined) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Weeks that no int holds saturate; NaN counts as 0.
  EXPECT_EQ(mTime(1e300).get_GPSweek(), INT_MAX);
  EXPECT_EQ(mTime(-inf).get_GPSweek(), INT_MIN);
  EXPECT_EQ(mTime(nan).get_GPSweek(), 0);
  // Every operation on such values runs without undefined behaviour (the
  // sanitizer build checks) and ends.
  for (double v : {inf, -inf, nan, 1e300, -1e300, 4e15}) {
    mTime a(v);
    mTime b(INT_MIN, v);
    mTime c(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, v);
    mTime d(INT_MIN, INT_MIN, INT_MIN, INT_MIN, v);
    for (const mTime* t : {&a, &b, &c, &d}) {
      int y, mo, day, h, mi;
      double s;
      t->get_caldat(y, mo, day, h, mi, s, 0.001);
      t->get_caldat(y, mo, day, h, mi, s, inf);
      t->get_caldat(y, mo, day, h, mi, s, nan);
      (void)t->get_day_of_year(0.001);
      (void)t->get_day_of_week(nan);
      (void)t->ConvertToSystemTime();
      mTime e(*t);
      e += v;
    }
  }
  mTime big(INT_MAX, 604799.0);
  big += 1.0;  // the week wraps instead of overflowing
  EXPECT_EQ(big.get_GPSweek(), INT_MIN);
}

TEST(mTimeClock, ReadingsComeFromTheInstalledClock) {
  TestClock clock;
  const mTime local;  // LocalNow by default
  EXPECT_TRUE(local == mTime(2000, 2, 29, 12, 30, 15.25));
  const mTime utc(mTime::UtcNow);
  EXPECT_TRUE(utc == mTime(2000, 2, 29, 11, 30, 15.25));
  const mTime other(static_cast<mTime::InitTime>(0));
  EXPECT_EQ(other.get_GPSweek(), 0);
  EXPECT_EQ(other.get_GPSsecs(), 0.0);

  EXPECT_TRUE(mTime(2001, 5, 6, 7, 8, 9.5).SetSystemTime());
  ASSERT_EQ(clock.set_calls.size(), 1u);
  const SYSTEMTIME& st = clock.set_calls[0];
  EXPECT_EQ((std::vector<int>{st.wYear, st.wMonth, st.wDay, st.wHour,
                              st.wMinute, st.wSecond, st.wMilliseconds}),
            (std::vector<int>{2001, 5, 6, 7, 8, 9, 500}));
  clock.set_ok = false;
  EXPECT_FALSE(mTime(2001, 5, 6, 7, 8, 9.5).SetSystemTime());
}

TEST(mTimeClock, TimeZoneBiasByState) {
  TestClock clock;
  clock.zone = {-60, 0, -60, {}, {}};
  struct Case {
    uint32_t id;
    double bias;
  };
  const Case cases[] = {{TIME_ZONE_ID_UNKNOWN, -3600.0},
                        {TIME_ZONE_ID_STANDARD, -3600.0},
                        {TIME_ZONE_ID_DAYLIGHT, -7200.0},
                        {TIME_ZONE_ID_INVALID, 0.0},
                        {7, 0.0}};
  for (const Case& c : cases) {
    clock.zone_id = c.id;
    EXPECT_EQ(mTime::GetTimeZone(), c.bias) << "id " << c.id;
  }
}

TEST(mTimeClock, ConversionFailuresReturnTheArgument) {
  TestClock clock;
  const mTime t(2000, 6, 1, 10, 0, 0.25);
  clock.zone_id = TIME_ZONE_ID_INVALID;
  EXPECT_TRUE(mTime::UTCToLocalTime(t) == t);
  EXPECT_TRUE(mTime::LocalTimeToUTC(t) == t);
  clock.zone_id = TIME_ZONE_ID_STANDARD;
  clock.convert_ok = false;
  EXPECT_TRUE(mTime::UTCToLocalTime(t) == t);
  clock.convert_ok = true;
  EXPECT_TRUE(mTime::UTCToLocalTime(t) == mTime(2000, 6, 1, 11, 0, 0.25));
}

// The machine's clock under fixed zones given by TZ.
struct ZoneCase {
  const char* tz;
  mTime utc;
  mTime local;
};

TEST(mTimeClock, SystemZoneConversions) {
  const ZoneCase cases[] = {
      {"UTC0", mTime(2021, 7, 1, 12, 0, 0.5), mTime(2021, 7, 1, 12, 0, 0.5)},
      {"CET-1CEST,M3.5.0,M10.5.0/3", mTime(2021, 1, 15, 12, 0, 0.0),
       mTime(2021, 1, 15, 13, 0, 0.0)},
      {"CET-1CEST,M3.5.0,M10.5.0/3", mTime(2021, 7, 15, 12, 0, 0.125),
       mTime(2021, 7, 15, 14, 0, 0.125)},
      // Around the spring change-over on 2021-03-28 at 01:00 UTC.
      {"CET-1CEST,M3.5.0,M10.5.0/3", mTime(2021, 3, 28, 0, 59, 59.0),
       mTime(2021, 3, 28, 1, 59, 59.0)},
      {"CET-1CEST,M3.5.0,M10.5.0/3", mTime(2021, 3, 28, 1, 0, 0.0),
       mTime(2021, 3, 28, 3, 0, 0.0)},
      {"EST5EDT,M3.2.0,M11.1.0", mTime(2021, 12, 24, 3, 0, 0.0),
       mTime(2021, 12, 23, 22, 0, 0.0)},
      {"EST5EDT,M3.2.0,M11.1.0", mTime(1975, 8, 1, 3, 0, 0.0),
       mTime(1975, 7, 31, 23, 0, 0.0)},
  };
  for (const ZoneCase& c : cases) {
    ScopedTimeZone zone(c.tz);
    const mTime local = mTime::UTCToLocalTime(c.utc);
    EXPECT_TRUE(local == c.local) << c.tz << " utc " << c.utc.get_roguetime()
                                  << " got " << local.get_roguetime();
    // Back to UTC, whatever daylight-saving state is in force today.
    EXPECT_TRUE(mTime::LocalTimeToUTC(c.local) == c.utc) << c.tz;
  }
}

TEST(mTimeClock, SystemZoneBias) {
  {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(mTime::GetTimeZone(), 0.0);
  }
  {
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const double bias = mTime::GetTimeZone();
    EXPECT_TRUE(bias == -3600.0 || bias == -7200.0) << bias;
    TIME_ZONE_INFORMATION info{};
    SystemClock machine;
    const uint32_t id = machine.GetTimeZoneInformation(info);
    EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(info.Bias, -60);
    EXPECT_EQ(info.DaylightBias, -60);
  }
  {
    ScopedTimeZone zone("JST-9");
    SystemClock machine;
    TIME_ZONE_INFORMATION info{};
    EXPECT_EQ(machine.GetTimeZoneInformation(info), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(info.Bias, -540);
    EXPECT_EQ(mTime::GetTimeZone(), -32400.0);
  }
}

}  // namespace
}  // namespace gnssrec
