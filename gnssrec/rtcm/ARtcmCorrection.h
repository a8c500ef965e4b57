// SPDX-License-Identifier: BSD-2-Clause
// ARtcmCorrection: the reading side of a set of RTCM corrections.
//
// Queries by satellite identifier; an identifier without stored data makes
// every query return 0 and leave its outputs untouched.
#ifndef GNSSREC_RTCM_ARTCMCORRECTION_H_
#define GNSSREC_RTCM_ARTCMCORRECTION_H_

#include "gnssrec/rtcm/ADataBlock.h"
#include "gnssrec/time/Gps_Time.h"

namespace gnssrec {

class ARtcmCorrection : public ADataBlock {
 public:
  // Two elements each into corr1 ... corr4 and corrInt; returns the flags.
  virtual int Correction(int svid, double* const corr1, double* const corr2,
                         double* const corr3, double* const corr4,
                         int* const corrInt) const = 0;
  // The ephemeris information; returns the current flags word.
  virtual int EphInfo(int svid, int& ephInt, double& value1, Gps_Time& time,
                      double& value2, double& value3) const = 0;
  // The flags of the satellite (0 when absent).
  virtual int CorrectionAvail(int svid) const = 0;
  virtual int ClockErrorGPSC1(double& a, double& b) const = 0;
  virtual int ClockErrorGPSP1(double& a, double& b) const = 0;
  // The set keeps no separate GLONASS values: these give the GPS ones.
  virtual int ClockErrorGLONASSC1(double& a, double& b) const = 0;
  virtual int ClockErrorGLONASSP1(double& a, double& b) const = 0;
  // The reference time of the set.
  virtual const Gps_Time& Time() const = 0;
  // The old values; returns the old flags word.
  virtual int OldCorrection(int svid, double* const old1, double* const old2,
                            double* const old3) const = 0;
  // The old ephemeris information; returns the current flags word (not the
  // old one).
  virtual int OldEphInfo(int svid, int& ephInt, double& value1, Gps_Time& time,
                         double& value2, double& value3) const = 0;
  // Entries of the identifier list, duplicates and removed ones included.
  virtual int NumSat() const = 0;
  // The identifier list as an array of NumSat() entries (null when empty);
  // valid until the set changes.
  virtual const int* Svid() const = 0;
  // The OR of bits 0-2 of the flags of every listed satellite with data.
  virtual int GetType() = 0;
  // Removes the satellite's data (1), or 0 when there was none. The
  // identifier list is left as it is.
  virtual int RemoveCorrection(int svid) = 0;

 protected:
  ARtcmCorrection() : RefCount("ARtcmCorrection") {}
  ARtcmCorrection& operator=(const ARtcmCorrection& other) {
    ADataBlock::operator=(other);
    return *this;
  }
  ~ARtcmCorrection() override = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM_ARTCMCORRECTION_H_
