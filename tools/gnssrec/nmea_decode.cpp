// The nmea subcommand's decoder.
#include "nmea_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Fix.h"
#include "sentences.h"

namespace gnssrec::tool {
namespace {

// Takes latitude and longitude in radians and writes them in both units, the degrees derived from
// the radians: 0.5 becomes about 28.6479. The order of the lines is the order of the keys in the
// output.
void PutPosition(Json& f, double lat, double lon, double height) {
  f["lat_deg"] = DoubleToJson(lat * kRadToDeg);
  f["lon_deg"] = DoubleToJson(lon * kRadToDeg);
  f["lat_rad"] = DoubleToJson(lat);
  f["lon_rad"] = DoubleToJson(lon);
  f["height"] = DoubleToJson(height);
}

}  // namespace

// The getters share the locals lat, lon, h, x and n. Each value is read only after its getter
// returned true, so a field the sentence does not give leaves its key out and never shows a value
// left by an earlier getter.
Decoded Decode(CNmeaRecord& r, const std::optional<double>& reference,
               GeoidModel* geoid) {
  Decoded d;
  const ANmeaType::Types type = r.GetType();
  d.kind = ShownKind(type, r.view());
  d.checksum = ChecksumName(SentenceChecksum(r.view()));
  // Only a sentence the library could not classify is tested for a known header; for the other
  // types reason stays empty.
  if (type == ANmeaType::NMEA_UNKNOWN) {
    if (const KnownHeader* h = RefusedHeader(r.view())) {
      d.reason = RefusedReason(*h, r.view());
    }
  }
  Json& f = d.fields;
  double lat = 0, lon = 0, h = 0, x = 0;
  int n = 0;
  switch (type) {
    case ANmeaType::NMEA_GGA: {
      if (r.GGA_GetPos(lat, lon, h)) {
        PutPosition(f, lat, lon, h);
        AnnotateSeparation(r.view(), geoid, f);
      }
      if (ShownGgaTime(r, reference, x)) {
        f["time"] = DoubleToJson(x);
        // Without a reference x is a bare time of day, which has no date to print, so time_iso is
        // left out.
        if (reference) {
          const std::string iso = IsoDateTime(mTime(x));
          if (!iso.empty()) f["time_iso"] = iso;
        }
      }
      if (r.GGA_GetQuality(n)) f["quality"] = n;
      if (r.GGA_GetNumSats(n)) f["sats"] = n;
      if (r.GGA_GetHdop(x)) f["hdop"] = DoubleToJson(x);
      break;
    }
    case ANmeaType::NMEA_GGK: {
      if (r.GGK_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      if (r.GGK_GetTime(x)) {
        f["time"] = DoubleToJson(x);
        // Unlike GGA, a GGK time is turned into a date-time whether or not a reference was given.
        const std::string iso = IsoDateTime(mTime(x));
        if (!iso.empty()) f["time_iso"] = iso;
      }
      if (r.GGK_GetPdop(x)) f["pdop"] = DoubleToJson(x);
      if (r.GGK_GetQuality(n)) f["quality"] = n;
      if (r.GGK_GetNumSats(n)) f["sats"] = n;
      break;
    }
    case ANmeaType::NMEA_ADV110:
      if (r.ADV110_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      break;
    case ANmeaType::NMEA_CMD_DATA: {
      ANmeaType::CmdType mode;
      if (r.CMD_DATA_Get(mode)) f["mode"] = ModeName(mode);
      break;
    }
    case ANmeaType::NMEA_CMD_REF_MOV:
      if (r.CMD_REF_MOV_GetStationID(n)) f["station"] = n;
      if (r.CMD_REF_MOV_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      break;
    case ANmeaType::NMEA_CMD_REF_DIST:
      if (r.CMD_REF_DIST_GetDistance(x)) f["distance"] = DoubleToJson(x);
      break;
    case ANmeaType::NMEA_CMD_STATIONS: {
      // Only the values the sentence carries: unset outputs are told apart
      // by a NaN the getter leaves alone.
      double a = std::nan(""),
             v[3] = {std::nan(""), std::nan(""), std::nan("")};
      // An int has no NaN, so INT32_MIN marks a count the getter did not set.
      int count = INT32_MIN;
      r.CMD_ReqStations(a, count, v);
      if (!std::isnan(a)) f["value"] = DoubleToJson(a);
      if (count != INT32_MIN) f["count"] = count;
      // Unset places become empty strings, so the others keep their index: NaN, 2.5, NaN gives "",
      // 2.5, "". With all three unset the key is left out.
      Json values = Json::array();
      for (double e : v)
        values.push_back(std::isnan(e) ? Json("") : DoubleToJson(e));
      if (!std::isnan(v[0]) || !std::isnan(v[1]) || !std::isnan(v[2]))
        f["values"] = values;
      break;
    }
    case ANmeaType::NMEA_USER: {
      CString id;
      if (r.USER_GetUserId(id)) f["user_id"] = Latin1ToUtf8(id.view());
      break;
    }
    case ANmeaType::NMEA_GPUID:
      // These getters report no success or failure, so both keys appear for every GPUID sentence,
      // even with empty texts.
      f["project"] = Latin1ToUtf8(r.GPUID_GetProject().view());
      f["details"] = Latin1ToUtf8(r.GPUID_GetProjectDetails().view());
      break;
    default:
      break;
  }
  return d;
}

}  // namespace gnssrec::tool
