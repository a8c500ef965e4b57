// SPDX-License-Identifier: BSD-2-Clause
// CRtcmOnlineStatus: the online status of one rover user.
//
// Archive (tag 2012, version 1): int bmpIndex, bool online, double dial-in
// and double hang-up time (continuous seconds since the epoch; the stored
// hang-up time also while online), int rover solution, double percent fixed,
// int L1 + user name, int L2 + phone number, bool valid, int VRS precision,
// int L3 + connection, bool virtual reference station, three doubles of the
// reference position, three of the rover position: 109 + L1 + L2 + L3 bytes.
// The number of rover satellites is not stored. BinarySize gives four bytes
// more than is written; hosts size their buffers with it.
//
// Loading reads the times back with mTime::Set(double). When the archive
// ends early every value that cannot be read keeps its present value (a
// text is emptied first and keeps the bytes that are there: a length beyond
// the archive's end reads to the end and stops); 1 is still returned, 0
// only for a foreign or newer header. Version 0 loads nothing.
#ifndef GNSSREC_STATUS_CRTCMONLINESTATUS_H_
#define GNSSREC_STATUS_CRTCMONLINESTATUS_H_

#include "gnssrec/platform/Export.h"
#include "gnssrec/status/ARtcmOnlineStatus.h"

namespace gnssrec {

class GNSSREC_API CRtcmOnlineStatus : public ARtcmOnlineStatus {
 public:
  static constexpr const char* kClassName = "CRtcmOnlineStatus";
  static constexpr unsigned long kTag = 2012;
  static constexpr unsigned short kVersion = 1;

  // Bitmap index -1, offline, dial-in and hang-up times the local time now
  // (from the installed clock), solution 0, satellites -1, percent fixed
  // -1.0, empty texts, flags false, precision 0, positions 0.0.
  CRtcmOnlineStatus();
  ~CRtcmOnlineStatus() override;
  // Copies `src` through its getters into this record's setters; so a copy of
  // an online record holds the zero hang-up time. Reports nothing.
  CRtcmOnlineStatus& operator=(const CRtcmOnlineStatus& src);

  NotifyData* Clone() override;
  int Delete() override;  // returns 1
  int Serialize(SOArchive& archive) override;
  long BinarySize() override;  // 113 + the lengths of the three texts
  // Loads like Serialize on a loading archive (same result, cursor and
  // record) and also tells whether the bytes held every value of the loaded
  // version's layout: false when they ran out first, when the header was
  // refused or when the archive is not loading (0, nothing moved).
  int Load(SOArchive& archive, bool& complete);

  int GetBmpIndex() const override;
  bool IsOnline() const override;
  mTime GetDialInTime() const override;
  mTime GetHangUpTime() const override;
  ERoverSolution GetRoverSolution() const override;
  int GetNumRoverSats() const override;
  double GetPercentFixed() const override;
  CString GetUserNameA() const override;
  CString GetPhoneNumber() const override;
  int SetBmpIndex(int index) override;
  int SetIsOnline(bool online) override;
  int SetDialInTime(mTime time) override;
  int SetHangUpTime(mTime time) override;
  int SetRoverSolution(ERoverSolution solution) override;
  int SetNumRoverSats(int count) override;
  int SetPercentFixed(double percent) override;
  int SetUserName(CString name) override;
  int SetPhoneNumber(CString number) override;
  bool IsValid() const override;
  bool IsVirtualRefStation() const override;
  bool RoverPosition(double* const position) const override;
  bool ReferencePosition(double* const position) const override;
  ENetSolution VrsPrecision() const override;
  CString Connection() const override;
  bool SetValid(bool valid) override;
  int SetIsVirtualRefStation(bool vrs) override;
  bool SetReferencePosition(double* const position) override;
  bool SetRoverPosition(double* const position) override;
  bool SetVrsPrecision(ENetSolution precision) override;
  bool SetConnection(CString connection) override;

  // The two times in their archive form: continuous seconds since the epoch
  // of the stored values (the hang-up time also while online), and setting
  // them from such seconds as loading does (mTime::Set(double), no
  // normalisation). Tools that move records through other formats use these
  // to reproduce archives byte for byte.
  double GetDialInSeconds() const { return dialInTime.get_roguetime(); }
  double GetHangUpSeconds() const { return hangUpTime.get_roguetime(); }
  void SetDialInSeconds(double seconds) { dialInTime.Set(seconds); }
  void SetHangUpSeconds(double seconds) { hangUpTime.Set(seconds); }

 private:
  CRtcmOnlineStatus(const CRtcmOnlineStatus&);
  // Serialize (kLoadOnly false) or Load (true) over the record protocol.
  template <bool kLoadOnly>
  int Transfer(SOArchive& archive, bool* complete);

  int32_t bmpIndex = -1;
  bool online = false;
  mTime dialInTime;
  mTime hangUpTime;
  ERoverSolution roverSolution = RoverSolutionNone;
  int32_t numRoverSats = -1;
  double percentFixed = -1.0;
  CString userName;
  CString phoneNumber;
  bool valid = false;
  CString connection;
  ENetSolution vrsPrecision = NetSolutionNone;
  bool virtualRefStation = false;
  double referencePosition[3] = {0.0, 0.0, 0.0};
  double roverPosition[3] = {0.0, 0.0, 0.0};
};

}  // namespace gnssrec

#endif  // GNSSREC_STATUS_CRTCMONLINESTATUS_H_
