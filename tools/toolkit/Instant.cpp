// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/Instant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace gnssrec::tool {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMsPerWeek = 604800000;

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

bool ParseIsoDateTime(std::string_view text, mTime& out) {
  std::string why;
  return ParseIsoDateTime(text, out, why);
}

double NewYearMjd(int year) { return mTime::NewYearMjd(year); }

mTime NewYear(int year) {
  // A whole number of days since the epoch, |days| < 2^22: exact seconds.
  return mTime(0, (NewYearMjd(year) - mTime::kEpochMjd) * mTime::kDaySeconds);
}

double PeriodStartMjd(int year) {
  return mTime(year, 1, 1, 0, 0, 0.0).get_mjd();
}

std::optional<Millisecond> ToMillisecond(double gps_seconds) {
  // 1 January of the first and after the last year, as the calendar shows
  // them (the year 1 is Julian).
  static const double kFirst = NewYear(kFirstYear).get_roguetime();
  static const double kEnd = NewYear(kLastYear + 1).get_roguetime();
  if (!std::isfinite(gps_seconds)) return std::nullopt;
  // Compare in milliseconds, as rounded: 9999-12-31T23:59:59.9996 is the
  // year 10000 to the millisecond.
  const double rounded = std::nearbyint(gps_seconds * 1000.0);
  if (!(rounded >= kFirst * 1000.0 && rounded < kEnd * 1000.0)) {
    return std::nullopt;
  }
  Millisecond m;
  m.ms = static_cast<int64_t>(rounded);  // |ms| < 2.6e14
  m.day = FloorDiv(m.ms, kMsPerDay);
  const int64_t in_day = m.ms - m.day * kMsPerDay;  // [0, 86399999]
  m.hour = static_cast<int>(in_day / 3600000);
  m.minute = static_cast<int>(in_day / 60000 % 60);
  m.second = static_cast<int>(in_day / 1000 % 60);
  m.millisecond = static_cast<int>(in_day % 1000);
  // The date of the day's noon: far from either midnight, so no rounding
  // of the calendar arithmetic can move it to a neighbour.
  int h, mi;
  double s;
  mTime(static_cast<double>(m.day) * 86400.0 + 43200.0)
      .get_caldat(m.year, m.month, m.day_of_month, h, mi, s, 0.0);
  const double day_mjd = mTime::kEpochMjd + static_cast<double>(m.day);
  m.day_of_year =
      static_cast<int>(std::lround(day_mjd - NewYearMjd(m.year))) + 1;
  m.day_of_week = static_cast<int>(((m.day % 7) + 7) % 7);  // epoch: Sunday
  m.julian = m.year < 1582 ||
             (m.year == 1582 &&
              (m.month < 10 || (m.month == 10 && m.day_of_month < 15)));
  return m;
}

void DescribeInstant(const Millisecond& m, InstantWriter& out, bool local) {
  // Week and seconds of week straight from the milliseconds, so that the
  // seconds of week are the decimal the calendar shows.
  const int64_t week =
      m.ms >= 0 ? m.ms / kMsPerWeek : -((-m.ms + kMsPerWeek - 1) / kMsPerWeek);
  const mTime n(mTime(static_cast<int>(week),
                      static_cast<double>(m.ms - week * kMsPerWeek) / 1000.0));
  // The four-year period that holds the date begins on 1 January of the
  // year before it that is divisible by 4.
  const int period_year = m.year - (((m.year % 4) + 4) % 4);
  const double day_mjd = mTime::kEpochMjd + static_cast<double>(m.day);
  out.Text("calendar", IsoDateTime(m, local));
  if (m.julian) out.Text("calendar_system", "Julian (before 1582-10-15)");
  out.Integer("gps_week", n.get_GPSweek());
  out.Double("gps_sow", n.get_GPSsecs());
  out.Double("gps_seconds", n.get_roguetime());
  out.Double("mjd", n.get_mjd());
  out.Integer("year", m.year);
  out.Integer("day_of_year", m.day_of_year);
  out.Integer("day_of_week", m.day_of_week);
  out.Text("day_name", kDayNames[m.day_of_week]);
  out.Integer("period_year", period_year);
  out.Integer(
      "day_of_period",
      static_cast<int>(std::lround(day_mjd - PeriodStartMjd(period_year))) + 1);
}

Json DescribeInstant(const Millisecond& m) {
  class ToJson : public InstantWriter {
   public:
    void Text(const char* key, std::string_view value) override {
      j[key] = std::string(value);
    }
    void Integer(const char* key, int64_t value) override { j[key] = value; }
    void Double(const char* key, double value) override {
      j[key] = DoubleToJson(value);
    }
    Json j;
  } to_json;
  DescribeInstant(m, to_json);
  return std::move(to_json.j);
}

std::string IsoDateTime(const Millisecond& m, bool local) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", m.year,
                m.month, m.day_of_month, m.hour, m.minute, m.second,
                m.millisecond);
  if (local) buf[std::strlen(buf) - 1] = '\0';
  return buf;
}

std::string IsoDateTime(const mTime& t) {
  const std::optional<Millisecond> m = ToMillisecond(t.get_roguetime());
  return m ? IsoDateTime(*m) : std::string();
}

bool CheckCalendarFields(int y, int mo, int d, int h, int mi, double s,
                         std::string& why) {
  if (y < kFirstYear || y > kLastYear) {
    why = "the year is outside " + std::to_string(kFirstYear) + " ... " +
          std::to_string(kLastYear);
    return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || !(s >= 0.0 && s < 60.0)) {
    why =
        "a field is out of range (month 1-12, day 1-31, hour 0-23, "
        "minute 0-59, seconds below 60)";
    return false;
  }
  // Dates are read by the Gregorian rule for every year, as mTime's
  // constructor takes them.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, mo, d);
    why = std::string(date) + " is not a day of the calendar";
    return false;
  }
  return true;
}

bool IsIsoDate(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  return !text.empty() && text.find_first_of("Tt ") == std::string_view::npos;
}

bool ParseIsoDateTime(std::string_view text, mTime& out, std::string& why) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0.0;
  std::string buf(text);
  if (!buf.empty() && buf.back() == 'Z') buf.pop_back();
  for (char& c : buf) {
    if (c == 'T' || c == 't') c = ' ';
  }
  why = "not an ISO date-time (YYYY-MM-DDTHH:MM:SS.sss)";
  int consumed = 0;
  const int n = std::sscanf(buf.c_str(), "%d-%d-%d%n", &y, &mo, &d, &consumed);
  if (n != 3) return false;
  std::string_view rest =
      std::string_view(buf).substr(static_cast<size_t>(consumed));
  if (!rest.empty()) {
    if (rest[0] != ' ') return false;
    std::string tail(rest.substr(1));
    int used = 0;
    if (std::sscanf(tail.c_str(), "%d:%d%n", &h, &mi, &used) != 2) return false;
    std::string_view sec =
        std::string_view(tail).substr(static_cast<size_t>(used));
    if (!sec.empty()) {
      if (sec[0] != ':') return false;
      sec.remove_prefix(1);
      // Digits only: from_chars would also take "nan", "inf" and exponents.
      if (sec.empty() ||
          sec.find_first_not_of("0123456789.") != std::string_view::npos) {
        why = "the seconds are not a decimal number";
        return false;
      }
      const auto r = std::from_chars(sec.data(), sec.data() + sec.size(), s);
      if (r.ec != std::errc() || r.ptr != sec.data() + sec.size()) {
        why = "the seconds are not a decimal number";
        return false;
      }
    }
  }
  if (!CheckCalendarFields(y, mo, d, h, mi, s, why)) return false;
  out = mTime(y, mo, d, h, mi, s);
  return true;
}

}  // namespace gnssrec::tool
