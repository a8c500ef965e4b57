// gnssrec time: one instant in every representation mTime offers.
#include <cmath>
#include <iostream>

#include "commands.h"
#include "common.h"

namespace gnssrec::tool {
namespace {

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

Json Describe(const mTime& t) {
  const mTime n(t);  // normalised
  int y, mo, d, h, mi;
  double s;
  n.get_caldat(y, mo, d, h, mi, s, 0.001);
  // The four-year period that holds the date begins on 1 January of the
  // year before it that is divisible by 4.
  const int period_year = y - (((y % 4) + 4) % 4);
  const double day_mjd = mTime(y, mo, d, 0, 0, 0.0).get_mjd();
  const double start_mjd = mTime(period_year, 1, 1, 0, 0, 0.0).get_mjd();
  const int dow = n.get_day_of_week(0.001);
  Json j;
  j["calendar"] = IsoDateTime(n);
  j["gps_week"] = n.get_GPSweek();
  j["gps_sow"] = DoubleToJson(n.get_GPSsecs());
  j["gps_seconds"] = DoubleToJson(n.get_roguetime());
  j["mjd"] = DoubleToJson(n.get_mjd());
  j["year"] = y;
  j["day_of_year"] = n.get_day_of_year(0.001);
  j["day_of_week"] = dow;
  j["day_name"] = kDayNames[dow >= 0 && dow < 7 ? dow : 0];
  j["period_year"] = period_year;
  j["day_of_period"] = static_cast<int>(std::lround(day_mjd - start_mjd)) + 1;
  return j;
}

bool IsWhole(double v) {
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 2e9;
}

}  // namespace

int RunTime(const TimeOptions& o) {
  const std::optional<Format> format = ChooseFormat(o.format, false);
  if (!format) {
    std::cerr << "gnssrec time: --format must be jsonl or table\n";
    return kExitUsage;
  }
  const int forms = (o.input.empty() ? 0 : 1) + (o.week.empty() ? 0 : 1) +
                    (o.seconds ? 1 : 0) + (o.mjd ? 1 : 0) +
                    (o.doy.empty() ? 0 : 1) + (o.period.empty() ? 0 : 1);
  if (forms != 1) {
    std::cerr << "gnssrec time: give exactly one instant (INPUT, --week, "
                 "--seconds, --mjd, "
                 "--doy or --period)\n";
    return kExitUsage;
  }
  if (o.to_utc && o.to_local) {
    std::cerr << "gnssrec time: --to-utc and --to-local exclude each other\n";
    return kExitUsage;
  }
  mTime t(0.0);
  if (!o.input.empty()) {
    if (o.input == "now") {
      t = mTime(mTime::LocalNow);
    } else if (o.input == "utc") {
      t = mTime(mTime::UtcNow);
    } else if (!ParseIsoDateTime(o.input, t)) {
      std::cerr << "gnssrec time: \"" << o.input
                << "\" is not an ISO date-time (YYYY-MM-DDTHH:MM:SS.sss), now "
                   "or utc\n";
      return kExitUsage;
    }
  } else if (!o.week.empty()) {
    if (!IsWhole(o.week[0]) || !std::isfinite(o.week[1])) {
      std::cerr << "gnssrec time: --week takes a whole week number and seconds "
                   "of week\n";
      return kExitUsage;
    }
    t = mTime(static_cast<int>(o.week[0]), o.week[1]);
  } else if (o.seconds) {
    if (!std::isfinite(*o.seconds)) {
      std::cerr << "gnssrec time: --seconds takes a finite number\n";
      return kExitUsage;
    }
    t = mTime(mTime(*o.seconds));
  } else if (o.mjd) {
    if (!std::isfinite(*o.mjd)) {
      std::cerr << "gnssrec time: --mjd takes a finite number\n";
      return kExitUsage;
    }
    t = mTime(mTime((*o.mjd - mTime::kEpochMjd) * mTime::kDaySeconds));
  } else if (!o.doy.empty()) {
    if (!IsWhole(o.doy[0]) || !IsWhole(o.doy[1])) {
      std::cerr << "gnssrec time: --doy takes a whole year and day (and "
                   "seconds of day)\n";
      return kExitUsage;
    }
    const double secs = o.doy.size() > 2 ? o.doy[2] : 0.0;
    t = mTime(static_cast<int>(o.doy[0]), 1, 1, 0, 0, 0.0) +
        ((o.doy[1] - 1) * mTime::kDaySeconds + secs);
  } else {
    if (!IsWhole(o.period[0]) || !IsWhole(o.period[1])) {
      std::cerr << "gnssrec time: --period takes a whole year and day of the "
                   "period\n";
      return kExitUsage;
    }
    t = mTime(static_cast<int>(o.period[0]), static_cast<int>(o.period[1]), 0,
              0, 0.0);
  }

  Json j;
  if (o.to_utc || o.to_local) {
    j["from"] = IsoDateTime(t);
    j["conversion"] = o.to_utc ? "local to UTC" : "UTC to local";
    t = o.to_utc ? mTime::LocalTimeToUTC(t) : mTime::UTCToLocalTime(t);
  }
  const Json described = Describe(t);
  for (const auto& item : described.items()) j[item.key()] = item.value();
  if (*format == Format::kJsonl) {
    std::cout << j.dump() << "\n";
    return kExitOk;
  }
  for (const auto& item : j.items()) {
    std::string key = item.key();
    key.resize(14, ' ');
    const Json& v = item.value();
    std::cout << key << "  "
              << (v.is_string()         ? v.get<std::string>()
                  : v.is_number_float() ? ShortestDouble(v.get<double>())
                                        : v.dump())
              << "\n";
  }
  return kExitOk;
}

}  // namespace gnssrec::tool
