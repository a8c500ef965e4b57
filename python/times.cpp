// SPDX-License-Identifier: BSD-2-Clause
// gnssrec.Time (mTime) and gnssrec.GpsTime (Gps_Time).
#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "bindings.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Instant.h"
#include "toolkit/JsonText.h"

namespace gnssrec::python {
namespace {

// The Python Time: an mTime that is never derived from, so that deleting it
// through its own type is safe although mTime's destructor is not virtual.
// Every Time is normalised (0 <= seconds of week < 604800): the conversion
// from mTime copies, which normalises, and the class has no setter.
class Time final : public mTime {
 public:
  // Implicit, so that a lambda declared to return Time can return a plain mTime expression and
  // still pass through this copy. Making it explicit would break those returns, and a way to
  // change a Time afterwards would end the guarantee above.
  Time(const mTime& t) : mTime(t) {}  // NOLINT(google-explicit-constructor)
};

// The same conversion spelled out, for an mTime built from a bare count of seconds or filled in by
// the parser: the copy is the step that normalises it.
Time Normalised(const mTime& t) { return Time(t); }

// The tool's description of `t` to the millisecond (see DescribeInstant).
// Raises ValueError outside the years the calendar shows.
tool::Json Described(const Time& t) {
  // Works from the continuous seconds, so rounding to the millisecond happens once, before the
  // instant is split into fields. A carry therefore reaches the date and the week, not only the
  // seconds.
  const std::optional<tool::Millisecond> m =
      tool::ToMillisecond(t.get_roguetime());
  // An empty result means the instant has no calendar form, so this test must come before `m` is
  // dereferenced below.
  if (!m) {
    // The seconds go through Python's float repr, which shows the digits needed to read the same
    // double back; std::to_string would stop at six decimals.
    throw py::value_error(
        "Time: the calendar shows the years " +
        std::to_string(tool::kFirstYear) + " ... " +
        std::to_string(tool::kLastYear) + " only (gps_seconds " +
        std::string(py::repr(py::float_(t.get_roguetime()))) + ")");
  }
  return tool::DescribeInstant(*m);
}

// A calendar property: one key of the description.
template <typename T>
T Calendar(const Time& t, const char* key) {
  // Builds the whole description anew for each property read, so the calendar properties agree on
  // one rounded millisecond but cost a full description each. `key` has to be one that is present
  // for every instant; the optional "calendar_system" is looked up with find() instead.
  return Described(t)[key].get<T>();
}

// Python's shortest text that reads back as the same double, so a repr built from it loses no
// bits: 0.1 gives "0.1".
std::string Repr(double v) { return py::repr(py::float_(v)); }

// Takes 64 bits so that an out-of-range week from Python arrives intact and can be named in the
// message. With a 16-bit parameter the refusal would come from pybind11's argument matching, as a
// TypeError instead of this ValueError.
uint16_t WeekNumber(int64_t week) {
  if (week < 0 || week > 65535)
    throw py::value_error("GpsTime: week " + std::to_string(week) +
                          " is outside 0 ... 65535");
  // Exact after the check above; without it 65536 would become 0 and -1 would become 65535.
  return static_cast<uint16_t>(week);
}

}  // namespace

// Registers both classes in `m`. pybind11 tries overloads in the order they are defined, and
// py::is_operator makes an operator return NotImplemented for operands it does not take, so Python
// can try the other operand's method before it raises TypeError.
void BindTimes(py::module_& m) {
  // Time is registered here without mTime as a base, so lambdas that produce an instant must
  // return Time. The getters given as &mTime::... still work because pybind11 adapts inherited
  // member functions to the bound class. Since pybind11 sets __hash__ to None for a class with
  // __eq__ and no __hash__, a Time cannot be a dict key.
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
             // Receives the reason when a field is refused; it becomes the tail of the exception's
             // text.
             std::string why;
             // Runs before the mTime is built, so refused fields never reach its constructor and
             // the caller gets a ValueError with the reason.
             if (!tool::CheckCalendarFields(year, month, day, hour, minute,
                                            seconds, why)) {
               throw py::value_error("Time: " + why);
             }
             return mTime(year, month, day, hour, minute, seconds);
           }),
           py::arg("year"), py::arg("month"), py::arg("day"),
           py::arg("hour") = 0, py::arg("minute") = 0, py::arg("seconds") = 0.0,
           "From a calendar date and time (Gregorian rule), as Time.parse "
           "reads one: raises ValueError for a year outside 1 ... 9999, a day "
           "the month does not have, hour 24, minute 60, seconds outside "
           "[0, 60).")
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
            // Subtracts the epoch first, then turns days into seconds. 1980-01-06 is MJD 44244, so
            // 51544.5 gives 7300.5 days, or 630763200 seconds: noon on 2000-01-01. A double near
            // 50000 days steps by about 7e-12 day, which limits the result to roughly 0.6
            // microseconds.
            return Normalised(
                mTime((mjd - mTime::kEpochMjd) * mTime::kDaySeconds));
          },
          py::arg("mjd"), "From a modified Julian date (days, with fraction).")
      .def_static(
          "from_day_of_year",
          [](int year, int day, double seconds) -> Time {
            // Day 1 adds nothing to New Year. For 2000, day 366 and 43200 seconds the sum is 365 *
            // 86400 + 43200 = 31579200, noon on 31 December. The day becomes a double before 1 is
            // taken off, so even the smallest int cannot overflow.
            return tool::NewYear(year) +
                   ((static_cast<double>(day) - 1) * mTime::kDaySeconds +
                    seconds);
          },
          py::arg("year"), py::arg("day"), py::arg("seconds") = 0.0,
          "From a year, its day (1 is 1 January) and seconds of that day.")
      .def_static(
          "from_period",
          [](int year, int day, int hour, int minute, double seconds) -> Time {
            // The five arguments select mTime's day-of-period constructor; the calendar one takes
            // six. Day 1096 of the period that starts in 2000 is 366 + 365 + 365 days in, that is
            // 31 December 2002.
            return mTime(year, day, hour, minute, seconds);
          },
          py::arg("year"), py::arg("day_of_period"), py::arg("hour") = 0,
          py::arg("minute") = 0, py::arg("seconds") = 0.0,
          "From a day of the four-year period nearest to `year` (day 1 is 1 "
          "January of the period's leap year).")
      .def_static(
          "parse",
          [](const std::string& text) -> Time {
            // Only a starting value: it is returned solely when the parser reports success.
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
          "calendar",
          [](const Time& t) { return Calendar<std::string>(t, "calendar"); },
          "YYYY-MM-DDTHH:MM:SS.sss, the instant to the millisecond; in the "
          "Julian calendar before 1582-10-15 (see calendar_system).")
      .def_property_readonly(
          "calendar_system",
          [](const Time& t) -> std::optional<std::string> {
            // Kept in a local because the iterator below points into it and must not outlive it.
            const tool::Json j = Described(t);
            const auto it = j.find("calendar_system");
            // A missing key is the normal answer for a Gregorian date. The empty optional reaches
            // Python as None through pybind11/stl.h.
            if (it == j.end()) return std::nullopt;
            return it->get<std::string>();
          },
          "\"Julian (before 1582-10-15)\" for the dates the calendar shows "
          "in the Julian calendar; None for Gregorian dates.")
      .def_property_readonly("gps_week", &mTime::get_GPSweek)
      .def_property_readonly("gps_sow", &mTime::get_GPSsecs,
                             "Seconds into the GPS week, [0, 604800), exact "
                             "(not rounded to the millisecond).")
      .def_property_readonly("gps_seconds", &mTime::get_roguetime,
                             "Continuous seconds since 1980-01-06 00:00:00, "
                             "exact.")
      .def_property_readonly("mjd", &mTime::get_mjd,
                             "Modified Julian date, exact.")
      .def_property_readonly(
          "year", [](const Time& t) { return Calendar<int>(t, "year"); },
          "The year of `calendar`.")
      .def_property_readonly(
          "day_of_year",
          [](const Time& t) { return Calendar<int>(t, "day_of_year"); },
          "1 for 1 January, of the instant to the millisecond.")
      .def_property_readonly(
          "day_of_week",
          [](const Time& t) { return Calendar<int>(t, "day_of_week"); },
          "0 Sunday ... 6 Saturday, of the instant to the millisecond.")
      .def_property_readonly(
          "day_name",
          [](const Time& t) { return Calendar<std::string>(t, "day_name"); })
      .def_property_readonly(
          "period_year",
          [](const Time& t) { return Calendar<int>(t, "period_year"); },
          "First year of the four-year period of the date.")
      .def_property_readonly(
          "day_of_period",
          [](const Time& t) { return Calendar<int>(t, "day_of_period"); },
          "Day of the four-year period (1 is 1 January of period_year).")
      .def(
          "caldat",
          [](const Time& t, double tol) {
            int y, mo, d, h, mi;
            double s;
            // Asks mTime directly instead of going through Described, so there is no rounding to
            // the millisecond and no ValueError from the year check. With `tol` 0.001, seconds of
            // 12.9995 are given as 13.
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
             // Written as a call that rebuilds the instant: week and seconds of week are the two
             // arguments from_gps takes, in that order.
             return "gnssrec.Time.from_gps(" + std::to_string(t.get_GPSweek()) +
                    ", " + Repr(t.get_GPSsecs()) + ")";
           })
      .def("__str__",
           [](const Time& t) {
             // The calendar text; the repr where the calendar has none.
             const std::string iso = tool::IsoDateTime(t);
             // An empty text means the calendar cannot show the instant. Falling back to repr
             // keeps str() from raising where the `calendar` property would.
             return iso.empty() ? std::string(py::repr(py::cast(t))) : iso;
           })
      .def(py::pickle(
          [](const Time& t) {
            // Saves week and seconds of week rather than one total: a double near 1e9 seconds
            // steps by about 1e-7, one below 604800 by about 1e-10 at most.
            return py::make_tuple(t.get_GPSweek(), t.get_GPSsecs());
          },
          [](const py::tuple& s) -> Time {
            // Reads the pair in the order it was saved; changing that order or the types would
            // break pickles already written.
            return mTime(s[0].cast<int>(), s[1].cast<double>());
          }));

  // Unlike Time, this class can change in place, through norm(), += and -=, so Python names bound
  // to one object all see the change.
  py::class_<Gps_Time>(m, "GpsTime", R"doc(
An instant as a 16-bit GPS week and seconds into it (the library's Gps_Time).

The constructor stores both as given; norm() and the shifting operators bring
the seconds into one week, the week wrapping modulo 65536 (no rollover at
1024). GpsTime - GpsTime is the exact difference in seconds; comparisons go
through it, so one instant written in two forms compares equal.
)doc")
      .def(py::init([](int64_t week, double seconds) {
             // The week is checked before it is narrowed; the seconds pass through as given,
             // negative or longer than a week included.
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
            // Keeps the stored form, so a value that was not normalised comes back with the same
            // week and seconds, not merely as an equal instant.
            return py::make_tuple(t.week(), t.seconds());
          },
          [](const py::tuple& s) {
            // WeekNumber is not needed here: the cast to unsigned short itself raises for a number
            // outside 16 bits.
            return Gps_Time(s[0].cast<unsigned short>(), s[1].cast<double>());
          }));
}

}  // namespace gnssrec::python
