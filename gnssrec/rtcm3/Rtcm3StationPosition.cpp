// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm3/Rtcm3StationPosition.h"

#include <cmath>

#include "gnssrec/rtcm3/Wgs84.h"
#include "gnssrec/rtcm3/internal/BitReader.h"

namespace gnssrec {

namespace {

// Exact integers below 2^37 divided by 10^4 give the nearest doubles to
// the decimal values sent (a product with 1e-4 would not always).
constexpr double kTenthsPerMetre = 1e4;

}  // namespace

// Decodes the station's antenna position and keeps it as the integers sent; metres and geodetic
// coordinates are computed from them at each call and never stored. A raw 12345678 thus reads as
// 1234.5678 m.
double Rtcm3StationPosition::x() const {
  return static_cast<double>(x_raw) / kTenthsPerMetre;
}
double Rtcm3StationPosition::y() const {
  return static_cast<double>(y_raw) / kTenthsPerMetre;
}
double Rtcm3StationPosition::z() const {
  return static_cast<double>(z_raw) / kTenthsPerMetre;
}
// Gives 0 after a decoded 1005, the same as a 1006 that sends height 0; has_antenna_height
// separates the two.
double Rtcm3StationPosition::antenna_height() const {
  return static_cast<double>(antenna_height_raw) / kTenthsPerMetre;
}

// Runs the whole latitude iteration at each call, so keep the result when it is needed repeatedly.
void Rtcm3StationPosition::Geodetic(double& lat_deg, double& lon_deg,
                                    double& height_m) const {
  EcefToWgs84(x(), y(), z(), lat_deg, lon_deg, height_m);
}

Rtcm3Status Rtcm3StationPosition::Decode(const Rtcm3Frame& frame,
                                         Rtcm3StationPosition& out) {
  const int number = frame.MessageNumber();
  if (number != 1005 && number != 1006) return Rtcm3Status::kWrongType;
  rtcm3_internal::BitReader r(frame.payload(), frame.payload_size());
  unsigned gps = 0, glo = 0, gal = 0, nonphys = 0, osc = 0;
  // The three coordinates are not adjacent: two single bits lie between x and y, and the
  // quarter-cycle field between y and z. The reads must keep this order; together they take 152
  // bits, or 19 bytes.
  const bool ok = r.Skip(12) && r.Field(12, out.station_id) &&
                  r.Field(6, out.itrf_year) && r.Field(1, gps) &&
                  r.Field(1, glo) && r.Field(1, gal) && r.Field(1, nonphys) &&
                  r.Signed(38, out.x_raw) && r.Field(1, osc) && r.Skip(1) &&
                  r.Signed(38, out.y_raw) && r.Field(2, out.quarter_cycle) &&
                  r.Signed(38, out.z_raw);
  if (!ok) return Rtcm3Status::kTooShort;
  out.message_number = number;
  out.gps = gps != 0;
  out.glonass = glo != 0;
  out.galileo = gal != 0;
  out.non_physical = nonphys != 0;
  out.single_oscillator = osc != 0;
  out.has_antenna_height = number == 1006;
  out.antenna_height_raw = 0;
  // The height follows z directly, so a 1006 needs 21 bytes; a shorter one fails here with its
  // coordinates already stored.
  if (number == 1006 && !r.Field(16, out.antenna_height_raw)) {
    return Rtcm3Status::kTooShort;
  }
  return Rtcm3Status::kOk;
}

}  // namespace gnssrec
