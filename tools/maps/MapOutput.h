// SPDX-License-Identifier: BSD-2-Clause
// The map formats of `gnssrec nmea --format`: GeoJSON, GPX 1.1 and KML, each
// written as the sentences come.
#ifndef GNSSREC_TOOLS_MAPS_MAPOUTPUT_H_
#define GNSSREC_TOOLS_MAPS_MAPOUTPUT_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "maps/Fix.h"

namespace gnssrec::tool {

// The map format called `name` ("geojson", "gpx", "kml"), nullopt for any
// other name.
enum class MapFormat { kGeoJson, kGpx, kKml };
std::optional<MapFormat> ParseMapFormat(const std::string& name);

// Text of the input as XML character data or attribute value: the five
// special characters escaped, 8-bit bytes as their Latin-1 characters and
// control characters other than tab, LF and CR, which XML 1.0 cannot hold,
// as U+FFFD.
std::string XmlText(std::string_view latin1);

// A decimal without an exponent (XML Schema's xsd:decimal): `digits`
// decimals, trailing zeros dropped; "0" for anything not finite.
std::string Decimal(double value, int digits);

// Writes one map document of the fixes among the sentences. Every fix with a
// position is a point; the track is cut where BreaksTrack says so and where a
// sentence said there was no fix. Memory: the points of the current run of
// the track (GeoJSON and KML write a run's line when it ends).
class MapOutput {
 public:
  MapOutput(MapFormat format, std::ostream& out,
            std::optional<GgaReference> reference, GeoidModel* geoid);
  ~MapOutput();

  // Takes the next sentence, `line` its 1-based number in the run.
  void Line(CNmeaRecord& record, size_t line);
  // Ends the document; a document without a single fix is still complete.
  void Finish();

  class Writer;

 private:
  void Start();
  void Cut();

  std::unique_ptr<Writer> writer_;
  FixDecoder decoder_;
  std::optional<Fix> last_;
  bool started_ = false;
  std::string user_, project_;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_MAPS_MAPOUTPUT_H_
