// SPDX-License-Identifier: BSD-2-Clause
// RtcmCorrection: one set of RTCM corrections of a reference station.
//
// For each satellite the set holds a Data record: the current correction
// values, those of the previous issue and ephemeris information for both.
// It stores exactly what AddCorrection is given and gives it back unchanged;
// the only value it derives is the type mask of GetType. It does not travel
// through the archive: Serialize returns 0 and touches nothing, BinarySize
// is 0; copies are made with Clone or assignment.
//
// The producer of a set gives it its reference time and clock-error values
// through SetTime, SetClockErrorGPSC1 and SetClockErrorGPSP1, members of
// this class only: a holder of the interface reads them.
#ifndef GNSSREC_RTCM_RTCMCORRECTION_H_
#define GNSSREC_RTCM_RTCMCORRECTION_H_

#include <cstddef>
#include <map>
#include <type_traits>

#include "gnssrec/platform/Export.h"
#include "gnssrec/rtcm/ARtcmCorrection.h"
#include "gnssrec/rtcm/CBag.h"
#include "gnssrec/time/Gps_Time.h"

namespace gnssrec {

class GNSSREC_API RtcmCorrection : public ARtcmCorrection {
 public:
  // The stored values of one satellite, in the layout hosts read through
  // GetCorrectionData. The comments give the AddCorrection argument (the
  // identifier is argument 1) that fills each field.
  struct Data {
    double corr1[2] = {0, 0};     // argument 2
    double corr3[2] = {0, 0};     // argument 4
    double corr2[2] = {0, 0};     // argument 3
    double corr4[2] = {0, 0};     // argument 5
    int corrInt[2] = {0, 0};      // argument 6
    int corrFlags = 0;            // argument 7; bits 0-2 feed GetType
    int ephInt = 0;               // argument 8
    Gps_Time ephTime;             // argument 10
    double ephValue2 = 0;         // argument 11
    double ephValue3 = 0;         // argument 12
    double ephValue1 = 0;         // argument 9
    double oldCorr1[2] = {0, 0};  // argument 13
    double oldCorr2[2] = {0, 0};  // argument 14
    double oldCorr3[2] = {0, 0};  // argument 15
    int oldCorrFlags = 0;         // argument 16
    int oldEphInt = 0;            // argument 17
    Gps_Time oldEphTime;          // argument 19
    double oldEphValue2 = 0;      // argument 20
    double oldEphValue3 = 0;      // argument 21
    double oldEphValue1 = 0;      // argument 18
  };

  static constexpr const char* kClassName = "RtcmCorrection";

  // An empty set: no satellites, reference time week 0 seconds 0.0, every
  // clock value, result, status and station identifier 0.
  RtcmCorrection();
  ~RtcmCorrection() override;
  // This set becomes a copy of `other` (identifier list, satellites, time,
  // clock values, status, station); reports nothing.
  RtcmCorrection& operator=(const RtcmCorrection& other);

  NotifyData* Clone() override;
  int Delete() override;                       // returns 1
  int Serialize(SOArchive& archive) override;  // 0; touches nothing
  long BinarySize() override;                  // 0

  void Release() override;
  int SetStatus(int status) override;
  int GetStatus() override;
  int GetStationID() override;
  int SetStationID(int id) override;
  double Sec() override;
  double RSec() override;

  int Correction(int svid, double* const corr1, double* const corr2,
                 double* const corr3, double* const corr4,
                 int* const corrInt) const override;
  int EphInfo(int svid, int& ephInt, double& value1, Gps_Time& time,
              double& value2, double& value3) const override;
  int CorrectionAvail(int svid) const override;
  int ClockErrorGPSC1(double& a, double& b) const override;
  int ClockErrorGPSP1(double& a, double& b) const override;
  int ClockErrorGLONASSC1(double& a, double& b) const override;
  int ClockErrorGLONASSP1(double& a, double& b) const override;
  const Gps_Time& Time() const override;
  int OldCorrection(int svid, double* const old1, double* const old2,
                    double* const old3) const override;
  int OldEphInfo(int svid, int& ephInt, double& value1, Gps_Time& time,
                 double& value2, double& value3) const override;
  int NumSat() const override;
  const int* Svid() const override;
  int GetType() override;
  int RemoveCorrection(int svid) override;

  // Stores the satellite's values (both groups, replacing any earlier ones)
  // and appends the identifier to the list; returns 1. Each pointer points to
  // two values, which are only read.
  int AddCorrection(int svid, const double* const corr1,
                    const double* const corr2, const double* const corr3,
                    double* const corr4, int* const corrInt, int corrFlags,
                    int ephInt, double ephValue1, Gps_Time ephTime,
                    double ephValue2, double ephValue3,
                    const double* const oldCorr1, const double* const oldCorr2,
                    double* const oldCorr3, int oldCorrFlags, int oldEphInt,
                    double oldEphValue1, Gps_Time oldEphTime,
                    double oldEphValue2, double oldEphValue3);
  // The stored data of the satellite, or null. Valid while that satellite's
  // data stays stored (other satellites may come and go).
  Data* GetCorrectionData(int svid);
  // Empties the set as after construction.
  void clear();

  // The producer's setters of the reference time and the clock errors.
  void SetTime(const Gps_Time& time);
  void SetClockErrorGPSC1(double a, double b, int result);
  void SetClockErrorGPSP1(double a, double b, int result);

 private:
  RtcmCorrection(const RtcmCorrection&);  // copies are made with Clone
  const Data* Find(int svid) const;

  CBag<int> svidList;
  Gps_Time refTime;
  std::map<int, Data> satData;
  double clockC1[2] = {0, 0};
  double clockP1[2] = {0, 0};
  int clockC1Result = 0;
  int clockP1Result = 0;
  int status = 0;
  int stationId = 0;
};

// The layout a host reads through GetCorrectionData.
static_assert(std::is_standard_layout<RtcmCorrection::Data>::value,
              "read through a pointer");
static_assert(std::is_trivially_copyable<RtcmCorrection::Data>::value,
              "plain values");
static_assert(offsetof(RtcmCorrection::Data, corr1) == 0);
static_assert(offsetof(RtcmCorrection::Data, corr3) == 16);
static_assert(offsetof(RtcmCorrection::Data, corr2) == 32);
static_assert(offsetof(RtcmCorrection::Data, corr4) == 48);
static_assert(offsetof(RtcmCorrection::Data, corrInt) == 64);
static_assert(offsetof(RtcmCorrection::Data, corrFlags) == 72);
static_assert(offsetof(RtcmCorrection::Data, ephInt) == 76);
static_assert(offsetof(RtcmCorrection::Data, ephTime) == 80);
static_assert(offsetof(RtcmCorrection::Data, ephValue2) == 96);
static_assert(offsetof(RtcmCorrection::Data, ephValue3) == 104);
static_assert(offsetof(RtcmCorrection::Data, ephValue1) == 112);
static_assert(offsetof(RtcmCorrection::Data, oldCorr1) == 120);
static_assert(offsetof(RtcmCorrection::Data, oldCorr2) == 136);
static_assert(offsetof(RtcmCorrection::Data, oldCorr3) == 152);
static_assert(offsetof(RtcmCorrection::Data, oldCorrFlags) == 168);
static_assert(offsetof(RtcmCorrection::Data, oldEphInt) == 172);
static_assert(offsetof(RtcmCorrection::Data, oldEphTime) == 176);
static_assert(offsetof(RtcmCorrection::Data, oldEphValue2) == 192);
static_assert(offsetof(RtcmCorrection::Data, oldEphValue3) == 200);
static_assert(offsetof(RtcmCorrection::Data, oldEphValue1) == 208);
static_assert(sizeof(RtcmCorrection::Data) == 216);

}  // namespace gnssrec

#endif  // GNSSREC_RTCM_RTCMCORRECTION_H_
