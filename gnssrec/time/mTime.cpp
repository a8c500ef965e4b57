// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/time/mTime.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gnssrec/internal/Constants.h"
#include "gnssrec/internal/Numeric.h"
#include "gnssrec/platform/Clock.h"

namespace gnssrec {
namespace {

using internal::TruncToInt32;
using internal::TruncToInt64;
using internal::WrapAdd;

// Every division by a constant is a multiplication by the nearest double to
// the reciprocal.
using internal::kInvWeek;
constexpr double kInvDay = 1.1574074074074073e-05;      // 1/86400
constexpr double kInvMinutes = 0.0006944444444444445;   // 1/1440
constexpr double kInvHours = 0.041666666666666664;      // 1/24
constexpr double kInvSeven = 0.14285714285714285;       // 1/7
constexpr double kInvCentury = 2.7379070069885075e-05;  // 1/36524.25
constexpr double kInvYear = 0.0027378507871321013;      // 1/365.25
constexpr double kInvMonth = 0.03267963176590926;       // 1/30.6001

// Calendar date to MJD, Gregorian rule for every date. The day number is
// computed 64 bits wide: identical to 32-bit arithmetic wherever that does
// not overflow.
double CalendarToMjd(int year, int month, int day, int hour, int minute,
                     double s) {
  int64_t y = year;   // [-2^31, 2^31 - 1], one less below March
  int64_t m = month;  // month [1, 12] gives m in [4, 15], March first
  if (m > 2) {
    m = m + 1;
  } else {
    m = m + 13;
    y = y - 1;
  }
  // |365 y| < 2^40 and |306 m| < 2^42 for any int month: no overflow.
  const int64_t n =
      365 * y + y / 4 - y / 100 + y / 400 + (306 * m) / 10 + day - 679004;
  return static_cast<double>(n) + minute * kInvMinutes + hour * kInvHours +
         s * kInvDay;
}

// a / b rounded toward minus infinity (b > 0).
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The MJD of 1 January of the Julian calendar's astronomical year `y` (0 is
// 1 BC): the Julian day number of the date, less 2400001.
int64_t JulianNewYearMjd(int64_t y) {
  // The March-based year of January: y - 1, counted from -4800 so that the
  // leap days are a floor division.
  const int64_t yy = y + 4799;  // |y| <= 2^31: no overflow below
  return 1 + 306 + 365 * yy + FloorDiv(yy, 4) - 32083 - 2400001;
}

// MJD of the middle of the whole second (week, floor(x)): the instant the
// calendar conversion reads, safe from truncations into the neighbouring
// second.
double MjdOfWholeSecond(int32_t week, double x) {
  return static_cast<double>(week) * 7.0 + (std::floor(x) + 0.5) * kInvDay +
         mTime::kEpochMjd;
}

struct Caldat {
  int year, month, day, hour, minute;
  double sec;
  bool julian;  // the date is of the Julian calendar (before 1582-10-15)
};

// MJD of (week, x) to a calendar date and time. Before 1582-10-15 the date is
// Julian.
Caldat MjdToCalendar(int32_t week, double x) {
  const double mjd =
      static_cast<double>(week) * 7.0 + x * kInvDay + mTime::kEpochMjd;
  // The civil day is the floor of the MJD, so that the fraction of the day
  // is never negative (a truncation would give negative hours before MJD 0).
  const int64_t c = TruncToInt32(std::floor(mjd));  // [-2^31, 2^31 - 1]
  const int64_t j = c + 2400001;  // Julian day number of that civil day
  const double f = mjd - static_cast<double>(c);  // [0, 1) inside int range
  int64_t a = j;
  Caldat out{};
  out.julian = j < 2299161;  // 2299161: 1582-10-15, the first Gregorian day
  if (!out.julian) {
    const int64_t alpha =
        TruncToInt32((static_cast<double>(j - 1867216) - 0.25) * kInvCentury);
    a = j + 1 + alpha - TruncToInt32(static_cast<double>(alpha) * 0.25);
  }
  const int64_t b = a + 1524;  // |b| < 2^32: every step below fits int64
  const int64_t cc = TruncToInt32(
      (static_cast<double>(b - 2439870) - 122.1) * kInvYear + 6680);
  const int64_t d = 365 * cc - TruncToInt32(static_cast<double>(cc) * (-0.25));
  // b - d: the day of the March-based year, counted from 123: [123, 488]
  const int64_t e =
      TruncToInt32(static_cast<double>(b - d) * kInvMonth);  // [4, 15]
  out.day = static_cast<int>(
      b - TruncToInt32(static_cast<double>(e) * 30.6001) - d);  // [1, 31]
  int64_t month = e - 1;                                        // [3, 14]
  if (month > 12) month -= 12;                                  // [1, 12]
  int64_t year = cc - 4715;
  if (month > 2) year -= 1;
  if (year <= 0) year -= 1;
  out.month = static_cast<int>(month);
  out.year = static_cast<int>(year);
  const double g = f * 24;               // [0, 24)
  out.hour = TruncToInt32(g);            // [0, 23]
  const double r = (g - out.hour) * 60;  // [0, 60)
  out.minute = TruncToInt32(r);          // [0, 59]
  out.sec = (r - out.minute) * 60;       // [0, 60)
  return out;
}

// The week and the whole seconds into it of a calendar time whose seconds
// are the whole number r, before the fraction of the second is added.
struct WholeSecond {
  int32_t week = 0;
  double seconds = 0.0;
};

WholeSecond ComputeWholeSecond(int year, int month, int day, int hour,
                               int minute, double r) {
  const double t =
      (CalendarToMjd(year, month, day, hour, minute, r) - mTime::kEpochMjd) *
      kInvSeven;  // weeks since the epoch
  double w = 0.0;
  const double f = std::modf(t, &w);
  WholeSecond out;
  out.seconds = std::floor(f * mTime::kWeekSeconds + 0.5);
  out.week = TruncToInt32(std::floor(w + 0.5));
  return out;
}

// The same, remembered for the latest calendar second of the thread: records
// made in one second (each takes the clock's local time) convert it once.
WholeSecond WholeSecondOf(int year, int month, int day, int hour, int minute,
                          double r) {
  struct Last {
    bool valid = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double r = 0.0;
    WholeSecond value;
  };
  thread_local Last last;
  // r compares as a double: a NaN is never the same, a -0.0 is 0.0, which
  // gives the same calendar time.
  if (last.valid && last.r == r && last.minute == minute && last.hour == hour &&
      last.day == day && last.month == month && last.year == year) {
    return last.value;
  }
  last.value = ComputeWholeSecond(year, month, day, hour, minute, r);
  last.valid = true;
  last.year = year;
  last.month = month;
  last.day = day;
  last.hour = hour;
  last.minute = minute;
  last.r = r;
  return last.value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

mTime::mTime(InitTime init) : week(0), seconds(0.0) { Set(init); }

mTime::mTime(const mTime& other) : week(other.week), seconds(other.seconds) {
  Normalize();
}

mTime::mTime(double total) : week(0), seconds(0.0) { Set(total); }

mTime::mTime(int w, double s) : week(0), seconds(0.0) { Set(w, s); }

mTime::mTime(int year, int dayOfPeriod, int hour, int minute, double s)
    : week(0), seconds(0.0) {
  Set(year, dayOfPeriod, hour, minute, s);
}

mTime::mTime(int year, int month, int day, int hour, int minute, double s)
    : week(0), seconds(0.0) {
  Set(year, month, day, hour, minute, s);
}

mTime& mTime::operator=(const mTime& other) {
  week = other.week;
  seconds = other.seconds;
  return *this;
}

// Normalisation: whole weeks move from the seconds into the week, with one
// borrow for a negative remainder. A borrow from a remainder within 2^-34 s
// below zero rounds up to exactly one week; that is carried into the next
// week, so that 0 <= seconds < 604800 holds for every finite input.
void mTime::Normalize() {
  // Seconds in [0, 604799) are already normal: the quotient below is 0 for
  // them (604799 / 604800 rounds to below 1) and nothing changes.
  if (seconds >= 0.0 && seconds < kWeekSeconds - 1.0) return;
  const int32_t n = TruncToInt32(seconds * kInvWeek);
  week = WrapAdd(week, n);
  seconds = seconds - static_cast<double>(n) * kWeekSeconds;
  if (seconds < 0.0) {
    week = WrapAdd(week, -1);
    seconds = seconds + kWeekSeconds;
    if (seconds == kWeekSeconds) {
      week = WrapAdd(week, 1);
      seconds = 0.0;
    }
  }
}

// ---------------------------------------------------------------------------
// Fields

int mTime::get_GPSweek() const { return week; }

double mTime::get_GPSsecs() const { return seconds; }

double mTime::get_roguetime() const {
  return static_cast<double>(week) * kWeekSeconds + seconds;
}

double mTime::get_mjd() const {
  return static_cast<double>(week) * 7.0 + seconds * kInvDay + kEpochMjd;
}

// ---------------------------------------------------------------------------
// Setting

void mTime::Set(InitTime init) {
  SYSTEMTIME now{};
  if (init == LocalNow) {
    GetClock().GetLocalTime(now);
    Set(now);
  } else if (init == UtcNow) {
    GetClock().GetSystemTime(now);
    Set(now);
  } else {
    week = 0;
    seconds = 0.0;
  }
}

void mTime::Set(const SYSTEMTIME& st) {
  const double s = st.wSecond + st.wMilliseconds * 0.001;
  if (st.wMilliseconds >= 1000) {
    Set(static_cast<int>(st.wYear), static_cast<int>(st.wMonth),
        static_cast<int>(st.wDay), static_cast<int>(st.wHour),
        static_cast<int>(st.wMinute), s);
    return;
  }
  // What Set(year, ..., s) does, with the seconds rounded to a whole from
  // the milliseconds: floor(s + 0.5) is wSecond from 0 to 499 ms and
  // wSecond + 1 from 500 ms. This takes the rounding out of the chain of
  // dependent steps that every clock reading waits for.
  const int whole_second = st.wSecond + (st.wMilliseconds >= 500 ? 1 : 0);
  const double r = whole_second;
  const WholeSecond whole =
      WholeSecondOf(static_cast<int>(st.wYear), static_cast<int>(st.wMonth),
                    static_cast<int>(st.wDay), static_cast<int>(st.wHour),
                    static_cast<int>(st.wMinute), r);
  Set(whole.week, (s - r) + whole.seconds);
}

void mTime::Set(double total) {
  week = TruncToInt32(total * kInvWeek);
  seconds = total - static_cast<double>(week) * kWeekSeconds;
}

void mTime::Set(int w, double s) {
  week = w;
  seconds = s;
  Normalize();
}

void mTime::Set(int year, int month, int day, int hour, int minute, double s) {
  const double r = std::floor(s + 0.5);  // the seconds rounded to a whole
  const WholeSecond whole = WholeSecondOf(year, month, day, hour, minute, r);
  // The part of s beyond the whole second, in [-0.5, 0.5), is added back
  // without the rounding error of the day fraction.
  Set(whole.week, (s - r) + whole.seconds);
}

void mTime::Set(int year, int dayOfPeriod, int hour, int minute, double s) {
  const int b = dayOfPeriod;
  const int n = b >= 1096 ? 3 : b >= 731 ? 2 : b >= 366 ? 1 : 0;
  const int64_t q = static_cast<int64_t>(year) % 4;  // sign of year
  const int64_t p = year - q;
  const int dn = n - static_cast<int>(q);  // [-3, 6]
  const int64_t e64 = (std::abs(dn) >= std::abs(dn + 4)) ? p + 4 : p;
  const int e = static_cast<int>(e64 > INT32_MAX ? INT32_MAX : e64);
  const int64_t days = TruncToInt64(std::floor(
      CalendarToMjd(e, 1, 1, 0, 0, 0.0) - 1.0 + b - kEpochMjd + 0.5));
  const int64_t wk = days / 7;  // [-2^63/7, 2^63/7]
  const int64_t k = days % 7;   // [-6, 6]
  week = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wk)));
  const int64_t hm = (static_cast<int64_t>(hour) * 60 + minute) * 60;
  seconds =
      static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(hm))) +
      static_cast<double>(k) * kDaySeconds + s;
  Normalize();
}

void mTime::operator+=(double s) {
  seconds = s + seconds;
  Normalize();
}

mTime mTime::operator+(double s) const {
  mTime copy(*this);
  copy += s;
  return copy;
}

double mTime::operator-(const mTime& b) const {
  const int64_t weeks = static_cast<int64_t>(week) - b.week;
  return static_cast<double>(weeks) * kWeekSeconds + seconds - b.seconds;
}

// ---------------------------------------------------------------------------
// Calendar

void mTime::get_caldat(int& year, int& month, int& day, int& hour, int& minute,
                       double& secs, double tol) const {
  // The middle of the stored whole second, so that the truncations of the
  // conversion cannot fall into the neighbouring second.
  const double whole = std::floor(seconds);
  const Caldat c = MjdToCalendar(week, whole + 0.5);
  year = c.year;
  month = c.month;
  day = c.day;
  hour = c.hour;
  minute = c.minute;
  secs = (seconds + std::floor(c.sec)) - whole;
  // Within tol below the next whole second: give that second, carried. The
  // rounding is made at most a few levels deep, which only a host's override
  // or a value far outside the calendar could ever ask for.
  thread_local int depth = 0;
  if (!std::isnan(secs) && std::floor(secs) != std::floor(secs + tol) &&
      depth < 4) {
    ++depth;
    if (c.julian) {
      // The next whole second of the instant itself: a Julian date given
      // back to Set would be read by the Gregorian rule, ten or more days
      // off.
      const mTime next(week, whole + 1.0);
      next.get_caldat(year, month, day, hour, minute, secs, 0.0);
    } else {
      const mTime next(year, month, day, hour, minute, secs + 0.5);
      next.get_caldat(year, month, day, hour, minute, secs, 0.001);
    }
    --depth;
    secs = std::floor(secs);
  }
}

// Each component getter is one output of get_caldat (through its slot).
struct mTime::Components {
  int year, month, day, hour, minute;
  double seconds;
};

mTime::Components mTime::Calendar(double tol) const {
  Components c{};
  get_caldat(c.year, c.month, c.day, c.hour, c.minute, c.seconds, tol);
  return c;
}

int mTime::get_year(double tol) const { return Calendar(tol).year; }
int mTime::get_month(double tol) const { return Calendar(tol).month; }
int mTime::get_day(double tol) const { return Calendar(tol).day; }
int mTime::get_hour(double tol) const { return Calendar(tol).hour; }
int mTime::get_min(double tol) const { return Calendar(tol).minute; }
double mTime::get_secs(double tol) const { return Calendar(tol).seconds; }

// Both day counts follow the calendar date get_caldat gives with the same
// tolerance: the civil day of the stored second, or the next one when the
// rounding to the next whole second carried past midnight (the rounding
// moves by less than a second, so into the next day at most).
double mTime::CivilDay(double tol, int& year) const {
  const Components c = Calendar(tol);
  year = c.year;
  const double mjd = MjdOfWholeSecond(week, seconds);
  double day = std::floor(mjd);
  // An afternoon second that the calendar shows at hour 0 was carried.
  if (c.hour == 0 && mjd - day >= 0.5) day += 1.0;
  return day;
}

int mTime::get_day_of_year(double tol) const {
  int year = 0;
  const double day = CivilDay(tol, year);
  // Day 1 is 1 January of the calendar's year (its MJD a whole number), in
  // the calendar of that day: 1582 keeps its ten missing days.
  return TruncToInt32(day - NewYearMjd(year) + 1.0);
}

double mTime::NewYearMjd(int year) {
  if (year <= 1582) {
    // Historical years: -1 is 1 BC, astronomical year 0.
    const int64_t astronomical = year < 0 ? int64_t{year} + 1 : year;
    return static_cast<double>(JulianNewYearMjd(astronomical));
  }
  return CalendarToMjd(year, 1, 1, 0, 0, 0.0);
}

int mTime::get_day_of_week(double tol) const {
  int year = 0;
  const double day = CivilDay(tol, year);
  constexpr double kSundayMjd = 49921.0;        // 1995-07-23
  double r = std::fmod(day - kSundayMjd, 7.0);  // (-7, 7)
  if (r < 0.0) r += 7.0;
  return TruncToInt32(r);
}

int mTime::MonthLen(int month, int year) {
  static constexpr int kDays[13] = {0,  31, 28, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  if (month < 0 || month > 12) return 0;
  int days = kDays[month];
  // The Gregorian rule for every year, the rule the calendar-date Set reads
  // dates by.
  if (month == 2 && CalendarToMjd(year, 3, 1, 0, 0, 0.0) -
                            CalendarToMjd(year, 2, 1, 0, 0, 0.0) ==
                        29.0) {
    ++days;
  }
  return days;
}

int mTime::Overlap(const mTime& a, const mTime& b, const mTime& c,
                   const mTime& d, int shrink, double margin) {
  mTime A(a);
  mTime B(b);
  if (shrink != 0) {
    A += margin;
    B += -margin;
  }
  const bool overlap = (A <= c && c <= B) || (A <= d && d <= B) ||
                       (c <= A && A <= d) || (c <= B && B <= d);
  return overlap ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Machine clock and time zone

SYSTEMTIME mTime::ConvertToSystemTime() const {
  const Components c = Calendar(0.001);
  const double s = c.seconds;
  SYSTEMTIME st{};
  st.wYear = static_cast<uint16_t>(c.year);
  st.wMonth = static_cast<uint16_t>(c.month);
  st.wDayOfWeek = 0;
  st.wDay = static_cast<uint16_t>(c.day);
  st.wHour = static_cast<uint16_t>(c.hour);
  st.wMinute = static_cast<uint16_t>(c.minute);
  const int32_t whole = TruncToInt32(std::floor(s + 0.0005));
  st.wSecond = static_cast<uint16_t>(whole);
  st.wMilliseconds =
      static_cast<uint16_t>(TruncToInt32(std::floor((s - whole) * 1000 + 0.5)));
  return st;
}

bool mTime::SetSystemTime() const {
  return GetClock().SetSystemTime(ConvertToSystemTime());
}

double mTime::GetTimeZone() {
  TIME_ZONE_INFORMATION zone{};
  const uint32_t id = GetClock().GetTimeZoneInformation(zone);
  int64_t bias = 0;
  switch (id) {
    case TIME_ZONE_ID_UNKNOWN:
      bias = zone.Bias;
      break;
    case TIME_ZONE_ID_STANDARD:
      bias = static_cast<int64_t>(zone.Bias) + zone.StandardBias;
      break;
    case TIME_ZONE_ID_DAYLIGHT:
      bias = static_cast<int64_t>(zone.Bias) + zone.DaylightBias;
      break;
    default:
      return 0.0;
  }
  return static_cast<double>(bias) * 60.0;
}

mTime mTime::UTCToLocalTime(const mTime& utc) {
  TIME_ZONE_INFORMATION zone{};
  Clock& clock = GetClock();
  if (clock.GetTimeZoneInformation(zone) == TIME_ZONE_ID_INVALID) {
    return mTime(utc);
  }
  const SYSTEMTIME st = utc.ConvertToSystemTime();
  SYSTEMTIME local{};
  if (!clock.SystemTimeToTzSpecificLocalTime(&zone, st, local)) {
    return mTime(utc);
  }
  mTime result(0.0);
  result.Set(local);
  return result;
}

mTime mTime::LocalTimeToUTC(const mTime& local) {
  mTime g = local + GetTimeZone();
  const mTime back = UTCToLocalTime(g);
  const double diff = local - back;
  if (diff != 0.0) g = g + diff;
  return g;
}

// ---------------------------------------------------------------------------
// Comparisons: continuous seconds, exact.

namespace {
double Continuous(const mTime& t) {
  return static_cast<double>(t.get_GPSweek()) * mTime::kWeekSeconds +
         t.get_GPSsecs();
}
}  // namespace

bool operator>(const mTime& a, const mTime& b) {
  return Continuous(a) > Continuous(b);
}
bool operator<(const mTime& a, const mTime& b) {
  return Continuous(a) < Continuous(b);
}
bool operator==(const mTime& a, const mTime& b) {
  return Continuous(a) == Continuous(b);
}
bool operator!=(const mTime& a, const mTime& b) { return !(a == b); }
bool operator>=(const mTime& a, const mTime& b) { return !(a < b); }
bool operator<=(const mTime& a, const mTime& b) { return !(a > b); }

}  // namespace gnssrec
