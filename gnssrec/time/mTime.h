// SPDX-License-Identifier: BSD-2-Clause
// mTime: an instant as a signed GPS week and the seconds into that week.
//
// Weeks count from 1980-01-06 00:00:00 (MJD 44244), negative before it. The
// value converts to and from calendar dates, modified Julian dates, days of a
// four-year period, day of year and day of week, the machine clock and the
// local time zone. No leap seconds and no offset between GPS time and UTC are
// applied anywhere: a calendar date and time is placed on the week scale
// unchanged and comes back the same way.
//
// Which calendar holds where:
//   - get_caldat and the component getters show the Gregorian calendar from
//     1582-10-15 on and the Julian calendar before (1582-10-04 is followed
//     by 1582-10-15); years before 1 are historical (-1 is 1 BC, no year 0).
//     The rounding to the next whole second stays in the calendar shown.
//   - get_day_of_year counts from 1 January of the calendar shown, so a year
//     up to 1582 counts in the Julian calendar (1582-10-15 is day 278: 1582
//     keeps its ten missing days); get_day_of_week follows the days
//     themselves, which no calendar reform interrupted.
//   - The calendar-date Set and constructor, MonthLen and the four-year
//     periods read dates by the Gregorian rule for every year (proleptic),
//     so mTime(1500, 3, 10, ...) is the day shown as 1500-02-29.
//
// The value is not kept normalised by itself. The copy constructor, the
// Set operations from a week and seconds, from a calendar date, from a day
// of a four-year period, from a SYSTEMTIME and from the clock, operator+=
// and operator+ normalise (0 <= seconds < 604800); Set(double) and
// operator= do not. Comparisons and differences use the continuous seconds,
// so two forms of one instant compare equal.
//
// Calls between the operations go through the virtual slots, so a host may
// override them. The destructor is not virtual and does nothing.
//
// Any double and any integer is accepted. Where a step converts a double
// outside the integer's range (or NaN) to an integer, the conversion
// saturates at the integer's limits (NaN gives 0), and week arithmetic wraps
// modulo 2^32; values within range behave exactly as the steps say. Calendar
// integers are computed 64 bits wide, so no intermediate overflows.
#ifndef GNSSREC_TIME_MTIME_H_
#define GNSSREC_TIME_MTIME_H_

#include <cstdint>

#include "gnssrec/platform/Export.h"
#include "gnssrec/platform/SystemTime.h"

namespace gnssrec {

class GNSSREC_API mTime {
 public:
  enum InitTime : int32_t {
    LocalNow = 1,  // the machine clock's local date and time
    UtcNow = 2,    // the machine clock's UTC date and time
  };

  static constexpr double kWeekSeconds = 604800.0;
  static constexpr double kDaySeconds = 86400.0;
  static constexpr int kEpochMjd = 44244;

  // Set(init): the clock reading, or the epoch for any value but 1 and 2.
  mTime(InitTime init = LocalNow);  // NOLINT(google-explicit-constructor)
  // Copies both fields, then normalises.
  mTime(const mTime& other);
  explicit mTime(double total);
  mTime(int week, double seconds);
  mTime(int year, int dayOfPeriod, int hour, int minute, double seconds);
  mTime(int year, int month, int day, int hour, int minute, double seconds);
  ~mTime() {}  // NOLINT: deliberately non-virtual and empty

  // Virtual operations, in slot order.
  virtual int get_GPSweek() const;
  virtual double get_GPSsecs() const;
  // week * 604800 + seconds: continuous seconds since the epoch.
  virtual double get_roguetime() const;
  // The calendar date and time. `seconds` is the second of the minute with
  // the fraction of the stored seconds. A value within `tol` seconds below
  // the next whole second is given as that second (carried into minute,
  // hour, day, month and year), with whole seconds; tol 0 never rounds.
  virtual void get_caldat(int& year, int& month, int& day, int& hour,
                          int& minute, double& seconds, double tol) const;
  virtual int get_year(double tol) const;
  virtual int get_month(double tol) const;
  virtual int get_day(double tol) const;
  virtual int get_hour(double tol) const;
  virtual int get_min(double tol) const;
  virtual double get_secs(double tol) const;
  // 1 for 1 January of the calendar shown (Julian up to 1582); an instant
  // within `tol` seconds before midnight counts as the following day.
  virtual int get_day_of_year(double tol) const;
  // 0 Sunday ... 6 Saturday; an instant within `tol` seconds before
  // midnight counts as the following day.
  virtual int get_day_of_week(double tol) const;
  // week * 7 + seconds / 86400 + 44244.
  virtual double get_mjd() const;
  // The six-part Set with the structure's date and time (wDayOfWeek ignored).
  virtual void Set(const SYSTEMTIME& st);
  virtual void Set(InitTime init);
  // Splits continuous seconds since the epoch without normalising: the week
  // is truncated toward zero, so -1.0 gives week 0, seconds -1.0.
  virtual void Set(double total);
  // From day `dayOfPeriod` of the four-year period (1 is 1 January of its
  // leap year) nearest to `year`.
  virtual void Set(int year, int dayOfPeriod, int hour, int minute,
                   double seconds);
  // From a calendar date and time; components are not range-checked (hour
  // 24 is the next day, month 0 December of the year before).
  virtual void Set(int year, int month, int day, int hour, int minute,
                   double seconds);
  virtual void Set(int week, double seconds);
  // seconds = s + seconds, then normalises.
  virtual void operator+=(double s);

  // Copies both fields as they are (no normalisation).
  mTime& operator=(const mTime& other);
  // (week - b.week) * 604800 + seconds - b.seconds.
  double operator-(const mTime& b) const;
  // A normalised copy shifted by `s` seconds.
  mTime operator+(double s) const;

  // The calendar fields rounded to the millisecond; wDayOfWeek is 0. Each
  // field keeps the low 16 bits of its value.
  SYSTEMTIME ConvertToSystemTime() const;
  // Sets the machine clock (taken as UTC) to this value; false when the
  // clock refuses.
  bool SetSystemTime() const;

  // Days of `month` (1 ... 12) in `year` by the Gregorian rule (the rule of
  // the calendar-date Set); 0 for month 0 and for any month outside 0 ... 12.
  static int MonthLen(int month, int year);
  // The MJD of 1 January of `year` in the calendar get_caldat shows: Julian
  // up to 1582, Gregorian from 1583. Years before 1 are historical (-1 is
  // 1 BC; 0 is taken as 1 BC too). A whole number.
  static double NewYearMjd(int year);
  // 1 when a...b and c...d overlap (closed intervals), else 0. With `shrink`
  // set, a...b is first narrowed by `margin` at both ends (widened for a
  // negative margin).
  static int Overlap(const mTime& a, const mTime& b, const mTime& c,
                     const mTime& d, int shrink, double margin);
  // Seconds to add to local time to obtain UTC, for the daylight-saving state
  // in force now; 0.0 when the zone cannot be read.
  static double GetTimeZone();
  // Local time of a UTC instant under the rule of that date, rounded to the
  // millisecond; `utc` itself when the zone cannot be read or converted.
  static mTime UTCToLocalTime(const mTime& utc);
  // UTC of a local instant (one correction step for a date in the other
  // daylight-saving state than now).
  static mTime LocalTimeToUTC(const mTime& local);

 protected:
  int32_t week;
  double seconds;

 private:
  struct Components;
  Components Calendar(double tol) const;
  // The MJD of the calendar day get_caldat(tol) gives, and its year.
  double CivilDay(double tol, int& year) const;
  void Normalize();
};

GNSSREC_API bool operator>(const mTime& a, const mTime& b);
GNSSREC_API bool operator<(const mTime& a, const mTime& b);
GNSSREC_API bool operator==(const mTime& a, const mTime& b);
GNSSREC_API bool operator!=(const mTime& a, const mTime& b);
GNSSREC_API bool operator>=(const mTime& a, const mTime& b);
GNSSREC_API bool operator<=(const mTime& a, const mTime& b);

}  // namespace gnssrec

#endif  // GNSSREC_TIME_MTIME_H_
