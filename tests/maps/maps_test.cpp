// SPDX-License-Identifier: BSD-2-Clause
// The map formats of `gnssrec nmea`, read back by the programs people open
// them with: gpsbabel (GPX), GDAL's ogrinfo (GeoJSON, KML) and xmllint
// against the GPX 1.1 schema.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "support/Nmea.h"
#include "support/Tool.h"

namespace {

using namespace gnssrec::testing;  // the shell, the tool, scratch files
const std::string kSchema = kSource + "/tests/data/gpx-1.1.xsd";

struct LonLat {
  double lon, lat;
};

// The places in `text` where `marker` starts, in order.
std::vector<const char*> Occurrences(const std::string& text,
                                     const std::string& marker) {
  std::vector<const char*> at;
  for (size_t i = text.find(marker); i != std::string::npos;
       i = text.find(marker, i + marker.size()))
    at.push_back(text.c_str() + i);
  return at;
}

// Every nonempty text between `open` and the next `close`.
std::vector<std::string> Between(const std::string& text,
                                 const std::string& open,
                                 const std::string& close) {
  std::vector<std::string> found;
  for (const char* p : Occurrences(text, open)) {
    const size_t from = static_cast<size_t>(p - text.c_str()) + open.size();
    const size_t to = text.find(close, from);
    if (to != std::string::npos && to > from)
      found.push_back(text.substr(from, to - from));
  }
  return found;
}

std::string Checksummed(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "*%02X", sum);
  return "$" + body + buf;
}

// ddmm.mmmmmmm with `width` degree digits and its hemisphere letter.
std::string DegreesMinutes(double deg, int width, const char* pos,
                           const char* neg) {
  const double a = std::fabs(deg);
  const int whole = static_cast<int>(a);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0*d%010.7f,%s", width, whole,
                (a - whole) * 60.0, deg < 0 ? neg : pos);
  return buf;
}

// A GGA sentence; `separation` is the text of its field 11 (may be empty).
std::string Gga(const std::string& hhmmss, double lat, double lon,
                int quality = 4, const std::string& separation = "47.312",
                double altitude = 472.5) {
  char alt[32];
  std::snprintf(alt, sizeof alt, "%.3f", altitude);
  return Checksummed(
      "GPGGA," + hhmmss + ".00," + DegreesMinutes(lat, 2, "N", "S") + "," +
      DegreesMinutes(lon, 3, "E", "W") + "," + std::to_string(quality) +
      ",12,0.8," + alt + ",M," + separation + ",M,1.0,0012");
}

std::string Ggk(const std::string& hhmmss, const std::string& mmddyy,
                double lat, double lon) {
  return Checksummed("PQXR,GGK," + hhmmss + ".00," + mmddyy + "," +
                     DegreesMinutes(lat, 2, "N", "S") + "," +
                     DegreesMinutes(lon, 3, "E", "W") +
                     ",3,12,1.2,EHT520.000,M");
}

// The positions the library decodes from a log, in order: every GGA, GGK
// and ADV 110 sentence with a position and without quality 0.
std::vector<LonLat> DecodedFixes(const std::string& log) {
  using namespace gnssrec;
  std::vector<LonLat> fixes;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto r = gnssrec::testing::Sentence(line);
    double lat = 0, lon = 0, h = 0;
    int q = -1;
    bool ok = false;
    switch (r->GetType()) {
      case ANmeaType::NMEA_GGA:
        ok = !(r->GGA_GetQuality(q) && q == 0) && r->GGA_GetPos(lat, lon, h);
        break;
      case ANmeaType::NMEA_GGK:
        ok = !(r->GGK_GetQuality(q) && q == 0) && r->GGK_GetPos(lat, lon, h);
        break;
      case ANmeaType::NMEA_ADV110:
        ok = r->ADV110_GetPos(lat, lon, h);
        break;
      default:
        break;
    }
    if (ok) fixes.push_back({lon * 57.29577951308232, lat * 57.29577951308232});
  }
  return fixes;
}

// Every "lat=... lon=..." trackpoint gpsbabel writes back.
std::vector<LonLat> GpsbabelPoints(const std::string& gpx_path) {
  const auto r = Shell("gpsbabel -i gpx -f '" + gpx_path + "' -o gpx -F -");
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<LonLat> points;
  for (const char* p : Occurrences(r.out, "<trkpt ")) {
    LonLat point;
    if (std::sscanf(p, "<trkpt lat=\"%lf\" lon=\"%lf\"", &point.lat,
                    &point.lon) == 2)
      points.push_back(point);
  }
  return points;
}

struct OgrFeatures {
  std::vector<LonLat> points;
  size_t lines = 0;
};

OgrFeatures OgrinfoFeatures(const std::string& path) {
  const auto r = Shell("ogrinfo -ro -al -q '" + path + "'");
  EXPECT_EQ(r.code, 0) << path << ": " << r.err;
  OgrFeatures f;
  // "POINT (lon lat)" or "POINT Z (lon lat height)".
  for (const char* p : Occurrences(r.out, "POINT")) {
    LonLat point;
    if (std::sscanf(p, "POINT (%lf %lf", &point.lon, &point.lat) == 2 ||
        std::sscanf(p, "POINT Z (%lf %lf", &point.lon, &point.lat) == 2)
      f.points.push_back(point);
  }
  f.lines = Occurrences(r.out, "LINESTRING").size();
  return f;
}

// The tool's document for `log` in `format`, in a file of its own.
std::string Convert(const std::string& log, const std::string& format,
                    const std::string& extra = "") {
  const std::string in = ScratchPath("in.nmea");
  const std::string out = ScratchPath("out." + format);
  WriteFile(in, log);
  const auto r = Shell("'" + kTool + "' nmea --format " + format + " " + extra +
                       " '" + in + "' > '" + out + "'");
  EXPECT_EQ(r.code, 0) << format << ": " << r.err;
  return out;
}

void ExpectSameTrack(const std::vector<LonLat>& got,
                     const std::vector<LonLat>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  if (want.empty()) return;
  for (size_t i : {size_t{0}, want.size() - 1}) {
    EXPECT_NEAR(got[i].lon, want[i].lon, 1e-7) << what << " point " << i;
    EXPECT_NEAR(got[i].lat, want[i].lat, 1e-7) << what << " point " << i;
  }
}

TEST(MapFormats, RoverSessionReadBackByGisTools) {
  if (!Have("gpsbabel", "gpsbabel") || !Have("ogrinfo", "gdal-bin") ||
      !Have("xmllint", "libxml2-utils"))
    return;
  const std::string log = ReadFile(kSource + "/examples/rover.nmea");
  const std::vector<LonLat> want = DecodedFixes(log);
  ASSERT_GT(want.size(), 200u);

  const std::string gpx = Convert(log, "gpx");
  const auto valid =
      Shell("xmllint --noout --schema '" + kSchema + "' '" + gpx + "'");
  EXPECT_EQ(valid.code, 0) << valid.err;
  ExpectSameTrack(GpsbabelPoints(gpx), want, "gpx");

  const OgrFeatures geojson = OgrinfoFeatures(Convert(log, "geojson"));
  ExpectSameTrack(geojson.points, want, "geojson");
  // The loop loses its fix every 57 s: the track is cut there.
  EXPECT_EQ(geojson.lines, 5u);
  const OgrFeatures kml = OgrinfoFeatures(Convert(log, "kml"));
  ExpectSameTrack(kml.points, want, "kml");
  EXPECT_EQ(kml.lines, geojson.lines);
}

// The age and reference station of the corrections reach every format: as
// GeoJSON properties and a KML description that ogrinfo reads, and as GPX's
// own elements, valid against the schema (whose station numbers end at 1023).
TEST(MapFormats, CorrectionsInEveryFormat) {
  if (!Have("ogrinfo", "gdal-bin") || !Have("xmllint", "libxml2-utils")) return;
  const std::string log =
      "$GPGGA,120000.00,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,1.5,"
      "0012*00\r\n"
      "$GPGGA,120001.00,4807.039,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,"
      "0000*00\r\n"
      "$GPGGA,120002.00,4807.040,N,01131.000,E,5,08,0.9,545.4,M,46.9,M,12.25,"
      "2000*00\r\n";
  const std::string geojson = Convert(log, "geojson");
  const auto g = Shell("ogrinfo -ro -al -q '" + geojson + "'");
  EXPECT_EQ(g.code, 0) << g.err;
  for (const char* want : {"age (Real) = 1.5", "station (Integer) = 12",
                           "age (Real) = 12.25", "station (Integer) = 2000"})
    EXPECT_NE(g.out.find(want), std::string::npos) << want << "\n" << g.out;
  // The "0000" beside no age is no station.
  EXPECT_EQ(g.out.find("station (Integer) = 0\n"), std::string::npos) << g.out;
  const std::string gpx = Convert(log, "gpx");
  const auto valid =
      Shell("xmllint --noout --schema '" + kSchema + "' '" + gpx + "'");
  EXPECT_EQ(valid.code, 0) << valid.err;
  const std::string gpx_text = ReadFile(gpx);
  EXPECT_NE(gpx_text.find("<ageofdgpsdata>1.5</ageofdgpsdata><dgpsid>12"
                          "</dgpsid>"),
            std::string::npos)
      << gpx_text;
  EXPECT_NE(gpx_text.find("<ageofdgpsdata>12.25</ageofdgpsdata></trkpt>"),
            std::string::npos)
      << gpx_text;
  const auto k = Shell("ogrinfo -ro -al -q '" + Convert(log, "kml") + "'");
  EXPECT_EQ(k.code, 0) << k.err;
  EXPECT_NE(k.out.find("corrections 1.5 s old, station 12"), std::string::npos)
      << k.out;
}

// Odd sessions: each format is still a complete document the tools open,
// with exactly the fixes the library decodes and the tracks cut where the
// session is.
TEST(MapFormats, OddSessionsGiveCompleteDocuments) {
  if (!Have("gpsbabel", "gpsbabel") || !Have("ogrinfo", "gdal-bin") ||
      !Have("xmllint", "libxml2-utils"))
    return;
  struct Case {
    const char* name;
    std::string log;
    size_t segments;  // GPX track segments = runs of the track
    size_t lines;     // LineStrings: runs of two fixes or more
  };
  const std::vector<Case> cases = {
      {"garbage only", "\x7f\x02 noise\r\n$GPRMC,1,2*00\r\n<not nmea>\r\n", 0,
       0},
      {"no fix at all",
       Checksummed("GPGGA,120000.00,,,,,0,00,99.99,,,,,,") + "\r\n" +
           Gga("120001", 48.1, 11.5, 0) + "\r\n",
       0, 0},
      {"a single fix", Gga("120000", 48.1, 11.5) + "\r\n", 1, 0},
      {"midnight",
       Ggk("235958", "051724", 48.1, 11.5) + "\r\n" +
           Gga("235959", 48.1, 11.5001) + "\r\n" +
           Gga("000000", 48.1, 11.5002) + "\r\n" +
           Gga("000001", 48.1, 11.5003) + "\r\n",
       1, 1},
      {"antimeridian",
       Gga("120000", -16.5, 179.99990) + "\r\n" +
           Gga("120001", -16.5, 179.99995) + "\r\n" +
           Gga("120002", -16.5, -179.99995) + "\r\n" +
           Gga("120003", -16.5, -179.99990) + "\r\n",
       2, 2},
      {"a gap of ten minutes",
       Gga("120000", 48.1, 11.5) + "\r\n" + Gga("120001", 48.1, 11.5001) +
           "\r\n" + Gga("121001", 48.1, 11.5002) + "\r\n",
       2, 1},
  };
  for (const Case& c : cases) {
    const std::vector<LonLat> want = DecodedFixes(c.log);
    const std::string gpx = Convert(c.log, "gpx");
    const auto valid =
        Shell("xmllint --noout --schema '" + kSchema + "' '" + gpx + "'");
    EXPECT_EQ(valid.code, 0) << c.name << ": " << valid.err;
    ExpectSameTrack(GpsbabelPoints(gpx), want, std::string(c.name) + " gpx");
    const std::string text = ReadFile(gpx);
    size_t segments = 0;
    for (size_t at = text.find("<trkseg>"); at != std::string::npos;
         at = text.find("<trkseg>", at + 1))
      ++segments;
    EXPECT_EQ(segments, c.segments) << c.name;
    for (const char* format : {"geojson", "kml"}) {
      const OgrFeatures f = OgrinfoFeatures(Convert(c.log, format));
      ExpectSameTrack(f.points, want, std::string(c.name) + " " + format);
      EXPECT_EQ(f.lines, c.lines) << c.name << " " << format;
    }
  }
}

TEST(MapFormats, MidnightKeepsTheDateRolling) {
  const std::string log = Ggk("235959", "123124", 48.1, 11.5) + "\r\n" +
                          Gga("235959", 48.1, 11.5001) + "\r\n" +
                          Gga("000000", 48.1, 11.5002) + "\r\n";
  const std::string gpx = ReadFile(Convert(log, "gpx"));
  const std::vector<std::string> times = Between(gpx, "<time>", "</time>");
  const std::vector<std::string> want = {"2024-12-31T23:59:59.000Z",
                                         "2024-12-31T23:59:59.000Z",
                                         "2025-01-01T00:00:00.000Z"};
  EXPECT_EQ(times, want) << gpx;
  // Without a date anywhere, GPX leaves the time out instead of inventing a
  // day, and GeoJSON gives the time of day.
  const std::string undated = Gga("235959", 48.1, 11.5) + "\r\n";
  EXPECT_EQ(ReadFile(Convert(undated, "gpx")).find("<time>"),
            std::string::npos);
  EXPECT_NE(ReadFile(Convert(undated, "geojson"))
                .find("\"time_of_day\":\"23:59:59.00\""),
            std::string::npos);
  const std::string dated =
      ReadFile(Convert(undated, "gpx", "--reference 2024-03-01T06:00:00"));
  EXPECT_NE(dated.find("<time>2024-02-29T23:59:59.000Z</time>"),
            std::string::npos)
      << dated;
}

// Texts from the input never break a document: user and project names with
// markup come back as the same text.
TEST(MapFormats, InputTextsAreEscaped) {
  if (!Have("xmllint", "libxml2-utils") || !Have("python3", "python3")) return;
  const std::string nasty = "<script>alert(\"x\")</script> & 'Co' \xe9";
  const std::string log = Checksummed("PQXR,USER," + nasty) + "\r\n" +
                          Checksummed("GPUID,</name>]]>,x") + "\r\n" +
                          Gga("120000", 48.1, 11.5) + "\r\n";
  const std::string want_name =
      "<script>alert(\"x\")</script> & 'Co' \xc3\xa9 - </name>]]>";
  for (const char* format : {"gpx", "kml"}) {
    const std::string path = Convert(log, format);
    const auto name = Shell(
        "xmllint --xpath \"string(//*[local-name()='name'])\" '" + path + "'");
    EXPECT_EQ(name.code, 0) << format << ": " << name.err;
    EXPECT_EQ(name.out, want_name + "\n") << format;
  }
  const std::string path = Convert(log, "geojson");
  const auto name = Shell(
      "python3 -c \"import json,sys; "
      "sys.stdout.write(json.load(open(sys.argv[1]))['name'])\" '" +
      path + "'");
  EXPECT_EQ(name.code, 0) << name.err;
  EXPECT_EQ(name.out, want_name);
}

// A GGA without its separation says so in every format, and --geoid fills
// it from EGM96, leaving sentences that carry one alone.
TEST(Heights, MissingSeparationIsMarked) {
  const std::string log = Gga("120000", 48.1485, 11.5681, 4, "", 472.5) +
                          "\r\n" + Gga("120001", 48.1485, 11.5681) + "\r\n";
  const std::string in = ScratchPath("sep.nmea");
  WriteFile(in, log);
  const auto jsonl = Shell("'" + kTool + "' nmea --format jsonl '" + in + "'");
  std::istringstream rows(jsonl.out);
  std::string first, second;
  std::getline(rows, first);
  std::getline(rows, second);
  EXPECT_NE(first.find("\"height\":472.5,\"separation\":\"missing\""),
            std::string::npos)
      << first;
  EXPECT_EQ(second.find("separation"), std::string::npos) << second;
  const auto csv = Shell("'" + kTool + "' nmea --format csv '" + in + "'");
  EXPECT_NE(csv.out.find("separation=missing"), std::string::npos) << csv.out;
  EXPECT_NE(
      ReadFile(Convert(log, "geojson")).find("\"separation\":\"missing\""),
      std::string::npos);
  for (const char* format : {"gpx", "kml"})
    EXPECT_NE(ReadFile(Convert(log, format)).find("geoid separation missing"),
              std::string::npos)
        << format;
}

// Undulations at the NGA's EGM96 test points (spherical harmonics to degree
// 360) and at a station; PROJ's cs2cs on the same grid gives the reference
// to the millimetre, the published values hold to a decimetre on the 15'
// grid.
TEST(Heights, GeoidFillsTheSeparation) {
  if (!Have("cs2cs", "proj-bin")) return;
  struct Case {
    double lat, lon;
    double published;  // NaN: not a published test point
  };
  const Case cases[] = {
      {38.6281550, -90.2208450, -31.628}, {-14.6212170, -54.9788860, -2.969},
      {46.8743190, 102.4487290, -43.575}, {-23.6174460, 133.8747120, 15.871},
      {38.6254730, -0.0005000, 50.066},   {-0.4667440, 0.0023000, 17.329},
      {48.1485, 11.5681, std::nan("")},
  };
  std::string log;
  for (const Case& c : cases)
    log += Gga("120000", c.lat, c.lon, 4, "", 0.0) + "\r\n";
  const std::string in = ScratchPath("geoid.nmea");
  WriteFile(in, log);
  const auto r =
      Shell("'" + kTool + "' nmea --format jsonl --geoid egm96 '" + in + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream rows(r.out);
  for (const Case& c : cases) {
    std::string row;
    ASSERT_TRUE(std::getline(rows, row));
    const std::string key = "\"height\":";
    const std::vector<const char*> at = Occurrences(row, key);
    ASSERT_EQ(at.size(), 1u) << row;
    const double height = std::strtod(at[0] + key.size(), nullptr);
    EXPECT_NE(row.find("\"separation\":\"egm96\""), std::string::npos) << row;
    // The geoid's height is what an ellipsoidal height of 0 is above it,
    // negated.
    char point[96];
    std::snprintf(point, sizeof point, "%.9f %.9f 0", c.lat, c.lon);
    const auto ref = Shell(std::string("echo '") + point +
                           "' | cs2cs -f %.6f EPSG:4979 EPSG:4326+5773");
    ASSERT_EQ(ref.code, 0) << ref.err;
    double a = 0, b = 0, z = 0;
    ASSERT_EQ(std::sscanf(ref.out.c_str(), "%lf %lf %lf", &a, &b, &z), 3)
        << ref.out;
    EXPECT_NEAR(height, -z, 1e-3) << "lat=" << c.lat << " lon=" << c.lon;
    if (!std::isnan(c.published)) {
      EXPECT_NEAR(height, c.published, 0.1)
          << "lat=" << c.lat << " lon=" << c.lon;
    }
  }
  // Sentences that carry their separation come out byte for byte the same.
  const std::string rover = kSource + "/examples/rover.nmea";
  for (const char* format : {"jsonl", "geojson", "gpx"}) {
    const auto plain =
        Shell("'" + kTool + "' nmea --format " + format + " '" + rover + "'");
    const auto with = Shell("'" + kTool + "' nmea --format " + format +
                            " --geoid egm96 '" + rover + "'");
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(with.code, 0) << with.err;
    EXPECT_EQ(with.out, plain.out) << format;
  }
  const auto unknown =
      Shell("'" + kTool + "' nmea --geoid egm2008 '" + rover + "'");
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("egm2008"), std::string::npos) << unknown.err;
}

// PROJ is needed by --geoid alone: with a PROJ library that cannot be
// loaded first on the search path, every other command gives what it gives
// with PROJ, and --geoid says which library it could not load.
TEST(Heights, OnlyTheGeoidNeedsProj) {
  const std::string dir = ScratchPath("noproj");
  ASSERT_EQ(Shell("mkdir -p '" + dir + "'").code, 0);
  WriteFile(dir + "/" GNSSREC_PROJ_SONAME, "not a shared library\n");
  const std::string broken = "LD_LIBRARY_PATH='" + dir + "' ";
  const std::string rover = "'" + kSource + "/examples/rover.nmea'";
  const std::string records = "'" + kSource + "/examples/records.bin'";
  for (const std::string& args :
       {std::string("--version"), "nmea --format jsonl " + rover,
        "nmea --format gpx " + rover, "dump --format jsonl " + records,
        "report -o - " + rover}) {
    const auto with = Shell("'" + kTool + "' " + args);
    const auto without = Shell(broken + "'" + kTool + "' " + args);
    EXPECT_EQ(with.code, 0) << args << ": " << with.err;
    EXPECT_EQ(without.code, 0) << args << ": " << without.err;
    EXPECT_FALSE(with.out.empty()) << args;
    EXPECT_EQ(without.out, with.out) << args;
  }
  const auto geoid =
      Shell(broken + "'" + kTool + "' nmea --geoid egm96 " + rover);
  EXPECT_EQ(geoid.code, 2);
  EXPECT_TRUE(geoid.out.empty()) << geoid.out;
  EXPECT_NE(geoid.err.find("cannot load PROJ's library " GNSSREC_PROJ_SONAME),
            std::string::npos)
      << geoid.err;
  EXPECT_NE(geoid.err.find(dir), std::string::npos) << geoid.err;
  Shell("rm -r '" + dir + "'");
}

}  // namespace
