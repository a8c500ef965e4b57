// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/Sentences.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace gnssrec::tool {
namespace {

// Turns one NMEA sentence, and the type the library gave it, into the names, checksum verdict and
// times the tool shows. A sentence of unknown type is matched against this table, whose row
// supplies both the name with a question mark and the comma count quoted in the refusal reason.
// The time functions build on one another: a fix is first reduced to seconds of its day, then
// moved onto a day if a reference asks for it. Nothing here keeps state between calls, and the
// table is constant. Literals without a final comma belong to headers whose expected commas all
// lie inside the literal.
constexpr KnownHeader kHeaders[] = {
    {"GGA", "GGA?", true, "GGA,", 14},
    {"ADV110", "ADV110?", false, "$PKWDADV,110,", 4},
    {"CMD_DATA", "CMD_DATA?", false, "$PQXR,CMD,DATA,", 3},
    {"CMD_REF_MOV", "CMD_REF_MOV?", false, "$PQXR,CMD,REF,MOV,", 7},
    {"CMD_REF_DIST", "CMD_REF_DIST?", false, "$PQXR,CMD,REF,DIST,", 4},
    {"CMD_OPTIONS", "CMD_OPTIONS?", false, "$PQXR,CMD,OPTIONS", 2},
    {"CMD_STATIONS", "CMD_STATIONS?", false, "$PQXR,CMD,STATIONS,", 7},
    {"CMD_NETWORK", "CMD_NETWORK?", false, "$PQXR,CMD,NETWORK", 2},
    {"CMD_STATUS", "CMD_STATUS?", false, "$PQXR,CMD,STATUS", 2},
    {"CMD_EVENTS", "CMD_EVENTS?", false, "$PQXR,CMD,EVENTS", 2},
    {"USER", "USER?", false, "$PQXR,USER,", 2},
    {"GGK", "GGK?", false, "$PQXR,GGK,", 12},
    {"GGK", "GGK?", true, "GGK,", 11},
    {"GPUID", "GPUID?", false, "$GPUID,", 2},
    {"MRES", "MRES?", false, "$PQXR,MRES,", 24},
};

// Takes both letter cases; -1 marks a non-digit, which callers must test before doing arithmetic
// with the result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

const char* SentenceKindName(ANmeaType::Types type) {
  switch (type) {
    case ANmeaType::NMEA_GGA:
      return "GGA";
    case ANmeaType::NMEA_ADV110:
      return "ADV110";
    case ANmeaType::NMEA_CMD_DATA:
      return "CMD_DATA";
    case ANmeaType::NMEA_CMD_REF_MOV:
      return "CMD_REF_MOV";
    case ANmeaType::NMEA_CMD_REF_DIST:
      return "CMD_REF_DIST";
    case ANmeaType::NMEA_USER:
      return "USER";
    case ANmeaType::NMEA_GGK:
      return "GGK";
    case ANmeaType::NMEA_CMD_OPTIONS:
      return "CMD_OPTIONS";
    case ANmeaType::NMEA_CMD_STATUS:
      return "CMD_STATUS";
    case ANmeaType::NMEA_CMD_STATIONS:
      return "CMD_STATIONS";
    case ANmeaType::NMEA_CMD_NETWORK:
      return "CMD_NETWORK";
    case ANmeaType::NMEA_CMD_EVENTS:
      return "CMD_EVENTS";
    case ANmeaType::NMEA_GPUID:
      return "GPUID";
    case ANmeaType::NMEA_MRES:
      return "MRES";
    // Shares the final return with values outside the enumeration. Without a default label, a
    // compiler can warn when a new enumerator has no name here.
    case ANmeaType::NMEA_UNKNOWN:
      break;
  }
  return "UNKNOWN";
}

const KnownHeader* RefusedHeader(std::string_view text) {
  for (const KnownHeader& h : kHeaders) {
    // For a talker row, "$GPGGA,..." yields "GGA,": the three characters before it are not
    // checked. The size test matters because substr throws when its start lies past the end. A
    // text shorter than a literal is merely clipped and fails to match.
    const std::string_view piece =
        h.after_talker ? (text.size() > 3 ? text.substr(3, 4) : "")
                       : text.substr(0, h.literal.size());
    if (piece == h.literal) return &h;
  }
  return nullptr;
}

std::string RefusedReason(const KnownHeader& h, std::string_view text) {
  // Counts commas in the whole text, including any after the checksum.
  return std::string(h.kind) + " header with " +
         std::to_string(std::count(text.begin(), text.end(), ',')) +
         " commas, " + std::to_string(h.commas) + " expected";
}

const char* ShownKind(ANmeaType::Types type, std::string_view sentence) {
  if (type == ANmeaType::NMEA_UNKNOWN) {
    // Only unknown types may be looked up: the table search ignores comma counts, so an accepted
    // GGA would also match and be shown as "GGA?".
    if (const KnownHeader* h = RefusedHeader(sentence)) return h->refused_kind;
  }
  return SentenceKindName(type);
}

ChecksumState SentenceChecksum(std::string_view s) {
  const size_t end = s.find_last_not_of("\r \t");
  s = s.substr(0, end == std::string_view::npos ? 0 : end + 1);
  const size_t star = s.rfind('*');
  if (s.empty() || s[0] != '$' || star == std::string_view::npos)
    return ChecksumState::kAbsent;
  // Ensures two characters follow the star before they are read; "*4" ends here as bad.
  if (s.size() - star < 3) return ChecksumState::kBad;
  const int hi = HexDigit(s[star + 1]), lo = HexDigit(s[star + 2]);
  if (hi < 0 || lo < 0 || s.size() - star != 3) return ChecksumState::kBad;
  // Eight bytes at a time, then the bytes of the eight lanes folded.
  uint64_t lanes = 0;
  // Starts past the '$', which the checksum excludes, as it does the star. With the star at index
  // 21, two words cover bytes 1 to 16 and the last loop takes 17 to 20. XOR ignores order, so the
  // machine's byte order does not affect the sum.
  size_t i = 1;
  for (; i + 8 <= star; i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    lanes ^= word;
  }
  lanes ^= lanes >> 32;
  lanes ^= lanes >> 16;
  lanes ^= lanes >> 8;
  unsigned sum = static_cast<unsigned>(lanes & 0xFF);
  for (; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
  return sum == static_cast<unsigned>(hi * 16 + lo) ? ChecksumState::kGood
                                                    : ChecksumState::kBad;
}

std::string_view WithoutLineEnd(std::string_view line) {
  // Removes one LF at most, and before the CRs, since they stand in front of it. The result still
  // points into the caller's text.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

const char* ChecksumName(ChecksumState state) {
  switch (state) {
    case ChecksumState::kGood:
      return "ok";
    case ChecksumState::kBad:
      return "bad";
    case ChecksumState::kAbsent:
      break;
  }
  return "none";
}

GgaCorrections ShownGgaCorrections(const CNmeaRecord& r) {
  GgaCorrections c;
  double age = 0;
  int station = 0;
  // Returning here leaves both values empty, so a station is never reported without an age.
  if (!r.GGA_GetCorrectionAge(age)) return c;
  c.age = age;
  if (r.GGA_GetStationID(station)) c.station = station;
  return c;
}

const char* ModeName(ANmeaType::CmdType mode) {
  switch (mode) {
    case ANmeaType::CMD_DATA_ON:
      return "ON";
    case ANmeaType::CMD_DATA_OFF:
      return "OFF";
    case ANmeaType::CMD_DATA_PAUSE:
      return "PAUSE";
    case ANmeaType::CMD_DATA_SLOWOBS:
      return "SLOWOBS";
    case ANmeaType::CMD_DATA_OBSONLY:
      return "OBSONLY";
    case ANmeaType::CMD_DATA_FASTBASE:
      return "FASTBASE";
  }
  return "?";
}

bool GgaTimeOfDay(CNmeaRecord& r, double& out) {
  // The day rule taken around noon puts a fix from the last half second
  // before midnight just below 0: it belongs to the end of the day.
  double t = 0.0;
  if (!r.GGA_GetTime(43199.5, t)) return false;
  // A fix at 23:59:59.7 can arrive as -0.3 and becomes 86399.7.
  if (t < 0.0) t += 86400.0;
  // Adding 86400 to a tiny negative value can round to exactly 86400, which is outside the range.
  if (t >= 86400.0) t -= 86400.0;
  out = t;
  return true;
}

bool ShownGgaTime(CNmeaRecord& r, const std::optional<GgaReference>& reference,
                  double& out) {
  // A whole-day reference must not take this path: measured from 00:00, a fix at 18:00 is nearer
  // to the previous day and would be put there.
  if (reference && !reference->whole_day) {
    return r.GGA_GetTime(reference->seconds, out);
  }
  double t = 0.0;
  if (!GgaTimeOfDay(r, t)) return false;
  // A day start is a whole number of days: the sum is exact.
  out = reference ? reference->seconds + t : t;
  return true;
}

double TimeOfDay(double gps_seconds) {
  double r = std::fmod(gps_seconds, 86400.0);  // exact, (-86400, 86400)
  if (r < 0.0) r += 86400.0;
  // Rounding comes after the wrap and can itself reach the day's end: 86399.9999997 becomes 86400,
  // which the return turns into 0.
  r = std::nearbyint(r * 1e6) / 1e6;
  return r >= 86400.0 ? 0.0 : r;
}

}  // namespace gnssrec::tool
