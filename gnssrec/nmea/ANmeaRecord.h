// SPDX-License-Identifier: BSD-2-Clause
// ANmeaRecord: the reading side of an NMEA sentence record.
//
// A holder of the interface classifies the sentence and reads its metadata
// and contents; setting anything, the station request and the project
// identity need the concrete CNmeaRecord. The getters read fixed field
// numbers of whatever sentence the record holds: classify first.
#ifndef GNSSREC_NMEA_ANMEARECORD_H_
#define GNSSREC_NMEA_ANMEARECORD_H_

#include "gnssrec/core/ARtcmInterface.h"
#include "gnssrec/core/NotifyData.h"
#include "gnssrec/nmea/ANmeaType.h"
#include "gnssrec/platform/CString.h"

namespace gnssrec {

class ANmeaRecord : public NotifyData, public ANmeaType {
 public:
  // The sentence kind, recomputed on every call.
  virtual Types GetType() = 0;
  // True exactly when GetType() equals `type`.
  virtual bool IsValid(Types type) = 0;
  virtual CString GetUserNameA() = 0;
  // The group name, or the user name when the group name is empty.
  virtual CString GetGroupName() = 0;
  virtual double GetReceiveTime() = 0;
  virtual double GetConnectTime() = 0;
  virtual CString GetPhoneNumber() = 0;
  virtual CString GetCreatorName() = 0;
  virtual ARtcmInterface* GetSender() = 0;
  virtual bool GGA_GetPos(double& lat, double& lon, double& height) = 0;
  virtual bool GGA_GetTime(double reference, double& time) = 0;
  virtual bool GGA_GetHdop(double& hdop) = 0;
  virtual bool GGA_GetQuality(int& quality) = 0;
  virtual bool GGA_GetNumSats(int& count) = 0;
  virtual bool GGK_GetPos(double& lat, double& lon, double& height) = 0;
  virtual bool GGK_GetTime(double& time) = 0;
  virtual bool GGK_GetPdop(double& pdop) = 0;
  virtual bool GGK_GetQuality(int& quality) = 0;
  virtual bool GGK_GetNumSats(int& count) = 0;
  virtual bool ADV110_GetPos(double& lat, double& lon, double& height) = 0;
  virtual bool CMD_REF_MOV_GetPos(double& lat, double& lon, double& height) = 0;
  virtual bool CMD_REF_MOV_GetStationID(int& id) = 0;
  virtual bool CMD_REF_DIST_GetDistance(double& distance) = 0;
  virtual bool CMD_DATA_IsOn(bool& on) = 0;
  virtual bool USER_GetUserId(CString& id) = 0;
  virtual bool CMD_DATA_Get(CmdType& mode) = 0;
  // The sentence characters, followed by a NUL byte; valid until the text
  // changes.
  virtual const char* GetBuffer() = 0;
  virtual int GetBufferLen() = 0;

 protected:
  ANmeaRecord() : RefCount("ANmeaRecord") {}
  ANmeaRecord& operator=(const ANmeaRecord& other) {
    NotifyData::operator=(other);
    return *this;
  }
  ~ANmeaRecord() override = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_NMEA_ANMEARECORD_H_
