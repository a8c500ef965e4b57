// SPDX-License-Identifier: BSD-2-Clause
// WGS 84 coordinates of a point: earth-centred (ECEF) metres and geodetic
// latitude, longitude and ellipsoidal height, each way.
#ifndef GNSSREC_RTCM3_WGS84_H_
#define GNSSREC_RTCM3_WGS84_H_

#include "gnssrec/platform/Export.h"

namespace gnssrec {

// Latitude and longitude in degrees and ellipsoidal height in metres of the
// ECEF point (x, y, z) in metres: iterated to well below 0.1 mm for any
// point near the Earth's surface. The centre of the Earth gives latitude 0
// and height -6378137: defined, if meaningless.
GNSSREC_API void EcefToWgs84(double x, double y, double z, double& lat_deg,
                             double& lon_deg, double& height_m);

// The ECEF point of a latitude and longitude in degrees and an ellipsoidal
// height in metres (the closed formula).
GNSSREC_API void Wgs84ToEcef(double lat_deg, double lon_deg, double height_m,
                             double& x, double& y, double& z);

}  // namespace gnssrec

#endif  // GNSSREC_RTCM3_WGS84_H_
