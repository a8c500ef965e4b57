// SPDX-License-Identifier: BSD-2-Clause
// How the tool names what it makes of one NMEA sentence: its kind (with the
// headers the library knows but refuses for their field count), the state of
// its checksum, the data mode of a CMD DATA sentence and the GGA time it
// shows. Shared by the nmea subcommand, the map formats and the Python
// module, so that all of them say the same.
#ifndef GNSSREC_TOOLS_TOOLKIT_SENTENCES_H_
#define GNSSREC_TOOLS_TOOLKIT_SENTENCES_H_

#include <optional>
#include <string>
#include <string_view>

#include "gnssrec/gnssrec.h"

namespace gnssrec::tool {

// Radians to degrees as every output converts them (one double, so that all
// give the same bits).
constexpr double kRadToDeg = 57.29577951308232;

// The name of a sentence kind: "GGA", "CMD_DATA", ..., "UNKNOWN".
const char* SentenceKindName(ANmeaType::Types type);

// A sentence header the library classifies, with the comma count it takes.
struct KnownHeader {
  const char* kind;          // "GGA", ...
  const char* refused_kind;  // "GGA?": the header with another comma count
  bool after_talker;         // the four characters after "$" and a talker
  std::string_view literal;
  int commas;
};

// For a sentence the library calls unknown: the first known header it
// starts with (so its comma count is what the library refused); nullptr when
// it starts with none.
const KnownHeader* RefusedHeader(std::string_view sentence);

// Why `sentence` is not of the kind of `header`: "GGA header with 12 commas,
// 14 expected".
std::string RefusedReason(const KnownHeader& header, std::string_view sentence);

// The kind the tool shows for `sentence`, of library type `type`: the
// type's name, or for an unknown one that starts with a known header, the
// header's refused kind ("GGA?"). A static text.
const char* ShownKind(ANmeaType::Types type, std::string_view sentence);

// What the "*hh" at the end of a sentence said about its bytes. Carriage
// returns, spaces and tabs after the "*hh" are not part of the sentence (a
// receiver that ends its lines CR CR LF leaves one CR after the line is
// split), so they are looked past.
enum class ChecksumState { kAbsent, kGood, kBad };
ChecksumState SentenceChecksum(std::string_view sentence);

// `line` without its line end: a final LF and the CRs before it (LF, CR LF,
// CR CR LF), or final CRs without an LF.
std::string_view WithoutLineEnd(std::string_view line);
const char* ChecksumName(ChecksumState state);  // "none", "ok", "bad"

// The differential corrections a GGA sentence reports, as every output
// shows them: the age (field 13) when it reads as a number, and the
// reference station (field 14) only beside an age. Receivers write "0000"
// into field 14 when they use no corrections at all; a station without an
// age of corrections is that placeholder, not a station.
struct GgaCorrections {
  std::optional<double> age;  // seconds
  std::optional<int> station;
};
GgaCorrections ShownGgaCorrections(const CNmeaRecord& record);

// The name of a CMD DATA mode: "ON", "OFF", ..., "FASTBASE"; "?" for a value
// outside the enumeration.
const char* ModeName(ANmeaType::CmdType mode);

// What places a GGA's time of day (the sentence has no date) on the GPS
// seconds scale: an instant near the fix, whose day within half a day the
// fix is put on (the library's day rule), or a whole UTC day given by its
// date alone, on which every fix is put.
struct GgaReference {
  // An instant near the fixes, in GPS seconds.
  GgaReference(double near_seconds)  // NOLINT(google-explicit-constructor)
      : seconds(near_seconds) {}
  // The day starting at `day_start` (GPS seconds of its 00:00).
  static GgaReference Day(double day_start) {
    GgaReference r(day_start);
    r.whole_day = true;
    return r;
  }
  double seconds;
  bool whole_day = false;
};

// The seconds of the day of a GGA's fix time, in [0, 86400) (a fix in the
// last half second before midnight stays at the end of its day). False when
// the getter says false (`out` then unchanged).
bool GgaTimeOfDay(CNmeaRecord& record, double& out);

// The GGA fix time the tool shows: placed by `reference` when given (GPS
// seconds), else the time of day, in [0, 86400). False when the getter says
// false (`out` then unchanged).
bool ShownGgaTime(CNmeaRecord& record,
                  const std::optional<GgaReference>& reference, double& out);

// The seconds of the UTC day of `gps_seconds` (a GGK's time, GPS seconds),
// in [0, 86400), rounded to the microsecond: the fraction the sentence
// wrote, without the rounding error of the count since 1980.
double TimeOfDay(double gps_seconds);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_SENTENCES_H_
