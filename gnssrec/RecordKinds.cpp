// SPDX-License-Identifier: BSD-2-Clause
// The table of serializable record classes: adding a class is one entry.
#include "gnssrec/core/RecordRegistry.h"
#include "gnssrec/core/internal/KindOf.h"
#include "gnssrec/nmea/CNmeaRecord.h"
#include "gnssrec/stations/NetStationList.h"
#include "gnssrec/status/CRtcmOnlineStatus.h"
#include "gnssrec/status/CVRPStatus.h"

namespace gnssrec {

const std::vector<RecordKind>& RecordKinds() {
  static const std::vector<RecordKind> kinds = {
      internal::KindOf<CNmeaRecord>(),
      internal::KindOf<NetStationList>(),
      internal::KindOf<CRtcmOnlineStatus>(),
      internal::KindOf<CVRPStatus>(),
  };
  return kinds;
}

}  // namespace gnssrec
