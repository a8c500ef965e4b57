// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/stations/internal/AlarmCondition.h"

#include <utility>

namespace gnssrec {

// Holds seven values given at construction and returns them as they are, with SetText2 as the one
// setter. Clone builds its copy through this constructor, so its arguments must follow this
// parameter order, which is not the order of the getters.
AlarmCondition::AlarmCondition(double real, int n1, CString t1, char f, int n2,
                               CString t2, int n3)
    : RefCount("AlarmCondition"),
      realValue(real),
      number1(n1),
      text1(std::move(t1)),
      flag(f),
      number2(n2),
      text2(std::move(t2)),
      number3(n3) {}

AlarmCondition::~AlarmCondition() = default;

NotifyData* AlarmCondition::Clone() {
  return new AlarmCondition(realValue, number1, text1, flag, number2, text2,
                            number3);
}

int AlarmCondition::Delete() {
  // The object must come from new, as Clone's copies do, and must not be used afterwards.
  delete this;
  return 1;
}

int AlarmCondition::Serialize(SOArchive& /*archive*/) { return 0; }
long AlarmCondition::BinarySize() { return 0; }

int AlarmCondition::GetNumber1() { return number1; }
char AlarmCondition::GetFlag() { return flag; }
double AlarmCondition::GetRealValue() { return realValue; }
CString AlarmCondition::GetText1() { return text1; }
int AlarmCondition::GetNumber2() { return number2; }
CString AlarmCondition::GetText2() { return text2; }
void AlarmCondition::SetText2(const char* text) { text2 = text; }
int AlarmCondition::GetNumber3() { return number3; }

}  // namespace gnssrec
