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

// What the "*hh" at the end of a sentence said about its bytes.
enum class ChecksumState { kAbsent, kGood, kBad };
ChecksumState SentenceChecksum(std::string_view sentence);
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

// The GGA fix time the tool shows: within half a day of `reference` when
// given, else the time of day, in [0, 86400). False when the getter says
// false (`out` then unchanged).
bool ShownGgaTime(CNmeaRecord& record, const std::optional<double>& reference,
                  double& out);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_SENTENCES_H_
