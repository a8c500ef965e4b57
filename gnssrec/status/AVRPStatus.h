// SPDX-License-Identifier: BSD-2-Clause
// AVRPStatus: the reading side of a virtual reference point's status.
#ifndef GNSSREC_STATUS_AVRPSTATUS_H_
#define GNSSREC_STATUS_AVRPSTATUS_H_

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/platform/CString.h"
#include "gnssrec/platform/Export.h"
#include "gnssrec/time/Gps_Time.h"

namespace gnssrec {

class GNSSREC_API AVRPStatus : public NotifyData {
 public:
  static const char* const ClassName;  // "AVRPStatus"

  AVRPStatus& operator=(const AVRPStatus& other) {
    NotifyData::operator=(other);
    return *this;
  }

  virtual Gps_Time GetGpsTime() = 0;
  virtual int GetNumBaselines() = 0;
  virtual int GetNumStations() = 0;
  // The indexed getters write their outputs and return 1, or return -1 and
  // write nothing when `index` is not below the number of entries.
  virtual int GetBaseline(unsigned int index, int& station1, int& station2) = 0;
  virtual int GetStation(unsigned int index, int& stationId) = 0;
  // `sats` must hold numSats (at most 24) bytes.
  virtual int GetBaselineSats(unsigned int index, int& numSats, int& numSats2,
                              unsigned char* const sats) = 0;
  virtual int GetStationSats(unsigned int index, int& numSats1,
                             int& numSats2) = 0;
  virtual CString GetSetName() = 0;

 protected:
  AVRPStatus() : RefCount(ClassName) {}
  ~AVRPStatus() override = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATUS_AVRPSTATUS_H_
