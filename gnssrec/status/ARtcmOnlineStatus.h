// SPDX-License-Identifier: BSD-2-Clause
// ARtcmOnlineStatus: a rover user's connection to the correction service.
#ifndef GNSSREC_STATUS_ARTCMONLINESTATUS_H_
#define GNSSREC_STATUS_ARTCMONLINESTATUS_H_

#include <cstdint>

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/platform/CString.h"
#include "gnssrec/platform/Export.h"
#include "gnssrec/time/mTime.h"

namespace gnssrec {

class GNSSREC_API ARtcmOnlineStatus : public NotifyData {
 public:
  static const char* const ClassName;  // "ARtcmOnlineStatus"

  // The state of the rover's solution and the precision of the network
  // solution: numbers the host chooses; the record stores, compares, copies
  // and archives them (32 bits) and gives none a meaning. 0 is valid and the
  // initial value.
  enum ERoverSolution : int32_t { RoverSolutionNone = 0 };
  enum ENetSolution : int32_t { NetSolutionNone = 0 };

  ARtcmOnlineStatus& operator=(const ARtcmOnlineStatus& other) {
    NotifyData::operator=(other);
    return *this;
  }

  virtual int GetBmpIndex() const = 0;
  virtual bool IsOnline() const = 0;
  virtual mTime GetDialInTime() const = 0;
  // The zero time (week 0, seconds 0.0) while online, else the hang-up time.
  virtual mTime GetHangUpTime() const = 0;
  virtual ERoverSolution GetRoverSolution() const = 0;
  virtual int GetNumRoverSats() const = 0;
  virtual double GetPercentFixed() const = 0;
  virtual CString GetUserNameA() const = 0;
  virtual CString GetPhoneNumber() const = 0;
  // The change-reporting setters: 1 when the new value differs from the
  // stored one (which it then replaces), 0 when equal (nothing stored).
  virtual int SetBmpIndex(int index) = 0;
  virtual int SetIsOnline(bool online) = 0;
  virtual int SetDialInTime(mTime time) = 0;  // equal instants count as equal
  virtual int SetHangUpTime(mTime time) = 0;
  virtual int SetRoverSolution(ERoverSolution solution) = 0;
  virtual int SetNumRoverSats(int count) = 0;
  virtual int SetPercentFixed(double percent) = 0;  // exact comparison
  virtual int SetUserName(CString name) = 0;        // strcmp: up to a NUL byte
  virtual int SetPhoneNumber(CString number) = 0;
  virtual bool IsValid() const = 0;
  virtual bool IsVirtualRefStation() const = 0;
  // Write the three values to the caller's array; true.
  virtual bool RoverPosition(double* const position) const = 0;
  virtual bool ReferencePosition(double* const position) const = 0;
  virtual ENetSolution VrsPrecision() const = 0;
  virtual CString Connection() const = 0;
  // These store unconditionally and report success.
  virtual bool SetValid(bool valid) = 0;
  virtual int SetIsVirtualRefStation(bool vrs) = 0;
  virtual bool SetReferencePosition(double* const position) = 0;
  virtual bool SetRoverPosition(double* const position) = 0;
  virtual bool SetVrsPrecision(ENetSolution precision) = 0;
  virtual bool SetConnection(CString connection) = 0;

 protected:
  ARtcmOnlineStatus() : RefCount(ClassName) {}
  ~ARtcmOnlineStatus() override = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATUS_ARTCMONLINESTATUS_H_
