// SPDX-License-Identifier: BSD-2-Clause
#include "maps/MapOutput.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "gnssrec/version.h"
#include "toolkit/Instant.h"
#include "toolkit/JsonText.h"

namespace gnssrec::tool {
namespace {

// JSON text of an 8-bit input text.
std::string JsonString(std::string_view latin1) {
  return Json(Latin1ToUtf8(latin1)).dump();
}

// AppendJsonNumber appends to a caller's string; this wrapper gives it an empty one so that a
// number can stand inside a stream expression.
std::string JsonNumber(double v) {
  std::string out;
  AppendJsonNumber(out, v);
  return out;
}

// "hh:mm:ss.ss" of a time whose date is not known.
std::string TimeOfDayText(double t) {
  // fmod keeps the sign of its dividend, so a negative time needs a day added. For example, -30
  // becomes 86370, which gives h = 23, m = 59 and 30 seconds left: "23:59:30.00".
  double day = std::fmod(t, 86400.0);
  if (day < 0) day += 86400.0;                            // [0, 86400)
  const int h = static_cast<int>(day / 3600);             // [0, 23]
  const int m = static_cast<int>((day - h * 3600) / 60);  // [0, 59]
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%05.2f", h, m,
                day - h * 3600 - m * 60);
  return buf;
}

std::string UtcText(double t) { return IsoDateTime(mTime(t)); }

const char* SeparationName(Separation s) {
  // kGiven leaves the switch and shares the return after it, so every path returns a text.
  switch (s) {
    case Separation::kMissing:
      return "missing";
    case Separation::kModel:
      return "egm96";
    case Separation::kGiven:
      break;
  }
  return "given";
}

const char* kSeparationNote =
    "geoid separation missing: the height is above sea level, not the "
    "ellipsoid";

// What a point says about itself in GPX and KML.
std::string Description(const Fix& f) {
  std::string d = f.kind + " line " + std::to_string(f.line);
  if (f.fix_class != FixClass::kUnknown)
    d += std::string(", ") + FixClassName(f.fix_class);
  // Both writers put a time in an element of its own only when the date is known, so a bare time
  // of day appears nowhere but in this text.
  if (f.time && !f.date_known) d += ", time of day " + TimeOfDayText(*f.time);
  if (f.age && std::isfinite(*f.age))
    d += ", corrections " + Decimal(*f.age, 3) + " s old";
  if (f.station) d += ", station " + std::to_string(*f.station);
  if (f.separation == Separation::kMissing)
    d += std::string("; ") + kSeparationNote;
  if (f.separation == Separation::kModel)
    d += "; geoid separation from EGM96: " + Decimal(f.geoid_separation, 3);
  if (f.checksum == ChecksumState::kBad) d += "; bad checksum";
  return d;
}

std::string StyleId(FixClass c) {
  // Begin defines the KML styles with these ids and Point refers to them, so both must go through
  // this function. Spaces are replaced because an XML id cannot hold one.
  std::string id = FixClassName(c);
  for (char& ch : id)
    if (ch == ' ') ch = '-';
  return id;
}

}  // namespace

std::optional<MapFormat> ParseMapFormat(const std::string& name) {
  if (name == "geojson") return MapFormat::kGeoJson;
  if (name == "gpx") return MapFormat::kGpx;
  if (name == "kml") return MapFormat::kKml;
  return std::nullopt;
}

std::string XmlText(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) {
    // Plain char may be signed: 0xE9 would then compare as -23 and pass for a control character
    // below 0x20. The range tests therefore use the unsigned value.
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";
        } else if (u == 0x7F) {
          out += "&#127;";
        } else if (u >= 0x80) {
          // Converted one byte at a time, so 0xE9 becomes the two bytes C3 A9.
          out += Latin1ToUtf8(std::string_view(&c, 1));
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string Decimal(double value, int digits) {
  if (!std::isfinite(value)) return "0";
  // The largest double has 309 digits before the point. With a sign, the point and the terminator,
  // that leaves room for 200 decimals; the calls in this file ask for at most 10.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", digits, value);
  std::string s = buf;
  // Zeros are dropped only after a decimal point; otherwise "100" with no decimals would shrink to
  // "1". The loop stops at the point at the latest: "12.5000" gives "12.5", and "3.0000" gives
  // "3." and then "3".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative value rounds to minus zero: -0.00001 at 4 decimals prints "-0.0000", is
  // trimmed to "-0" and ends as "0".
  if (s == "-0") s = "0";
  return s;
}

// The interface MapOutput drives: Begin once, then Point for each fix with EndRun at each cut,
// then a last EndRun and End. EndRun may come when the run holds no point, so each writer must
// accept an empty run.
class MapOutput::Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) {}
  virtual ~Writer() = default;
  virtual void Begin(const std::string& name) = 0;  // name: 8-bit input text
  virtual void Point(const Fix& fix) = 0;
  virtual void EndRun() = 0;
  virtual void End() = 0;

 protected:
  std::ostream& out_;
};

namespace {

// A position kept until its run ends, in degrees; the height may be non-finite, and is then left
// out when the coordinates are written.
struct RunPoint {
  double lon, lat, height;
};

// Writes each fix at once as a Point feature and also keeps its position, because the run's
// LineString is a separate feature that can be written only when the run ends.
class GeoJsonWriter : public MapOutput::Writer {
 public:
  using Writer::Writer;
  void Begin(const std::string& name) override {
    out_ << "{\"type\":\"FeatureCollection\"";
    if (!name.empty()) out_ << ",\"name\":" << JsonString(name);
    out_ << ",\"features\":[";
  }
  void Point(const Fix& f) override {
    Json p = Json::object();
    p["line"] = f.line;
    p["kind"] = f.kind;
    if (f.time) {
      if (f.date_known) {
        p["time"] = UtcText(*f.time);
      } else {
        p["time_of_day"] = TimeOfDayText(*f.time);
      }
    }
    if (f.quality) p["quality"] = *f.quality;
    p["fix"] = FixClassName(f.fix_class);
    if (f.sats) p["sats"] = *f.sats;
    // JSON has no infinity or NaN, so non-finite values are left out, here and for the age and
    // height below.
    if (f.dop && std::isfinite(*f.dop))
      p[f.kind == "GGK" ? "pdop" : "hdop"] = *f.dop;
    if (f.age && std::isfinite(*f.age)) p["age"] = *f.age;
    if (f.station) p["station"] = *f.station;
    if (std::isfinite(f.height)) p["height"] = f.height;
    p["separation"] = SeparationName(f.separation);
    if (f.separation == Separation::kModel)
      p["geoid_separation"] = f.geoid_separation;
    p["checksum"] = ChecksumName(f.checksum);
    Separator();
    out_ << "\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\","
            "\"coordinates\":"
         << Coordinates(f.lon_deg, f.lat_deg, f.height)
         << "},\"properties\":" << DumpJson(p) << "}";
    run_.push_back({f.lon_deg, f.lat_deg, f.height});
    // run_ already holds this fix, so a size of 1 marks the first of a run.
    if (run_.size() == 1) run_first_line_ = f.line;
    run_last_line_ = f.line;
  }
  void EndRun() override {
    // A LineString needs two positions; a lone fix is its point only.
    if (run_.size() >= 2) {
      Separator();
      out_ << "\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\","
              "\"coordinates\":[";
      for (size_t i = 0; i < run_.size(); ++i) {
        if (i > 0) out_ << ",";
        out_ << Coordinates(run_[i].lon, run_[i].lat, run_[i].height);
      }
      // The number goes up only for runs that give a line, so a lone fix leaves no gap between
      // track numbers.
      out_ << "]},\"properties\":{\"track\":" << ++runs_
           << ",\"first_line\":" << run_first_line_
           << ",\"last_line\":" << run_last_line_
           << ",\"points\":" << run_.size() << "}}";
    }
    // Cleared for short runs too; otherwise a lone fix would be joined to the next run by a line
    // across the cut.
    run_.clear();
  }
  void End() override { out_ << "\n]}\n"; }

 private:
  // Called before every feature, point or line. The comma goes in front of all but the first,
  // since JSON allows none after the last element.
  void Separator() {
    if (any_) out_ << ",";
    any_ = true;
  }
  // GeoJSON puts longitude before latitude, with the height as an optional third element.
  static std::string Coordinates(double lon, double lat, double h) {
    std::string s = "[" + JsonNumber(lon) + "," + JsonNumber(lat);
    if (std::isfinite(h)) s += "," + JsonNumber(h);
    return s + "]";
  }
  bool any_ = false;
  std::vector<RunPoint> run_;
  size_t run_first_line_ = 0, run_last_line_ = 0, runs_ = 0;
};

// Needs no buffer, because GPX nests points inside the track: the first fix opens the single
// <trk>, and the first fix after each cut opens a <trkseg>.
class GpxWriter : public MapOutput::Writer {
 public:
  using Writer::Writer;
  void Begin(const std::string& name) override {
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<gpx version=\"1.1\" creator=\"gnssrec "
         << GNSSREC_VERSION_STRING
         << "\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
            "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    // Kept for the first Point, since the name belongs to the track and a document without a fix
    // has no track.
    name_ = name;
  }
  void Point(const Fix& f) override {
    if (!in_track_) {
      out_ << "<trk>";
      if (!name_.empty()) out_ << "<name>" << XmlText(name_) << "</name>";
      out_ << "\n";
      in_track_ = true;
    }
    if (!in_segment_) {
      out_ << "<trkseg>\n";
      in_segment_ = true;
    }
    // The schema's longitude is in [-180, 180).
    const double lon = f.lon_deg >= 180 ? f.lon_deg - 360 : f.lon_deg;
    out_ << "<trkpt lat=\"" << Decimal(f.lat_deg, 10) << "\" lon=\""
         << Decimal(lon, 10) << "\">";
    // The schema fixes the order of a point's children: ele, time, geoidheight, desc, fix, sat,
    // hdop or pdop, ageofdgpsdata, dgpsid. Moving one of these statements would make the document
    // invalid.
    if (std::isfinite(f.height))
      out_ << "<ele>" << Decimal(f.height, 4) << "</ele>";
    if (f.time && f.date_known)
      out_ << "<time>" << UtcText(*f.time) << "</time>";
    if (f.separation == Separation::kModel)
      out_ << "<geoidheight>" << Decimal(f.geoid_separation, 4)
           << "</geoidheight>";
    out_ << "<desc>" << XmlText(Description(f)) << "</desc>";
    if (const char* fix = GpxFix(f)) out_ << "<fix>" << fix << "</fix>";
    // The schema's satellite count is a non-negative integer.
    if (f.sats && *f.sats >= 0) out_ << "<sat>" << *f.sats << "</sat>";
    if (f.dop && std::isfinite(*f.dop)) {
      const char* tag = f.kind == "GGK" ? "pdop" : "hdop";
      out_ << "<" << tag << ">" << Decimal(*f.dop, 4) << "</" << tag << ">";
    }
    // The schema's station numbers are those of RTCM: 0 to 1023.
    if (f.age && std::isfinite(*f.age))
      out_ << "<ageofdgpsdata>" << Decimal(*f.age, 3) << "</ageofdgpsdata>";
    if (f.station && *f.station >= 0 && *f.station <= 1023)
      out_ << "<dgpsid>" << *f.station << "</dgpsid>";
    out_ << "</trkpt>\n";
  }
  void EndRun() override {
    if (in_segment_) out_ << "</trkseg>\n";
    in_segment_ = false;
  }
  // Relies on EndRun having closed the open segment, as </trkseg> must come before </trk>.
  void End() override {
    if (in_track_) out_ << "</trk>\n";
    out_ << "</gpx>\n";
  }

 private:
  // GPX knows none, 2d, 3d, dgps and pps; RTK is a differential fix.
  static const char* GpxFix(const Fix& f) {
    // A null result leaves the <fix> element out. Quality 3 means PPS only in a GGA, so the kind
    // is tested with it; an absent quality compares unequal to 3 and gives "3d".
    switch (f.fix_class) {
      case FixClass::kGps:
        return f.kind == "GGA" && f.quality == 3 ? "pps" : "3d";
      case FixClass::kDgps:
      case FixClass::kRtkFloat:
      case FixClass::kRtkFixed:
        return "dgps";
      default:
        return nullptr;
    }
  }
  std::string name_;
  bool in_track_ = false, in_segment_ = false;
};

class KmlWriter : public MapOutput::Writer {
 public:
  using Writer::Writer;
  void Begin(const std::string& name) override {
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
    if (!name.empty()) out_ << "<name>" << XmlText(name) << "</name>\n";
    // One style for each class, so that every styleUrl written by Point finds its target. The cast
    // needs the enumerators to run from 0 to kFixClassCount - 1 without gaps.
    for (int i = 0; i < kFixClassCount; ++i) {
      const FixClass c = static_cast<FixClass>(i);
      out_ << "<Style id=\"" << StyleId(c) << "\"><IconStyle><color>"
           << KmlColour(FixClassColour(c))
           << "</color><scale>0.6</scale></IconStyle></Style>\n";
    }
    out_ << "<Style id=\"track\"><LineStyle><color>ff404040</color><width>2"
            "</width></LineStyle></Style>\n";
  }
  void Point(const Fix& f) override {
    out_ << "<Placemark><name>" << f.line << "</name><description>"
         << XmlText(Description(f)) << "</description>";
    if (f.time && f.date_known)
      out_ << "<TimeStamp><when>" << UtcText(*f.time) << "</when></TimeStamp>";
    out_ << "<styleUrl>#" << StyleId(f.fix_class) << "</styleUrl><Point>"
         << "<coordinates>" << Coordinates(f.lon_deg, f.lat_deg, f.height)
         << "</coordinates></Point></Placemark>\n";
    run_.push_back({f.lon_deg, f.lat_deg, f.height});
  }
  void EndRun() override {
    if (run_.size() >= 2) {
      out_ << "<Placemark><name>track " << ++runs_
           << "</name><styleUrl>#track</styleUrl><LineString><coordinates>";
      for (size_t i = 0; i < run_.size(); ++i) {
        // KML separates positions by white space, so Coordinates must put none inside a position.
        if (i > 0) out_ << " ";
        out_ << Coordinates(run_[i].lon, run_[i].lat, run_[i].height);
      }
      out_ << "</coordinates></LineString></Placemark>\n";
    }
    run_.clear();
  }
  void End() override { out_ << "</Document>\n</kml>\n"; }

 private:
  static std::string Coordinates(double lon, double lat, double h) {
    std::string s = Decimal(lon, 10) + "," + Decimal(lat, 10);
    if (std::isfinite(h)) s += "," + Decimal(h, 4);
    return s;
  }
  // "#rrggbb" as KML's opaque "ffbbggrr".
  static std::string KmlColour(const char* css) {
    const std::string c = css;
    // "#1a2b3c" gives "ff" + "3c" + "2b" + "1a". The input needs all six digits: with a short form
    // such as "#fff", substr(5, 2) throws.
    return "ff" + c.substr(5, 2) + c.substr(3, 2) + c.substr(1, 2);
  }
  std::vector<RunPoint> run_;
  size_t runs_ = 0;
};

}  // namespace

// Nothing is written yet, because the document's name may still arrive in later sentences. The
// writer keeps a reference to `out`, so the stream must outlive this object.
MapOutput::MapOutput(MapFormat format, std::ostream& out,
                     std::optional<GgaReference> reference, GeoidModel* geoid)
    : decoder_(reference, geoid) {
  switch (format) {
    case MapFormat::kGeoJson:
      writer_ = std::make_unique<GeoJsonWriter>(out);
      break;
    case MapFormat::kGpx:
      writer_ = std::make_unique<GpxWriter>(out);
      break;
    case MapFormat::kKml:
      writer_ = std::make_unique<KmlWriter>(out);
      break;
  }
}

// Defined here, where Writer is complete, because the header only declares it and unique_ptr needs
// the whole type to delete it.
MapOutput::~MapOutput() = default;

void MapOutput::Line(CNmeaRecord& record, size_t line) {
  const ANmeaType::Types type = record.GetType();
  // The session's name is what the rover said before its first fix.
  if (!started_ && type == ANmeaType::NMEA_USER) {
    CString id;
    // Several such sentences before the first fix replace one another; the last one counts.
    if (record.USER_GetUserId(id)) user_ = std::string(id.view());
  }
  if (!started_ && type == ANmeaType::NMEA_GPUID)
    project_ = std::string(record.GPUID_GetProject().view());
  const std::optional<Fix> fix = decoder_.Decode(record, line);
  if (!fix) {
    // Only these kinds carry a position, so only they can report its absence. Other sentences
    // between two fixes leave the track whole.
    if (type == ANmeaType::NMEA_GGA || type == ANmeaType::NMEA_GGK ||
        type == ANmeaType::NMEA_ADV110)
      Cut();  // the rover said it had no fix
    return;
  }
  Start();
  // The cut comes before Point, so that the new fix opens the next run instead of ending the old
  // one.
  if (last_ && BreaksTrack(*last_, *fix)) Cut();
  writer_->Point(*fix);
  last_ = fix;
}

void MapOutput::Cut() {
  // Before the first fix there is no document yet, and an EndRun would come ahead of Begin.
  if (started_) writer_->EndRun();
  last_.reset();
}

// Writes the head once; later calls do nothing. A user "R1" and a project "P7" give the name "R1 -
// P7", and either one alone stands without the dash.
void MapOutput::Start() {
  if (started_) return;
  std::string name = user_;
  if (!project_.empty()) name += (name.empty() ? "" : " - ") + project_;
  writer_->Begin(name);
  started_ = true;
}

// Start makes the head exist even when no fix came, and EndRun writes the line still held in
// memory. Call it once, after the last Line: a second call would write the tail again.
void MapOutput::Finish() {
  Start();
  writer_->EndRun();
  writer_->End();
}

}  // namespace gnssrec::tool
