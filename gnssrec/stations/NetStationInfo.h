// SPDX-License-Identifier: BSD-2-Clause
// NetStationInfo: one reference station of the network's station list.
#ifndef GNSSREC_STATIONS_NETSTATIONINFO_H_
#define GNSSREC_STATIONS_NETSTATIONINFO_H_

#include <cstdint>
#include <utility>

#include "gnssrec/platform/CString.h"
#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API NetStationInfo {
 public:
  // Every argument has a default, so the entry can be made with none.
  // The identifiers are 32-bit values (their width in the archive); a
  // larger long keeps its low 32 bits.
  NetStationInfo(long station_id = -1, CString station_name = CString(),
                 double x = 0, double y = 0, double z = 0, long antenna_id = -1,
                 bool in_use = true)
      : id(static_cast<int32_t>(station_id)),
        name(std::move(station_name)),
        posX(x),
        posY(y),
        posZ(z),
        antId(static_cast<int32_t>(antenna_id)),
        used(in_use) {}

  int32_t id;    // station identifier
  CString name;  // station name
  double posX;
  double posY;
  double posZ;
  int32_t antId;  // antenna identifier
  bool used;      // whether the station is in use
};

}  // namespace gnssrec

#endif  // GNSSREC_STATIONS_NETSTATIONINFO_H_
