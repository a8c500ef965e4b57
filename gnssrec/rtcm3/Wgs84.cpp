// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm3/Wgs84.h"

#include <cmath>

namespace gnssrec {

namespace {

constexpr double kA = 6378137.0;            // semi-major axis
constexpr double kF = 1.0 / 298.257223563;  // flattening
constexpr double kE2 = kF * (2.0 - kF);     // first eccentricity squared
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

}  // namespace

void EcefToWgs84(double x, double y, double z, double& lat_deg, double& lon_deg,
                 double& height_m) {
  const double p = std::hypot(x, y);
  const double lon = std::atan2(y, x);
  // Fixed-point iteration on the latitude, from the geocentric latitude
  // corrected for the flattening; near the surface every step gains about
  // three digits, so eight leave it at the last bits of a double.
  double lat = std::atan2(z, p * (1.0 - kE2));
  double n = kA;
  for (int i = 0; i < 8; ++i) {
    const double s = std::sin(lat);
    n = kA / std::sqrt(1.0 - kE2 * s * s);
    lat = std::atan2(z + kE2 * n * s, p);
  }
  const double s = std::sin(lat), c = std::cos(lat);
  n = kA / std::sqrt(1.0 - kE2 * s * s);
  // Stable at the poles, where p / cos(lat) is not.
  height_m = p * c + z * s - kA * kA / n;
  lat_deg = lat * kRadToDeg;
  lon_deg = lon * kRadToDeg;
}

void Wgs84ToEcef(double lat_deg, double lon_deg, double height_m, double& x,
                 double& y, double& z) {
  const double lat = lat_deg / kRadToDeg, lon = lon_deg / kRadToDeg;
  const double s = std::sin(lat), c = std::cos(lat);
  const double n = kA / std::sqrt(1.0 - kE2 * s * s);
  x = (n + height_m) * c * std::cos(lon);
  y = (n + height_m) * c * std::sin(lon);
  z = (n * (1.0 - kE2) + height_m) * s;
}

}  // namespace gnssrec
