// Positions that sentences carry as signed decimal degrees.
#ifndef GNSSREC_NMEA_INTERNAL_POSITION_H_
#define GNSSREC_NMEA_INTERNAL_POSITION_H_

#include "gnssrec/nmea/internal/Fields.h"

namespace gnssrec::internal {

// Latitude and longitude in radians from the signed decimal degrees of
// fields `first` and `first + 1`, and the height (as written, 0.0 when
// absent) from field `first + 2`. Each output is written as it is known:
// false after the latitude when the longitude is absent, false with nothing
// written when the latitude is absent.
bool DecimalDegreesPosition(const FieldSplit& fields, int first, double& lat,
                            double& lon, double& height);

}  // namespace gnssrec::internal

#endif  // GNSSREC_NMEA_INTERNAL_POSITION_H_
