// SPDX-License-Identifier: BSD-2-Clause
// ADColRecord: the reading side of a raw data-collection message.
#ifndef GNSSREC_STATIONS_ADCOLRECORD_H_
#define GNSSREC_STATIONS_ADCOLRECORD_H_

#include "gnssrec/core/ARtcmInterface.h"
#include "gnssrec/core/NotifyData.h"
#include "gnssrec/platform/CString.h"

namespace gnssrec {

class ADColRecord : public NotifyData {
 public:
  virtual CString GetUserNameA() = 0;
  // The group name, or the user name when the group name is empty.
  virtual CString GetGroupName() = 0;
  virtual double GetReceiveTime() = 0;
  virtual double GetConnectTime() = 0;
  virtual CString GetPhoneNumber() = 0;
  virtual CString GetCreatorName() = 0;
  // The message bytes (Length() of them are meaningful), in the record.
  virtual unsigned char* Message() = 0;
  virtual int Length() = 0;
  virtual ARtcmInterface* GetSender() = 0;

 protected:
  ADColRecord() : RefCount("DColRecord") {}
  ADColRecord& operator=(const ADColRecord& other) {
    NotifyData::operator=(other);
    return *this;
  }
  ~ADColRecord() override = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATIONS_ADCOLRECORD_H_
