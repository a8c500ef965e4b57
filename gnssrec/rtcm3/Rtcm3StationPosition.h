// SPDX-License-Identifier: BSD-2-Clause
// Rtcm3StationPosition: the antenna reference point of messages 1005 and
// 1006 (1006 adds the antenna height), in ECEF and as WGS 84 geodetic
// coordinates.
#ifndef GNSSREC_RTCM3_RTCM3STATIONPOSITION_H_
#define GNSSREC_RTCM3_RTCM3STATIONPOSITION_H_

#include <cstdint>

#include "gnssrec/platform/Export.h"
#include "gnssrec/rtcm3/Rtcm3Frame.h"
#include "gnssrec/rtcm3/Rtcm3Status.h"

namespace gnssrec {

struct GNSSREC_API Rtcm3StationPosition {
  int message_number = 0;  // 1005 or 1006
  int station_id = 0;      // [0, 4095]
  int itrf_year = 0;       // ITRF realization year field, [0, 63]
  bool gps = false, glonass = false, galileo = false;  // service indicators
  bool non_physical = false;  // a computed (virtual) reference station
  bool single_oscillator = false;
  int quarter_cycle = 0;  // [0, 3]
  // ECEF coordinates in units of 0.1 mm, as sent: 38-bit signed.
  int64_t x_raw = 0, y_raw = 0, z_raw = 0;
  // 1006 only: antenna height above the marker, in units of 0.1 mm.
  bool has_antenna_height = false;
  uint32_t antenna_height_raw = 0;  // [0, 65535]

  // The same in metres.
  double x() const;
  double y() const;
  double z() const;
  double antenna_height() const;

  // WGS 84 latitude and longitude in degrees and ellipsoidal height in
  // metres of the ECEF point (iterated to well below 0.1 mm for any point
  // near the Earth's surface). The centre of the Earth gives latitude 0 and
  // height -6378137: defined, if meaningless.
  void Geodetic(double& lat_deg, double& lon_deg, double& height_m) const;

  // Decodes message 1005 or 1006 from `frame`. On any status but kOk
  // `out` is left in an unspecified but valid state.
  static Rtcm3Status Decode(const Rtcm3Frame& frame, Rtcm3StationPosition& out);
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM3_RTCM3STATIONPOSITION_H_
