// SPDX-License-Identifier: BSD-2-Clause
#include "maps/Fix.h"

#include <cmath>

#include "maps/Geoid.h"
#include "maps/NmeaDecode.h"

namespace gnssrec::tool {
namespace {

// Turns decoded position sentences into fixes for drawing and works out how consecutive fixes
// relate. FixDecoder::Decode reads position, quality and time by sentence type, rejects unusable
// positions, and only then remembers the time, which later GGA sentences use to find their day.
// Sentences must therefore be decoded in input order with one decoder. AnnotateSeparation applies
// the same geoid correction to a sentence's decoded fields, while DistanceMetres and BreaksTrack
// compare two positions or fixes.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kMeanEarthRadius = 6371008.8;  // metres, IUGG
constexpr double kLongestGap = 60.0;            // seconds
constexpr double kDay = 86400.0;

}  // namespace

FixClass GgaClass(int quality) {
  switch (quality) {
    case 1:
    case 3:  // PPS: a plain fix for drawing
      return FixClass::kGps;
    case 2:
      return FixClass::kDgps;
    case 4:
      return FixClass::kRtkFixed;
    case 5:
      return FixClass::kRtkFloat;
    default:
      return FixClass::kOther;
  }
}

namespace {

// The GGK numbering of the quality field.
FixClass GgkClass(int quality) {
  // Not interchangeable with GgaClass: 3 is RTK fixed here but plain GPS there, and 2 is RTK float
  // here but DGPS there.
  switch (quality) {
    case 1:
      return FixClass::kGps;
    case 2:
      return FixClass::kRtkFloat;
    case 3:
      return FixClass::kRtkFixed;
    case 4:
      return FixClass::kDgps;
    default:
      return FixClass::kOther;
  }
}

}  // namespace

const char* FixClassName(FixClass c) {
  switch (c) {
    case FixClass::kGps:
      return "GPS";
    case FixClass::kDgps:
      return "DGPS";
    case FixClass::kRtkFloat:
      return "RTK float";
    case FixClass::kRtkFixed:
      return "RTK fixed";
    case FixClass::kOther:
      return "other";
    case FixClass::kUnknown:
      break;
  }
  return "unknown";
}

const char* FixClassColour(FixClass c) {
  switch (c) {
    case FixClass::kGps:
      return "#d62728";
    case FixClass::kDgps:
      return "#ff7f0e";
    case FixClass::kRtkFloat:
      return "#1f77b4";
    case FixClass::kRtkFixed:
      return "#2ca02c";
    case FixClass::kOther:
      return "#9467bd";
    case FixClass::kUnknown:
      break;
  }
  return "#7f7f7f";
}

FixDecoder::FixDecoder(std::optional<GgaReference> reference, GeoidModel* geoid)
    : reference_(reference), geoid_(geoid) {}

std::optional<Fix> FixDecoder::Decode(CNmeaRecord& r, size_t line) {
  Fix fix;
  fix.line = line;
  double lat = 0, lon = 0, h = 0, x = 0;
  int n = 0;
  switch (r.GetType()) {
    case ANmeaType::NMEA_GGA: {
      fix.kind = "GGA";
      if (r.GGA_GetQuality(n)) {
        // Quality 0 drops the sentence, whereas a quality that cannot be read keeps it, with
        // fix_class left at kUnknown.
        if (n == 0) return std::nullopt;
        fix.quality = n;
        fix.fix_class = GgaClass(n);
      }
      if (!r.GGA_GetPos(lat, lon, h)) return std::nullopt;
      fix.lat_deg = lat * kRadToDeg;
      fix.lon_deg = lon * kRadToDeg;
      fix.height = h;
      // The height read so far is an altitude, so adding the undulation makes it ellipsoidal: 100
      // m with an undulation of 45 m becomes 145 m. Without a model, or where it has no value, the
      // altitude stays and kMissing says so.
      if (GgaSeparationMissing(r)) {
        fix.separation = Separation::kMissing;
        double undulation = 0;
        if (geoid_ != nullptr &&
            geoid_->Undulation(fix.lat_deg, fix.lon_deg, undulation)) {
          fix.separation = Separation::kModel;
          fix.geoid_separation = undulation;
          fix.height += undulation;
        }
      }
      // The day: the one nearest the reference, else the last dated fix's,
      // else the previous GGA's (a first GGA lands on day 0).
      const std::optional<double> day =
          last_dated_ ? last_dated_ : last_undated_;
      // With no earlier time the anchor is 43199.5, the middle of day 0: 0 and 86399 both lie
      // 43199.5 s from it, under half a day, so neither moves to a neighbouring day.
      if (reference_ ? ShownGgaTime(r, reference_, x)
                     : r.GGA_GetTime(day ? *day : kDay / 2 - 0.5, x)) {
        fix.time = x;
        fix.date_known = reference_ || last_dated_;
      }
      if (r.GGA_GetNumSats(n)) fix.sats = n;
      if (r.GGA_GetHdop(x)) fix.dop = x;
      const GgaCorrections c = ShownGgaCorrections(r);
      fix.age = c.age;
      fix.station = c.station;
      break;
    }
    case ANmeaType::NMEA_GGK: {
      fix.kind = "GGK";
      if (r.GGK_GetQuality(n)) {
        if (n == 0) return std::nullopt;
        fix.quality = n;
        fix.fix_class = GgkClass(n);
      }
      if (!r.GGK_GetPos(lat, lon, h)) return std::nullopt;
      fix.lat_deg = lat * kRadToDeg;
      fix.lon_deg = lon * kRadToDeg;
      fix.height = h;
      if (r.GGK_GetTime(x)) {
        fix.time = x;
        fix.date_known = true;
      }
      if (r.GGK_GetNumSats(n)) fix.sats = n;
      if (r.GGK_GetPdop(x)) fix.dop = x;
      break;
    }
    // No time is set here, so these fixes leave the remembered day alone and BreaksTrack can cut
    // beside them only on longitude.
    case ANmeaType::NMEA_ADV110:
      fix.kind = "ADV110";
      if (!r.ADV110_GetPos(lat, lon, h)) return std::nullopt;
      fix.lat_deg = lat * kRadToDeg;
      fix.lon_deg = lon * kRadToDeg;
      fix.height = h;
      break;
    default:
      return std::nullopt;
  }
  // The finite test is needed because comparisons with NaN are false and would let it through.
  // Returning here also keeps a rejected fix from moving the day.
  if (!std::isfinite(fix.lat_deg) || !std::isfinite(fix.lon_deg) ||
      std::fabs(fix.lat_deg) > 90 || std::fabs(fix.lon_deg) > 180)
    return std::nullopt;
  // Kept apart so that a time on an arbitrary day never counts as a date for later GGA sentences.
  if (fix.time) {
    if (fix.date_known) {
      last_dated_ = fix.time;
    } else {
      last_undated_ = fix.time;
    }
  }
  fix.checksum = SentenceChecksum(r.view());
  return fix;
}

bool GgaSeparationMissing(const CNmeaRecord& sentence) {
  return sentence.Field(11).empty();
}

// Call it once per set of fields: the test looks at the sentence, which stays empty, so a second
// call would add the undulation again.
void AnnotateSeparation(const CNmeaRecord& sentence, GeoidModel* geoid,
                        DecodedFields& fields) {
  if (!GgaSeparationMissing(sentence)) return;
  const FieldValue* lat = fields.Find("lat_deg");
  const FieldValue* lon = fields.Find("lon_deg");
  const FieldValue* height = fields.Find("height");
  double n = 0;
  if (geoid != nullptr && lat != nullptr && lat->IsNumber() && lon != nullptr &&
      lon->IsNumber() && height != nullptr && height->IsNumber() &&
      geoid->Undulation(lat->AsDouble(), lon->AsDouble(), n)) {
    fields.SetNumber("height", height->AsDouble() + n);
    fields.SetText("separation", "egm96");
    fields.SetNumber("geoid_separation", n);
    return;
  }
  fields.SetText("separation", "missing");
}

double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = lat1 * kDegToRad, p2 = lat2 * kDegToRad;
  const double dp = p2 - p1, dl = (lon2 - lon1) * kDegToRad;
  const double a =
      std::sin(dp / 2) * std::sin(dp / 2) +
      std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can push the haversine term just above 1, where asin gives NaN, hence the cap. One
  // degree of latitude comes to about 111195 m.
  return 2 * kMeanEarthRadius * std::asin(std::sqrt(std::fmin(1.0, a)));
}

bool BreaksTrack(const Fix& previous, const Fix& next) {
  // From 179.9 to -179.9 the difference is 359.8, though the real step is 0.2 degrees.
  if (std::fabs(next.lon_deg - previous.lon_deg) > 180) return true;
  if (!previous.time || !next.time) return false;
  double gap = *next.time - *previous.time;
  // For example, an undated 86390 followed by a dated time 10 s into some day leaves a remainder
  // of 20 s, so the track continues.
  if (previous.date_known != next.date_known) {
    // An undated time sits on an arbitrary day: compare the times of day.
    gap = std::remainder(gap, kDay);  // [-43200, 43200]
  }
  // A jump backwards counts like one forwards, and a gap of exactly 60 s does not cut.
  return std::fabs(gap) > kLongestGap;
}

}  // namespace gnssrec::tool
