// SPDX-License-Identifier: BSD-2-Clause
// A rover's reported position, one per GGA, GGK or ADV 110 sentence, as the
// map formats and the session report draw it.
#ifndef GNSSREC_TOOLS_MAPS_FIX_H_
#define GNSSREC_TOOLS_MAPS_FIX_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gnssrec/gnssrec.h"
#include "toolkit/Sentences.h"

namespace gnssrec::tool {

class GeoidModel;

// The fix qualities the drawing tells apart. GGA and GGK number them
// differently; both map onto these.
enum class FixClass { kUnknown, kGps, kDgps, kRtkFloat, kRtkFixed, kOther };
constexpr int kFixClassCount = 6;
const char* FixClassName(FixClass c);  // "GPS", "RTK fixed", ...
// The class of a GGA quality number (0 and numbers without a class: kOther).
FixClass GgaClass(int quality);
// A CSS colour per class, the same in KML (as aabbggrr) and the report.
const char* FixClassColour(FixClass c);  // "#rrggbb"

// How the height of a fix relates to the ellipsoid.
enum class Separation {
  kGiven,    // GGA with its separation field, GGK and ADV 110 heights
  kMissing,  // GGA with an empty separation: the height is the altitude
  kModel     // GGA with an empty separation filled from the geoid model
};

struct Fix {
  size_t line = 0;   // 1-based over every input of the run
  std::string kind;  // "GGA", "GGK" or "ADV110"
  double lat_deg = 0, lon_deg = 0;
  // Metres above the WGS 84 ellipsoid (for kMissing: the altitude above sea
  // level, the library's sum with an empty separation counted as 0).
  double height = 0;
  Separation separation = Separation::kGiven;
  double geoid_separation = 0;  // the model's undulation, kModel only
  // Seconds since 1980-01-06 (calendar seconds, no leap seconds). When the
  // date is not known this is the time of day on a day chosen only to keep
  // consecutive fixes in order, so it must not be shown as a date.
  std::optional<double> time;
  bool date_known = false;
  std::optional<int> quality;  // as the sentence writes it
  FixClass fix_class = FixClass::kUnknown;
  std::optional<int> sats;
  std::optional<double> dop;  // GGA: HDOP, GGK: PDOP
  // GGA: age of the differential corrections (seconds) and the reference
  // station that sent them, when the sentence has them.
  std::optional<double> age;
  std::optional<int> station;
  ChecksumState checksum = ChecksumState::kAbsent;
};

// Turns sentences into fixes, keeping what later sentences need: the GGA
// day comes from --reference, else from the last dated fix (a GGK date), else
// from the previous GGA, so a session that crosses midnight stays in order.
class FixDecoder {
 public:
  // `geoid` (may be null, not owned) fills the empty GGA separations.
  FixDecoder(std::optional<GgaReference> reference, GeoidModel* geoid);

  // The fix of `record` when it is a position sentence with a position (not
  // quality 0, not all fields empty); nullopt for every other line.
  std::optional<Fix> Decode(CNmeaRecord& record, size_t line);

 private:
  std::optional<GgaReference> reference_;  // --reference: dates every GGA
  std::optional<double> last_dated_;
  std::optional<double> last_undated_;
  GeoidModel* geoid_;
};

// Whether a GGA sentence leaves its geoid separation (field 11) empty.
bool GgaSeparationMissing(const CNmeaRecord& sentence);

class DecodedFields;

// Marks the decoded fields of a GGA fix whose sentence left the separation
// empty: "separation" is "missing", or with a model "egm96" with the model's
// "geoid_separation" added to "height". Fields of other fixes stay as they are.
void AnnotateSeparation(const CNmeaRecord& sentence, GeoidModel* geoid,
                        DecodedFields& fields);

// Metres between two positions in degrees (haversine on
// the mean radius; a few parts in a thousand, enough for a session summary).
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);

// Whether the track must be cut between two consecutive fixes: a gap of more
// than a minute, or a step across the antimeridian.
bool BreaksTrack(const Fix& previous, const Fix& next);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_MAPS_FIX_H_
