// SPDX-License-Identifier: BSD-2-Clause
// NDColRecord: one raw data-collection message as it was received, with the
// user and group it came from, the receive and connect times, a phone
// number, the creator's name and the sender's interface.
//
// The record reports itself as "DColBlock". It is not serializable:
// Serialize and BinarySize return -1 and touch nothing.
#ifndef GNSSREC_STATIONS_NDCOLRECORD_H_
#define GNSSREC_STATIONS_NDCOLRECORD_H_

#include "gnssrec/core/RoverMetadata.h"
#include "gnssrec/platform/Export.h"
#include "gnssrec/stations/ADColRecord.h"

namespace gnssrec {

class GNSSREC_API NDColRecord : public ADColRecord {
 public:
  static constexpr const char* kClassName = "DColBlock";
  static constexpr int kCapacity = 256;  // bytes of the message buffer

  // Copies `length` bytes of `message`. A length outside 0 ... 256 is cut to
  // that range: a longer message keeps its first 256 bytes, a negative
  // length (or a null message) gives an empty one. Texts empty, times 0.0,
  // no sender.
  NDColRecord(int length, unsigned char* message);
  // Copies `other` (which must point to a record): its length, its first
  // length message bytes, texts, times and sender.
  explicit NDColRecord(NDColRecord* other);
  ~NDColRecord() override;
  // Copies everything, the whole buffer included; reports nothing.
  NDColRecord& operator=(const NDColRecord& other);

  NotifyData* Clone() override;                // a copy sharing the same sender
  int Delete() override;                       // returns 1
  int Serialize(SOArchive& archive) override;  // -1
  long BinarySize() override;                  // -1

  CString GetUserNameA() override;
  CString GetGroupName() override;
  double GetReceiveTime() override;
  double GetConnectTime() override;
  CString GetPhoneNumber() override;
  CString GetCreatorName() override;
  unsigned char* Message() override;
  int Length() override;
  ARtcmInterface* GetSender() override;

  virtual void SetUserName(CString name);
  virtual void SetGroupName(CString name);
  virtual void SetReceiveTime(double time);
  virtual void SetConnectTime(double time);
  virtual void SetPhoneNumber(CString number);
  virtual void SetCreatorName(CString name);

  // Destroys the record as Delete does.
  void Release();
  void SetSender(ARtcmInterface* sender);

 private:
  NDColRecord(const NDColRecord&);

  int length = 0;
  unsigned char message[kCapacity] = {};
  internal::RoverMetadata meta_;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATIONS_NDCOLRECORD_H_
