// gnssrec.Time (mTime) and gnssrec.GpsTime (Gps_Time).
#include <pybind11/operators.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "bindings.h"
#include "common.h"

namespace gnssrec::python {
namespace {

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// The Python Time: an mTime that is never derived from, so that deleting it
// through its own type is safe although mTime's destructor is not virtual.
// Every Time is normalised (0 <= seconds of week < 604800): the conversion
// from mTime copies, which normalises, and the class has no setter.
class Time final : public mTime {
 public:
  Time(const mTime& t) : mTime(t) {}  // NOLINT(google-explicit-constructor)
};

Time Normalised(const mTime& t) { return Time(t); }

// The year the calendar shows, with the same millisecond rounding as the
// ISO text.
int CalendarYear(const Time& t) { return t.get_year(0.001); }

// The four-year period that holds the date begins on 1 January of the year
// before it that is divisible by 4.
int PeriodYear(const Time& t) {
  const int y = CalendarYear(t);
  return y - (((y % 4) + 4) % 4);
}

// Days are whole and within +-2^35 of the epoch (the week is 32-bit), so
// the rounding and the sum cannot overflow 64 bits.
long long DayOfPeriod(const Time& t) {
  int y, mo, d, h, mi;
  double s;
  t.get_caldat(y, mo, d, h, mi, s, 0.001);
  const double day_mjd = mTime(y, mo, d, 0, 0, 0.0).get_mjd();
  const double start_mjd = mTime(PeriodYear(t), 1, 1, 0, 0, 0.0).get_mjd();
  return std::llround(day_mjd - start_mjd) + 1;
}

std::string Repr(double v) { return py::repr(py::float_(v)); }

uint16_t WeekNumber(int64_t week) {
  if (week < 0 || week > 65535)
    throw py::value_error("GpsTime: week " + std::to_string(week) +
                          " is outside 0 ... 65535");
  return static_cast<uint16_t>(week);
}

}  // namespace

void BindTimes(py::module_& m) {
  py::class_<Time>(m, "Time", R"doc(
An instant as a GPS week and the seconds into it (the library's mTime).

Weeks count from 1980-01-06 00:00:00. Calendar dates and times are placed on
the week scale unchanged: there are no leap seconds and no offset between GPS
time and UTC anywhere, so to_datetime()/from_datetime() read a calendar date
and time in UTC as the same calendar fields. Every Time is normalised
(0 <= gps_sow < 604800). Time - Time is the difference in seconds, Time +
seconds a shifted Time.
)doc")
      .def(py::init([](int year, int month, int day, int hour, int minute,
                       double seconds) -> Time {
             return mTime(year, month, day, hour, minute, seconds);
           }),
           py::arg("year"), py::arg("month"), py::arg("day"),
           py::arg("hour") = 0, py::arg("minute") = 0, py::arg("seconds") = 0.0,
           "From a calendar date and time (Gregorian; components are not "
           "range-checked: hour 24 is the next day, month 0 December of the "
           "year before).")
      .def_static(
          "from_gps",
          [](int week, double sow) -> Time { return mTime(week, sow); },
          py::arg("week"), py::arg("sow"),
          "From a GPS week and seconds of week.")
      .def_static(
          "from_seconds",
          [](double total) -> Time { return Normalised(mTime(total)); },
          py::arg("seconds"), "From continuous seconds since 1980-01-06.")
      .def_static(
          "from_mjd",
          [](double mjd) -> Time {
            return Normalised(
                mTime((mjd - mTime::kEpochMjd) * mTime::kDaySeconds));
          },
          py::arg("mjd"), "From a modified Julian date (days, with fraction).")
      .def_static(
          "from_day_of_year",
          [](int year, int day, double seconds) -> Time {
            return mTime(year, 1, 1, 0, 0, 0.0) +
                   ((static_cast<double>(day) - 1) * mTime::kDaySeconds +
                    seconds);
          },
          py::arg("year"), py::arg("day"), py::arg("seconds") = 0.0,
          "From a year, its day (1 is 1 January) and seconds of that day.")
      .def_static(
          "from_period",
          [](int year, int day, int hour, int minute, double seconds) -> Time {
            return mTime(year, day, hour, minute, seconds);
          },
          py::arg("year"), py::arg("day_of_period"), py::arg("hour") = 0,
          py::arg("minute") = 0, py::arg("seconds") = 0.0,
          "From a day of the four-year period nearest to `year` (day 1 is 1 "
          "January of the period's leap year).")
      .def_static(
          "parse",
          [](const std::string& text) -> Time {
            mTime t(0.0);
            if (!tool::ParseIsoDateTime(text, t))
              throw py::value_error("Time.parse: \"" + text +
                                    "\" is not YYYY-MM-DD[THH:MM[:SS[.fff]]]");
            return Normalised(t);
          },
          py::arg("text"),
          "From an ISO date-time: YYYY-MM-DD, YYYY-MM-DDTHH:MM or "
          "YYYY-MM-DDTHH:MM:SS[.fff] (a space may stand for the T). Raises "
          "ValueError for any other text.")
      .def_property_readonly(
          "calendar", [](const Time& t) { return tool::IsoDateTime(t); },
          "YYYY-MM-DDTHH:MM:SS.sss, rounded to the millisecond.")
      .def_property_readonly("gps_week", &mTime::get_GPSweek)
      .def_property_readonly("gps_sow", &mTime::get_GPSsecs,
                             "Seconds into the GPS week, [0, 604800).")
      .def_property_readonly("gps_seconds", &mTime::get_roguetime,
                             "Continuous seconds since 1980-01-06 00:00:00.")
      .def_property_readonly("mjd", &mTime::get_mjd, "Modified Julian date.")
      .def_property_readonly("year", &CalendarYear)
      .def_property_readonly(
          "day_of_year", [](const Time& t) { return t.get_day_of_year(0.001); },
          "1 for 1 January.")
      .def_property_readonly(
          "day_of_week", [](const Time& t) { return t.get_day_of_week(0.001); },
          "0 Sunday ... 6 Saturday.")
      .def_property_readonly("day_name",
                             [](const Time& t) {
                               const int d = t.get_day_of_week(0.001);
                               return kDayNames[d >= 0 && d < 7 ? d : 0];
                             })
      .def_property_readonly("period_year", &PeriodYear,
                             "First year of the four-year period of the date.")
      .def_property_readonly("day_of_period", &DayOfPeriod,
                             "Day of the four-year period (1 is 1 January of "
                             "period_year).")
      .def(
          "caldat",
          [](const Time& t, double tol) {
            int y, mo, d, h, mi;
            double s;
            t.get_caldat(y, mo, d, h, mi, s, tol);
            return py::make_tuple(y, mo, d, h, mi, s);
          },
          py::arg("tol") = 0.0,
          "(year, month, day, hour, minute, seconds); a value within `tol` "
          "seconds below the next whole second is given as that second.")
      .def(
          "__add__", [](const Time& t, double s) -> Time { return t + s; },
          py::is_operator())
      .def(
          "__radd__", [](const Time& t, double s) -> Time { return t + s; },
          py::is_operator())
      .def(
          "__sub__", [](const Time& a, const Time& b) { return a - b; },
          py::is_operator())
      .def(
          "__sub__", [](const Time& t, double s) -> Time { return t + (-s); },
          py::is_operator())
      .def(py::self == py::self)
      .def(py::self != py::self)
      .def(py::self < py::self)
      .def(py::self <= py::self)
      .def(py::self > py::self)
      .def(py::self >= py::self)
      .def("__repr__",
           [](const Time& t) {
             return "gnssrec.Time.from_gps(" + std::to_string(t.get_GPSweek()) +
                    ", " + Repr(t.get_GPSsecs()) + ")";
           })
      .def("__str__", [](const Time& t) { return tool::IsoDateTime(t); })
      .def(py::pickle(
          [](const Time& t) {
            return py::make_tuple(t.get_GPSweek(), t.get_GPSsecs());
          },
          [](const py::tuple& s) -> Time {
            return mTime(s[0].cast<int>(), s[1].cast<double>());
          }));

  py::class_<Gps_Time>(m, "GpsTime", R"doc(
An instant as a 16-bit GPS week and seconds into it (the library's Gps_Time).

The constructor stores both as given; norm() and the shifting operators bring
the seconds into one week, the week wrapping modulo 65536 (no rollover at
1024). GpsTime - GpsTime is the exact difference in seconds; comparisons go
through it, so one instant written in two forms compares equal.
)doc")
      .def(py::init([](int64_t week, double seconds) {
             return Gps_Time(WeekNumber(week), seconds);
           }),
           py::arg("week") = 0, py::arg("seconds") = 0.0,
           "Raises ValueError for a week outside 0 ... 65535.")
      .def_static(
          "from_seconds", [](double total) { return Gps_Time(total); },
          py::arg("seconds"),
          "Splits seconds since the start of week 0 (not normalised).")
      .def_property_readonly("week", &Gps_Time::week)
      .def_property_readonly("seconds", &Gps_Time::seconds)
      .def_property_readonly("seconds_since_gps", &Gps_Time::secondsSinceGPS,
                             "week * 604800 + seconds.")
      .def("norm", &Gps_Time::Norm,
           "Moves whole weeks from the seconds into the week number, in "
           "place.")
      .def(py::self + double())
      .def(
          "__radd__", [](const Gps_Time& t, double s) { return t + s; },
          py::is_operator())
      .def(py::self - double())
      .def(py::self - py::self)
      .def(py::self += double())
      .def(py::self -= double())
      .def(
          "__eq__",
          [](const Gps_Time& a, const Gps_Time& b) { return (a == b) != 0; },
          py::is_operator())
      .def(
          "__ne__",
          [](const Gps_Time& a, const Gps_Time& b) { return (a != b) != 0; },
          py::is_operator())
      .def(
          "__lt__",
          [](const Gps_Time& a, const Gps_Time& b) { return (a < b) != 0; },
          py::is_operator())
      .def(
          "__le__",
          [](const Gps_Time& a, const Gps_Time& b) { return (a <= b) != 0; },
          py::is_operator())
      .def(
          "__gt__",
          [](const Gps_Time& a, const Gps_Time& b) { return (a > b) != 0; },
          py::is_operator())
      .def(
          "__ge__",
          [](const Gps_Time& a, const Gps_Time& b) { return (a >= b) != 0; },
          py::is_operator())
      .def("__repr__",
           [](const Gps_Time& t) {
             return "gnssrec.GpsTime(" + std::to_string(t.week()) + ", " +
                    Repr(t.seconds()) + ")";
           })
      .def(py::pickle(
          [](const Gps_Time& t) {
            return py::make_tuple(t.week(), t.seconds());
          },
          [](const py::tuple& s) {
            return Gps_Time(s[0].cast<unsigned short>(), s[1].cast<double>());
          }));
}

}  // namespace gnssrec::python
