// SPDX-License-Identifier: BSD-2-Clause
// A clock with fixed readings, installed for the life of the object.
#ifndef GNSSREC_TESTS_SUPPORT_TESTCLOCK_H_
#define GNSSREC_TESTS_SUPPORT_TESTCLOCK_H_

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gnssrec/platform/Clock.h"

namespace gnssrec::testing {

class TestClock : public Clock {
 public:
  TestClock() { previous_ = SetClock(this); }
  ~TestClock() override { SetClock(previous_); }

  SYSTEMTIME local{2000, 2, 0, 29, 12, 30, 15, 250};
  SYSTEMTIME utc{2000, 2, 0, 29, 11, 30, 15, 250};
  TIME_ZONE_INFORMATION zone{-60, 0, -60, {}, {}};
  uint32_t zone_id = TIME_ZONE_ID_STANDARD;
  bool convert_ok = true;
  int convert_shift_minutes = 60;  // what the conversion adds to UTC
  bool set_ok = true;
  std::vector<SYSTEMTIME> set_calls;

  void GetLocalTime(SYSTEMTIME& now) override { now = local; }
  void GetSystemTime(SYSTEMTIME& now) override { now = utc; }
  uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION& z) override {
    z = zone;
    return zone_id;
  }
  bool SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION*,
                                       const SYSTEMTIME& in,
                                       SYSTEMTIME& out) override {
    if (!convert_ok) return false;
    out = in;
    int minutes = in.wHour * 60 + in.wMinute + convert_shift_minutes;
    out.wHour = static_cast<uint16_t>(minutes / 60);  // tests stay within a day
    out.wMinute = static_cast<uint16_t>(minutes % 60);
    return true;
  }
  bool SetSystemTime(const SYSTEMTIME& st) override {
    set_calls.push_back(st);
    return set_ok;
  }

 private:
  Clock* previous_ = nullptr;
};

// Sets TZ for the life of the object and restores it afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
      had_ = true;
      old_ = old;
    }
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_TESTCLOCK_H_
