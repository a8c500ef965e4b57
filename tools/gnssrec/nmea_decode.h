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
  const char* checksum;  // "ok", "bad" or "none" (no "*HH" at the end)
  Json fields = Json::object();
};

class GeoidModel;

// Decodes `record` (a sentence already set into it). Without `reference`
// the GGA time is the time of day, in [0, 86400). With `geoid`, a GGA that
// left its geoid separation empty gets the model's (see AnnotateSeparation).
Decoded Decode(CNmeaRecord& record, const std::optional<double>& reference,
               GeoidModel* geoid);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_NMEA_DECODE_H_
