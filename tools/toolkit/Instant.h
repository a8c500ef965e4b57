// SPDX-License-Identifier: BSD-2-Clause
// Instants as the tool shows and reads them: split to the millisecond, in
// every representation of the time subcommand, and as ISO 8601 text.
#ifndef GNSSREC_TOOLS_TOOLKIT_INSTANT_H_
#define GNSSREC_TOOLS_TOOLKIT_INSTANT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gnssrec/gnssrec.h"
#include "toolkit/JsonText.h"

namespace gnssrec::tool {

// An instant to the millisecond, split the way the tool shows it. Every
// field comes from the same count of milliseconds, so they always agree
// (59.9996 s is the next minute in all of them, 59.999 s in none).
struct Millisecond {
  int64_t ms = 0;   // since the GPS epoch, 1980-01-06T00:00:00
  int64_t day = 0;  // days since the GPS epoch (floor)
  int year = 0, month = 0, day_of_month = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int day_of_year = 0;  // 1 ... 366
  int day_of_week = 0;  // 0 Sunday ... 6 Saturday
  bool julian = false;  // before 1582-10-15: the Julian calendar
  double Seconds() const { return static_cast<double>(ms) / 1000.0; }
};

// The instants the tool shows: years 1 to 9999.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// `gps_seconds` to the nearest millisecond, with the calendar of mTime
// (Julian before 1582-10-15, Gregorian from then on). Nothing for a value
// that is not finite or outside the years kFirstYear ... kLastYear.
std::optional<Millisecond> ToMillisecond(double gps_seconds);

// Receives the keys and values of an instant's description, one call per
// key in the order they are shown, so that each output writes its own form
// without building a JSON value first.
class InstantWriter {
 public:
  virtual ~InstantWriter() = default;
  virtual void Text(const char* key, std::string_view value) = 0;
  virtual void Integer(const char* key, int64_t value) = 0;
  // A double as DoubleToJson holds it.
  virtual void Double(const char* key, double value) = 0;
};

// Every representation the time subcommand shows of the instant `m`, in
// this order: calendar (and calendar_system before 1582-10-15), gps_week,
// gps_sow, gps_seconds, mjd, year, day_of_year, day_of_week, day_name,
// period_year, day_of_period. All of them are of the instant to the
// millisecond, so they agree with one another.
// With `local`, the instant is a local time of the process's zone: its
// calendar text has no 'Z'.
void DescribeInstant(const Millisecond& m, InstantWriter& out,
                     bool local = false);
// The same as a JSON object with those keys.
Json DescribeInstant(const Millisecond& m);

// "YYYY-MM-DDTHH:MM:SS.sssZ" of an instant, to the millisecond; empty when
// ToMillisecond gives nothing. The 'Z': the tool's times are UTC (no leap
// seconds, no GPS-UTC offset), so a reader (pandas, jq, a browser) takes
// them as UTC and not as local times.
// With `local`, a local time: the same text without the 'Z'.
std::string IsoDateTime(const mTime& t);
std::string IsoDateTime(const Millisecond& m, bool local = false);

// True when the fields name an instant of the calendar: a year in
// kFirstYear ... kLastYear, month 1-12, a day the month has (Gregorian rule),
// hour 0-23, minute 0-59, seconds in [0, 60). False with `why` saying which
// does not fit.
bool CheckCalendarFields(int year, int month, int day, int hour, int minute,
                         double seconds, std::string& why);

// Parses "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DDTHH:MM:SS[.fff]" (a
// space may stand for the 'T', a final 'Z' is ignored), a date by the
// Gregorian rule for every year (as mTime's constructor reads it; the
// calendar shows dates before 1582-10-15 in the Julian calendar). False,
// with `why` saying what is wrong, for another form, a day the month does not
// have (2023-02-29), a field out of range, seconds that are not a decimal
// number below 60, or a year outside kFirstYear ... kLastYear.
bool ParseIsoDateTime(std::string_view text, mTime& out, std::string& why);
bool ParseIsoDateTime(std::string_view text, mTime& out);
// True for a text that names a date without a time of day ("2024-05-17",
// a final 'Z' allowed), as ParseIsoDateTime reads it.
bool IsIsoDate(std::string_view text);

// The MJD of 1 January of `year` in the calendar shown (Julian up to 1582,
// mTime::NewYearMjd), and that midnight as an instant: day counts and days of
// year are of this calendar.
double NewYearMjd(int year);
mTime NewYear(int year);
// The MJD of 1 January of `year` by the Gregorian rule, where a four-year
// period starts (mTime's day-of-period Set reads it so for every year).
double PeriodStartMjd(int year);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_INSTANT_H_
