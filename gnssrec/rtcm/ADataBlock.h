// SPDX-License-Identifier: BSD-2-Clause
// ADataBlock: a record holding a block of data of one reference station,
// with a status, the station's identifier and a time.
#ifndef GNSSREC_RTCM_ADATABLOCK_H_
#define GNSSREC_RTCM_ADATABLOCK_H_

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API ADataBlock : public NotifyData {
 public:
  static const char* const ClassName;  // "ADataBlock"

  ADataBlock() : RefCount(ClassName) {}
  ADataBlock& operator=(const ADataBlock& other) {
    NotifyData::operator=(other);
    return *this;
  }

  // Destroys the record, like Delete, without a result.
  virtual void Release() = 0;
  // Stores the status; returns the value stored.
  virtual int SetStatus(int status) = 0;
  virtual int GetStatus() = 0;
  virtual int GetStationID() = 0;
  // Stores the station identifier; returns the value stored.
  virtual int SetStationID(int id) = 0;
  // Seconds within the GPS week of the block's time.
  virtual double Sec() = 0;
  // The block's time as seconds since the start of GPS week 0.
  virtual double RSec() = 0;

 protected:
  ~ADataBlock() override = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM_ADATABLOCK_H_
