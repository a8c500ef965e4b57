// SPDX-License-Identifier: BSD-2-Clause
// AlarmCondition: one alarm condition of seven values, stored and returned
// without interpretation. Library-internal: not exported, not serializable
// (Serialize 0, BinarySize 0).
#ifndef GNSSREC_STATIONS_INTERNAL_ALARMCONDITION_H_
#define GNSSREC_STATIONS_INTERNAL_ALARMCONDITION_H_

#include "gnssrec/stations/internal/AAlarmCondition.h"

namespace gnssrec {

class AlarmCondition : public AAlarmCondition {
 public:
  AlarmCondition(double realValue, int number1, CString text1, char flag,
                 int number2, CString text2, int number3);
  ~AlarmCondition() override;

  NotifyData* Clone() override;
  int Delete() override;                       // returns 1
  int Serialize(SOArchive& archive) override;  // 0
  long BinarySize() override;                  // 0

  int GetNumber1() override;
  char GetFlag() override;
  double GetRealValue() override;
  CString GetText1() override;
  int GetNumber2() override;
  CString GetText2() override;
  void SetText2(const char* text) override;
  int GetNumber3() override;

 private:
  double realValue;
  int number1;
  CString text1;
  char flag;
  int number2;
  CString text2;
  int number3;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATIONS_INTERNAL_ALARMCONDITION_H_
