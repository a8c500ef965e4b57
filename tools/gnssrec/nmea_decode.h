// What the nmea subcommand makes of one sentence: its kind, the state of its
// checksum, and the fields the record's getters give.
#ifndef GNSSREC_TOOLS_NMEA_DECODE_H_
#define GNSSREC_TOOLS_NMEA_DECODE_H_

#include <optional>
#include <string>
#include <string_view>

#include "common.h"

namespace gnssrec::tool {

// One decoded sentence. `fields` holds only what the getters gave, in the
// order the JSON output shows them.
struct Decoded {
  std::string kind;      // "GGA", ...; "GGA?" for a known header with a
                         // field count the library refuses; "UNKNOWN"
  std::string reason;    // for a kind ending in '?': why ("GGA header, ...")
  const char* checksum;  // "ok", "bad" or "none"
  Json fields = Json::object();
};

// "ok" when the sentence ends in "*HH" (two hex digits, then at most
// blanks) matching the exclusive-or of the bytes between '$' or '!' and '*';
// "none" without a '*' or without the leading '$' or '!'; "bad" otherwise.
const char* ChecksumState(std::string_view sentence);

// Decodes `record` (a sentence already set into it). Without `reference`
// the GGA time is the time of day, in [0, 86400).
Decoded Decode(CNmeaRecord& record, const std::optional<double>& reference);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_NMEA_DECODE_H_
