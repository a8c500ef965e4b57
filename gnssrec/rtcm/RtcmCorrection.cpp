// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm/RtcmCorrection.h"

#include "gnssrec/core/internal/AssignedCopy.h"
#include "gnssrec/core/internal/ClassName.h"

namespace gnssrec {
namespace {

// Keeps one correction set in two containers that are updated separately: a map with one record
// per satellite, and a list of identifiers in the order they were added. AddCorrection writes to
// both, RemoveCorrection only to the map, so the list can hold repeats and identifiers without a
// record. The const queries look the satellite up through Find and copy values out, while GetType
// walks the list and takes each entry's flags from the map. Time, clock errors, status and station
// apply to the whole set.
void CopyTwo(const double* from, double* to) {
  to[0] = from[0];
  to[1] = from[1];
}

void CopyTwo(const int* from, int* to) {
  to[0] = from[0];
  to[1] = from[1];
}

}  // namespace

RtcmCorrection::RtcmCorrection()
    : RefCount(internal::ClassNameOf<RtcmCorrection>()) {
  clear();
}

RtcmCorrection::~RtcmCorrection() = default;

// Members are copied one by one, so a new member must be added here too, or the target keeps its
// old value after an assignment.
RtcmCorrection& RtcmCorrection::operator=(const RtcmCorrection& other) {
  RefCount::operator=(other);
  ARtcmCorrection::operator=(other);
  svidList = other.svidList;
  refTime = other.refTime;
  if (this != &other) satData = other.satData;
  CopyTwo(other.clockC1, clockC1);
  CopyTwo(other.clockP1, clockP1);
  clockC1Result = other.clockC1Result;
  clockP1Result = other.clockP1Result;
  status = other.status;
  stationId = other.stationId;
  return *this;
}

NotifyData* RtcmCorrection::Clone() { return internal::AssignedCopy(*this); }

// The object must have been created with new, and no member may be touched after the delete; the
// result is a constant for that reason.
int RtcmCorrection::Delete() {
  delete this;
  return 1;
}

void RtcmCorrection::Release() { delete this; }

int RtcmCorrection::Serialize(SOArchive& /*archive*/) { return 0; }

long RtcmCorrection::BinarySize() { return 0; }

// Pointers obtained earlier from GetCorrectionData or Svid dangle after this call.
void RtcmCorrection::clear() {
  svidList.RemoveAll();
  satData.clear();
  refTime = Gps_Time(0, 0.0);
  clockC1[0] = clockC1[1] = 0.0;
  clockP1[0] = clockP1[1] = 0.0;
  clockC1Result = 0;
  clockP1Result = 0;
  status = 0;
  stationId = 0;
}

int RtcmCorrection::SetStatus(int s) {
  status = s;
  return s;
}
int RtcmCorrection::GetStatus() { return status; }
int RtcmCorrection::GetStationID() { return stationId; }
int RtcmCorrection::SetStationID(int id) {
  stationId = id;
  return id;
}
double RtcmCorrection::Sec() { return refTime.seconds(); }
double RtcmCorrection::RSec() { return refTime.secondsSinceGPS(); }

void RtcmCorrection::SetTime(const Gps_Time& time) { refTime = time; }

void RtcmCorrection::SetClockErrorGPSC1(double a, double b, int result) {
  clockC1[0] = a;
  clockC1[1] = b;
  clockC1Result = result;
}

void RtcmCorrection::SetClockErrorGPSP1(double a, double b, int result) {
  clockP1[0] = a;
  clockP1[1] = b;
  clockP1Result = result;
}

int RtcmCorrection::AddCorrection(
    int svid, const double* const corr1, const double* const corr2,
    const double* const corr3, double* const corr4, int* const corrInt,
    int corrFlags, int ephInt, double ephValue1, Gps_Time ephTime,
    double ephValue2, double ephValue3, const double* const oldCorr1,
    const double* const oldCorr2, double* const oldCorr3, int oldCorrFlags,
    int oldEphInt, double oldEphValue1, Gps_Time oldEphTime,
    double oldEphValue2, double oldEphValue3) {
  // Creates the record on first use and otherwise reuses it in place, so a pointer from
  // GetCorrectionData stays valid and shows the new values.
  Data& d = satData[svid];
  CopyTwo(corr1, d.corr1);
  CopyTwo(corr2, d.corr2);
  CopyTwo(corr3, d.corr3);
  CopyTwo(corr4, d.corr4);
  CopyTwo(corrInt, d.corrInt);
  d.corrFlags = corrFlags;
  d.ephInt = ephInt;
  d.ephValue1 = ephValue1;
  d.ephTime = ephTime;
  d.ephValue2 = ephValue2;
  d.ephValue3 = ephValue3;
  CopyTwo(oldCorr1, d.oldCorr1);
  CopyTwo(oldCorr2, d.oldCorr2);
  CopyTwo(oldCorr3, d.oldCorr3);
  d.oldCorrFlags = oldCorrFlags;
  d.oldEphInt = oldEphInt;
  d.oldEphValue1 = oldEphValue1;
  d.oldEphTime = oldEphTime;
  d.oldEphValue2 = oldEphValue2;
  d.oldEphValue3 = oldEphValue3;
  // Appended even when already listed: adding satellite 5 twice leaves one record, but NumSat
  // returns 2.
  svidList.Add(svid);
  return 1;
}

int RtcmCorrection::RemoveCorrection(int svid) {
  // The identifier stays listed, so adding the satellite again lists it twice.
  return satData.erase(svid) > 0 ? 1 : 0;
}

RtcmCorrection::Data* RtcmCorrection::GetCorrectionData(int svid) {
  // A lookup with find, since operator[] would insert an empty record for an unknown satellite.
  const auto it = satData.find(svid);
  return it == satData.end() ? nullptr : &it->second;
}

const RtcmCorrection::Data* RtcmCorrection::Find(int svid) const {
  const auto it = satData.find(svid);
  return it == satData.end() ? nullptr : &it->second;
}

int RtcmCorrection::Correction(int svid, double* const corr1,
                               double* const corr2, double* const corr3,
                               double* const corr4, int* const corrInt) const {
  const Data* d = Find(svid);
  if (d == nullptr) return 0;
  CopyTwo(d->corr1, corr1);
  CopyTwo(d->corr2, corr2);
  CopyTwo(d->corr3, corr3);
  CopyTwo(d->corr4, corr4);
  CopyTwo(d->corrInt, corrInt);
  // Stored flags of 0 look the same as a missing satellite here; a null from GetCorrectionData
  // tells the two apart.
  return d->corrFlags;
}

int RtcmCorrection::OldCorrection(int svid, double* const old1,
                                  double* const old2,
                                  double* const old3) const {
  const Data* d = Find(svid);
  if (d == nullptr) return 0;
  CopyTwo(d->oldCorr1, old1);
  CopyTwo(d->oldCorr2, old2);
  CopyTwo(d->oldCorr3, old3);
  return d->oldCorrFlags;
}

int RtcmCorrection::EphInfo(int svid, int& ephInt, double& value1,
                            Gps_Time& time, double& value2,
                            double& value3) const {
  const Data* d = Find(svid);
  if (d == nullptr) return 0;
  ephInt = d->ephInt;
  value1 = d->ephValue1;
  time = d->ephTime;
  value2 = d->ephValue2;
  value3 = d->ephValue3;
  return d->corrFlags;
}

int RtcmCorrection::OldEphInfo(int svid, int& ephInt, double& value1,
                               Gps_Time& time, double& value2,
                               double& value3) const {
  const Data* d = Find(svid);
  if (d == nullptr) return 0;
  ephInt = d->oldEphInt;
  value1 = d->oldEphValue1;
  time = d->oldEphTime;
  value2 = d->oldEphValue2;
  value3 = d->oldEphValue3;
  return d->corrFlags;  // the current group's flags
}

int RtcmCorrection::CorrectionAvail(int svid) const {
  // Scratch space, because Correction writes two elements through every pointer; only its returned
  // flags are used.
  double c1[2], c2[2], c3[2], c4[2];
  int ci[2];
  return Correction(svid, c1, c2, c3, c4, ci);
}

// Unlike the satellite queries, this writes both outputs even when the result is 0.
int RtcmCorrection::ClockErrorGPSC1(double& a, double& b) const {
  a = clockC1[0];
  b = clockC1[1];
  return clockC1Result;
}

int RtcmCorrection::ClockErrorGPSP1(double& a, double& b) const {
  a = clockP1[0];
  b = clockP1[1];
  return clockP1Result;
}

int RtcmCorrection::ClockErrorGLONASSC1(double& a, double& b) const {
  return ClockErrorGPSC1(a, b);
}

int RtcmCorrection::ClockErrorGLONASSP1(double& a, double& b) const {
  return ClockErrorGPSP1(a, b);
}

// Refers to the member itself, so a held reference sees later changes by SetTime, clear or
// assignment.
const Gps_Time& RtcmCorrection::Time() const { return refTime; }

int RtcmCorrection::NumSat() const { return svidList.ItemCount(); }

// Points into the list's own storage, which a later AddCorrection may reallocate.
const int* RtcmCorrection::Svid() const { return svidList.GetData(); }

int RtcmCorrection::GetType() {
  int type = 0;
  if (NumSat() <= 0) return 0;
  for (int i = 0; i < NumSat(); ++i) {
    const int avail = CorrectionAvail(svidList.GetAt(i));
    // Flags 0x9 and 0x4 give 1 and 4, so the type is 5. A removed satellite still listed yields 0
    // and adds nothing, and repeats do not change an OR.
    type |= avail & 0x7;
  }
  return type;
}

}  // namespace gnssrec
