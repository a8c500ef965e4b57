// SPDX-License-Identifier: BSD-2-Clause
// ANetStationList: the reading side of the network's station list.
//
// A holder of the interface reads every entry, and may change only the
// entries' in-use flags and the use counter.
#ifndef GNSSREC_STATIONS_ANETSTATIONLIST_H_
#define GNSSREC_STATIONS_ANETSTATIONLIST_H_

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/platform/CString.h"

namespace gnssrec {

class ANetStationList : public NotifyData {
 public:
  // The number of entries.
  virtual long GetCount() = 0;
  // The indexed getters read entry `index` (counted from 0, compared as
  // unsigned, so a negative index is outside). Outside the list they return
  // -1, an empty text, 0.0 or false.
  virtual long GetId(long index) = 0;
  virtual CString GetName(long index) = 0;
  virtual double GetPosX(long index) = 0;
  virtual double GetPosY(long index) = 0;
  virtual double GetPosZ(long index) = 0;
  virtual long GetAntId(long index) = 0;
  virtual bool bUsed(long index) = 0;
  // Sets the entry's in-use flag and returns true; false outside the list.
  virtual bool SetActive(long index, bool active) = 0;
  virtual int GetIssueOfNet() = 0;
  virtual int GetIssueOfUse() = 0;
  // Advances the use counter through 0 ... 254 and returns its new value.
  virtual int IssueOfUseIncr() = 0;

 protected:
  ANetStationList() : RefCount("ANetStationList") {}
  ANetStationList& operator=(const ANetStationList& other) {
    NotifyData::operator=(other);
    return *this;
  }
  ~ANetStationList() override = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATIONS_ANETSTATIONLIST_H_
