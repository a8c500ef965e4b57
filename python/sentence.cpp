// SPDX-License-Identifier: BSD-2-Clause
// gnssrec.Sentence: one NMEA sentence and the record's getters.
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>

#include "bindings.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Sentences.h"

namespace gnssrec::python {
namespace {

using Position = std::optional<std::tuple<double, double, double>>;

// Owns one CNmeaRecord holding the sentence text (a record ends by Delete,
// not by its destructor). A line end (LF, CR LF, CR CR LF) is not part of
// the sentence, as the decoding of a whole file drops it.
class Sentence {
 public:
  // The record is created empty and then given the text, from which the line end has been dropped,
  // so the getters and `text` see the same sentence without it.
  explicit Sentence(const std::string& text) : holder_(new CNmeaRecord) {
    record() = CString(tool::WithoutLineEnd(text));
  }
  // The reference is good only as long as this Sentence lives; the bindings below copy out what
  // they return to Python.
  CNmeaRecord& record() { return *holder_; }

 private:
  RecordPtr<CNmeaRecord> holder_;
};

// A position getter's result: None when it says false, else the angles in
// radians or degrees and the height.
template <typename Getter>
Position Pos(Sentence& s, Getter getter, bool degrees) {
  // `getter` is a pointer to a member function that fills three doubles and returns whether it
  // could. They are read only after it returned true, so the zeros here never reach Python.
  double lat = 0, lon = 0, h = 0;
  if (!(s.record().*getter)(lat, lon, h)) return std::nullopt;
  // Only the two angles are scaled: a latitude of pi/4 comes out as 45, while the height stays as
  // the getter gave it.
  if (degrees)
    return std::make_tuple(lat * tool::kRadToDeg, lon * tool::kRadToDeg, h);
  return std::make_tuple(lat, lon, h);
}

// T has to be named at the call and must fit the getter's output argument, such as int for a
// quality and double for an HDOP; the getter itself is deduced.
template <typename T, typename Getter>
std::optional<T> Get(Sentence& s, Getter getter) {
  T value{};
  if (!(s.record().*getter)(value)) return std::nullopt;
  return value;
}

// For outputs that were preset to NaN: one that still is NaN was not filled in and becomes None.
std::optional<double> OrNone(double v) {
  if (std::isnan(v)) return std::nullopt;
  return v;
}

}  // namespace

// Every property and method asks the record again when it is called; the Sentence keeps no
// results, only the text in its record.
void BindSentence(py::module_& m) {
  constexpr const char* kPosDoc =
      "(lat, lon, height): angles in degrees (radians with degrees=False), "
      "north and east positive; None when the sentence has no such position.";
  py::class_<Sentence>(m, "Sentence", R"doc(
One NMEA 0183 sentence, classified and read by the record's getters.

The text is 8-bit (bytes, or str of characters up to U+00FF); a line end
(LF, CR LF or CR CR LF) is dropped, so the lines of open() can be given as
they come. Each getter
reads fixed fields of whatever sentence this is and returns None where the
library's getter says false; check `kind` first. Fields count from 0 at the
header; a field is read only when ',' or '*' ends it, and the checksum is not
looked at.
)doc")
      .def(py::init([](const py::object& text) {
             // Takes a py::object rather than a std::string, because pybind11 would hand over a
             // str as UTF-8 and "é" would arrive as two bytes. TextBytes makes it one, and refuses
             // other types with a TypeError that starts with "Sentence".
             return Sentence(TextBytes(text, "Sentence"));
           }),
           py::arg("text"))
      .def_property_readonly(
          "text",
          [](Sentence& s) { return py::bytes(std::string(s.record().view())); })
      .def_property_readonly(
          "kind",
          [](Sentence& s) {
            // The text is needed besides the type: a refused header has the type unknown, and only
            // the text can tell it from a header that is not known at all.
            return tool::ShownKind(s.record().GetType(), s.record().view());
          },
          "GGA, GGK, ADV110, CMD_DATA, CMD_REF_MOV, CMD_REF_DIST, USER, "
          "CMD_OPTIONS, CMD_STATUS, CMD_STATIONS, CMD_NETWORK, CMD_EVENTS, "
          "GPUID, MRES or UNKNOWN, as the tool names them; a known header "
          "whose comma count the library refuses is that kind with a '?' "
          "(\"GGA?\"), still unknown to the getters.")
      .def_property_readonly(
          "reason",
          [](Sentence& s) -> std::optional<std::string> {
            // A sentence that has a type was not refused, so there is nothing to explain.
            if (s.record().GetType() != ANmeaType::NMEA_UNKNOWN)
              return std::nullopt;
            const tool::KnownHeader* h = tool::RefusedHeader(s.record().view());
            // Still None for an unknown sentence whose header is not a known one; a reason exists
            // only for a known header that was refused.
            if (h == nullptr) return std::nullopt;
            return tool::RefusedReason(*h, s.record().view());
          },
          "For a kind ending in '?': why (\"GGA header with 12 commas, 14 "
          "expected\"); None otherwise.")
      .def_property_readonly(
          "checksum",
          [](Sentence& s) {
            // Judged from the text alone, so a "bad" here goes together with a normal `kind` and
            // with getters that return values.
            return tool::ChecksumName(
                tool::SentenceChecksum(s.record().view()));
          },
          "What the \"*hh\" at the end says about the bytes: \"ok\", \"bad\" "
          "(wrong, malformed or followed by more) or \"none\" (no \"*hh\").")
      .def_property_readonly(
          "kind_code",
          [](Sentence& s) { return static_cast<int>(s.record().GetType()); },
          "The kind as the library's number (0 unknown ... 14 MRES).")
      .def(
          "gga_pos",
          [](Sentence& s, bool deg) {
            // The getter says no through its return value, which Pos turns into None; the
            // `degrees` argument affects the angles only.
            return Pos(s, &CNmeaRecord::GGA_GetPos, deg);
          },
          py::arg("degrees") = true,
          "GGA position (lat, lon, height): degrees (radians with "
          "degrees=False); the height is above the ellipsoid (altitude + "
          "geoid separation). None also for a position of zero in all three.")
      .def(
          "gga_time",
          [](Sentence& s, std::optional<double> reference) {
            double t = 0;
            // The tool's function, not a plain getter, works out the time, as it needs the
            // optional reference too. With a reference of 86400 + 10, a fix at 23:59:59 belongs to
            // the day before and gives 86399, not 172799.
            if (!tool::ShownGgaTime(s.record(), reference, t))
              return std::optional<double>();
            // Written out as an optional because both returns of a lambda without a declared
            // result type must have the same type.
            return std::optional<double>(t);
          },
          py::arg("reference") = py::none(),
          "The fix time within half a day of `reference` (seconds on a scale "
          "whose days start at multiples of 86400, such as "
          "Time.gps_seconds); without a reference the time of day, in [0, "
          "86400).")
      .def(
          "gga_hdop",
          [](Sentence& s) { return Get<double>(s, &CNmeaRecord::GGA_GetHdop); })
      .def(
          "gga_quality",
          [](Sentence& s) { return Get<int>(s, &CNmeaRecord::GGA_GetQuality); })
      .def(
          "gga_num_sats",
          [](Sentence& s) { return Get<int>(s, &CNmeaRecord::GGA_GetNumSats); })
      .def(
          "gga_correction_age",
          [](Sentence& s) {
            return Get<double>(s, &CNmeaRecord::GGA_GetCorrectionAge);
          },
          "GGA field 13: the age of the differential corrections, seconds.")
      .def(
          "gga_station_id",
          [](Sentence& s) {
            return Get<int>(s, &CNmeaRecord::GGA_GetStationID);
          },
          "GGA field 14: the reference station of the corrections, as "
          "written (the tool shows it only beside an age: receivers without "
          "corrections write 0000).")
      .def(
          "ggk_pos",
          [](Sentence& s, bool deg) {
            return Pos(s, &CNmeaRecord::GGK_GetPos, deg);
          },
          py::arg("degrees") = true, kPosDoc)
      .def(
          "ggk_time",
          [](Sentence& s) { return Get<double>(s, &CNmeaRecord::GGK_GetTime); },
          "Seconds since 1980-01-06 00:00:00 of the sentence's date and time "
          "(Time.from_seconds gives the instant).")
      .def(
          "ggk_pdop",
          [](Sentence& s) { return Get<double>(s, &CNmeaRecord::GGK_GetPdop); })
      .def(
          "ggk_quality",
          [](Sentence& s) { return Get<int>(s, &CNmeaRecord::GGK_GetQuality); })
      .def(
          "ggk_num_sats",
          [](Sentence& s) { return Get<int>(s, &CNmeaRecord::GGK_GetNumSats); })
      .def(
          "adv110_pos",
          [](Sentence& s, bool deg) {
            return Pos(s, &CNmeaRecord::ADV110_GetPos, deg);
          },
          py::arg("degrees") = true, kPosDoc)
      .def(
          "ref_mov_pos",
          [](Sentence& s, bool deg) {
            return Pos(s, &CNmeaRecord::CMD_REF_MOV_GetPos, deg);
          },
          py::arg("degrees") = true, kPosDoc)
      .def(
          "ref_mov_station_id",
          [](Sentence& s) {
            // An empty field is thus the number -1 and not None, which is kept for the getter
            // saying false; callers have to test for both.
            return Get<int>(s, &CNmeaRecord::CMD_REF_MOV_GetStationID);
          },
          "The station identifier, -1 for an empty field.")
      .def("ref_dist_distance",
           [](Sentence& s) {
             return Get<double>(s, &CNmeaRecord::CMD_REF_DIST_GetDistance);
           })
      .def(
          "cmd_data_is_on",
          [](Sentence& s) { return Get<bool>(s, &CNmeaRecord::CMD_DATA_IsOn); })
      .def(
          "cmd_data_mode",
          [](Sentence& s) -> std::optional<std::string> {
            // Has no value until the getter fills it, so it may be read only after the getter
            // returned true.
            ANmeaType::CmdType mode;
            if (!s.record().CMD_DATA_Get(mode)) return std::nullopt;
            return std::string(tool::ModeName(mode));
          },
          "ON, OFF, PAUSE, SLOWOBS, OBSONLY or FASTBASE.")
      .def("user_id",
           [](Sentence& s) -> std::optional<py::bytes> {
             CString id;
             if (!s.record().USER_GetUserId(id)) return std::nullopt;
             // Given as bytes, like `text`, since the id is 8-bit and need not be valid UTF-8. The
             // copy is made before `id` goes out of scope.
             return py::bytes(std::string(id.view()));
           })
      .def(
          "req_stations",
          [](Sentence& s) {
            // These start values mark "not filled in": NaN for the doubles and INT32_MIN for the
            // count. What the call leaves untouched is recognised by them afterwards.
            double a = std::nan(""),
                   v[3] = {std::nan(""), std::nan(""), std::nan("")};
            int count = INT32_MIN;
            // Fields are judged one by one through the start values. If only the count 5 and v[0]
            // = 1.5 were filled in, Python gets (None, 5, (1.5, None, None)).
            s.record().CMD_ReqStations(a, count, v);
            // A count that really was -2147483648 could not be told from the mark and would be
            // None as well.
            return std::make_tuple(
                OrNone(a), count == INT32_MIN ? std::optional<int>() : count,
                std::make_tuple(OrNone(v[0]), OrNone(v[1]), OrNone(v[2])));
          },
          "(value, count, (v0, v1, v2)) of a station request; None for each "
          "field that does not convert.")
      .def(
          "gpuid_project",
          [](Sentence& s) {
            // This getter has no success flag, so the result is always bytes and never None.
            return py::bytes(std::string(s.record().GPUID_GetProject().view()));
          })
      .def("gpuid_project_details",
           [](Sentence& s) {
             return py::bytes(
                 std::string(s.record().GPUID_GetProjectDetails().view()));
           })
      .def("__repr__", [](Sentence& s) {
        // The repr of a bytes object escapes unprintable bytes, and its b'...' form is one the
        // constructor accepts, so the printed expression builds an equal sentence again.
        return "gnssrec.Sentence(" +
               std::string(
                   py::repr(py::bytes(std::string(s.record().view())))) +
               ")";
      });
}

}  // namespace gnssrec::python
