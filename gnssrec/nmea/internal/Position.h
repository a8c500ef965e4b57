// SPDX-License-Identifier: BSD-2-Clause
// Positions that sentences carry as signed decimal degrees.
#ifndef GNSSREC_NMEA_INTERNAL_POSITION_H_
#define GNSSREC_NMEA_INTERNAL_POSITION_H_

#include <string_view>

namespace gnssrec::internal {

// Latitude and longitude in radians from the signed decimal degrees of
// the fields `lat_field` and `lon_field`, and the height (as written, 0.0
// when absent) from the field `h`. Each output is written as it is known:
// false after the latitude when the longitude is absent, false with nothing
// written when the latitude is absent.
bool DecimalDegreesPosition(std::string_view lat_field,
                            std::string_view lon_field, std::string_view h,
                            double& lat, double& lon, double& height);

}  // namespace gnssrec::internal

#endif  // GNSSREC_NMEA_INTERNAL_POSITION_H_
