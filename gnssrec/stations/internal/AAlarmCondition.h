// SPDX-License-Identifier: BSD-2-Clause
// AAlarmCondition: the reading side of an alarm condition (library-internal).
#ifndef GNSSREC_STATIONS_INTERNAL_AALARMCONDITION_H_
#define GNSSREC_STATIONS_INTERNAL_AALARMCONDITION_H_

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/platform/CString.h"

namespace gnssrec {

class AAlarmCondition : public NotifyData {
 public:
  virtual int GetNumber1() = 0;
  virtual char GetFlag() = 0;
  virtual double GetRealValue() = 0;
  virtual CString GetText1() = 0;
  virtual int GetNumber2() = 0;
  virtual CString GetText2() = 0;
  // Replaces text2 with a copy of the NUL-terminated `text` (null: empty).
  virtual void SetText2(const char* text) = 0;
  virtual int GetNumber3() = 0;

 protected:
  AAlarmCondition() : RefCount("AlarmCondition") {}
  ~AAlarmCondition() override = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATIONS_INTERNAL_AALARMCONDITION_H_
