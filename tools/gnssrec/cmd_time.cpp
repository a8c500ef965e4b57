// gnssrec time: one instant in every representation mTime offers.
#include <cmath>
#include <iostream>

#include "Output.h"
#include "commands.h"
#include "common.h"

namespace gnssrec::tool {
namespace {

constexpr int64_t kMsPerWeek = 604800000;

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// Every field from the instant to the millisecond (what the calendar shows).
Json Describe(const Millisecond& m) {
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
  Json j;
  j["calendar"] = IsoDateTime(m);
  if (m.julian) j["calendar_system"] = "Julian (before 1582-10-15)";
  j["gps_week"] = n.get_GPSweek();
  j["gps_sow"] = DoubleToJson(n.get_GPSsecs());
  j["gps_seconds"] = DoubleToJson(n.get_roguetime());
  j["mjd"] = DoubleToJson(n.get_mjd());
  j["year"] = m.year;
  j["day_of_year"] = m.day_of_year;
  j["day_of_week"] = m.day_of_week;
  j["day_name"] = kDayNames[m.day_of_week];
  j["period_year"] = period_year;
  j["day_of_period"] =
      static_cast<int>(std::lround(day_mjd - NewYearMjd(period_year))) + 1;
  return j;
}

bool IsWhole(double v) {
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 2e9;
}

int Usage(const std::string& message) {
  std::cerr << "gnssrec: time: " << message << "\n";
  return kExitUsage;
}

// The days of `year` (mTime's calendar).
int DaysOfYear(int year) {
  return static_cast<int>(std::lround(NewYearMjd(year + 1) - NewYearMjd(year)));
}

}  // namespace

int RunTime(const TimeOptions& o) {
  const std::optional<Format> format = ChooseFormat(o.format, false);
  if (!format) return Usage("--format must be jsonl or table");
  const int forms = (o.input.empty() ? 0 : 1) + (o.week.empty() ? 0 : 1) +
                    (o.seconds ? 1 : 0) + (o.mjd ? 1 : 0) +
                    (o.doy.empty() ? 0 : 1) + (o.period.empty() ? 0 : 1);
  if (forms != 1) {
    return Usage(
        "give exactly one instant (INPUT, --week, --seconds, --mjd, --doy or "
        "--period)");
  }
  if (o.to_utc && o.to_local) {
    return Usage("--to-utc and --to-local exclude each other");
  }
  const std::string years =
      std::to_string(kFirstYear) + " ... " + std::to_string(kLastYear);
  auto whole_year = [&](double y) {
    return IsWhole(y) && y >= kFirstYear && y <= kLastYear;
  };
  mTime t(0.0);
  if (!o.input.empty()) {
    std::string why;
    if (o.input == "now") {
      t = mTime(mTime::LocalNow);
    } else if (o.input == "utc") {
      t = mTime(mTime::UtcNow);
    } else if (!ParseIsoDateTime(o.input, t, why)) {
      return Usage("\"" + Excerpt(o.input) + "\": " + why +
                   "; give an ISO date-time, now or utc");
    }
  } else if (!o.week.empty()) {
    if (!IsWhole(o.week[0]) || !(o.week[1] >= 0.0 && o.week[1] < 604800.0)) {
      return Usage(
          "--week takes a whole week number and seconds of week in [0, "
          "604800)");
    }
    t = mTime(static_cast<int>(o.week[0]), o.week[1]);
  } else if (o.seconds) {
    if (!std::isfinite(*o.seconds)) {
      return Usage("--seconds takes a finite number");
    }
    t = mTime(mTime(*o.seconds));
  } else if (o.mjd) {
    if (!std::isfinite(*o.mjd)) return Usage("--mjd takes a finite number");
    t = mTime(mTime((*o.mjd - mTime::kEpochMjd) * mTime::kDaySeconds));
  } else if (!o.doy.empty()) {
    if (!whole_year(o.doy[0]) || !IsWhole(o.doy[1])) {
      return Usage("--doy takes a whole year in " + years +
                   ", a whole day of year and optional seconds of day");
    }
    const int year = static_cast<int>(o.doy[0]);
    const int days = DaysOfYear(year);
    if (o.doy[1] < 1 || o.doy[1] > days) {
      return Usage("--doy: " + std::to_string(year) + " has days 1 ... " +
                   std::to_string(days));
    }
    const double secs = o.doy.size() > 2 ? o.doy[2] : 0.0;
    if (!(secs >= 0.0 && secs < mTime::kDaySeconds)) {
      return Usage("--doy: the seconds of day are in [0, 86400)");
    }
    t = mTime(year, 1, 1, 0, 0, 0.0) +
        ((o.doy[1] - 1) * mTime::kDaySeconds + secs);
  } else {
    if (!whole_year(o.period[0]) || !IsWhole(o.period[1])) {
      return Usage("--period takes a whole year in " + years +
                   " and a whole day of its four-year period");
    }
    const int year = static_cast<int>(o.period[0]);
    const int start = year - (((year % 4) + 4) % 4);
    const int days = static_cast<int>(
        std::lround(NewYearMjd(start + 4) - NewYearMjd(start)));
    if (o.period[1] < 1 || o.period[1] > days) {
      return Usage("--period: the period from " + std::to_string(start) +
                   " has days 1 ... " + std::to_string(days));
    }
    t = mTime(year, static_cast<int>(o.period[1]), 0, 0, 0.0);
  }

  Json j;
  if (o.to_utc || o.to_local) {
    const std::optional<Millisecond> from = ToMillisecond(t.get_roguetime());
    if (!from) return Usage("the instant is outside the years " + years);
    j["from"] = IsoDateTime(*from);
    j["conversion"] = o.to_utc ? "local to UTC" : "UTC to local";
    t = o.to_utc ? mTime::LocalTimeToUTC(mTime(from->Seconds()))
                 : mTime::UTCToLocalTime(mTime(from->Seconds()));
  }
  const std::optional<Millisecond> m = ToMillisecond(t.get_roguetime());
  if (!m) {
    return Usage("the instant is outside the years " + years +
                 ", which the calendar shows");
  }
  const Json described = Describe(*m);
  for (const auto& item : described.items()) j[item.key()] = item.value();
  FdStream& out = Stdout();
  if (*format == Format::kJsonl) {
    out << j.dump() << "\n";
  } else {
    PrintKeyValues(out, j, "", 14, false);
  }
  return FinishStdout() ? kExitOk : kExitBadInput;
}

}  // namespace gnssrec::tool
