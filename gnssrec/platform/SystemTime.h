// SPDX-License-Identifier: BSD-2-Clause
// SYSTEMTIME and TIME_ZONE_INFORMATION: the calendar and time-zone structures
// the time values exchange with the machine clock.
#ifndef GNSSREC_PLATFORM_SYSTEMTIME_H_
#define GNSSREC_PLATFORM_SYSTEMTIME_H_

#include <cstdint>
#include <type_traits>

namespace gnssrec {

// A calendar date and time, eight unsigned 16-bit fields in this order.
struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;  // 0 Sunday ... 6 Saturday
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16, "eight 16-bit fields, no padding");
static_assert(std::is_trivially_copyable<SYSTEMTIME>::value, "plain value");

// What the machine says of its local time zone. Biases are in minutes and
// follow the rule UTC = local time + bias.
struct TIME_ZONE_INFORMATION {
  int32_t Bias;          // the zone's offset in standard time
  int32_t StandardBias;  // added to Bias while standard time is in force
  int32_t DaylightBias;  // added to Bias while daylight time is in force
  // The change-over rules in the platform's form (month, week of the month
  // in wDay, day of week, time of day); all zero when the zone has no
  // daylight saving or the rule is not known in that form.
  SYSTEMTIME StandardDate;
  SYSTEMTIME DaylightDate;
};

// Results of GetTimeZoneInformation.
constexpr uint32_t TIME_ZONE_ID_UNKNOWN = 0;   // zone without daylight saving
constexpr uint32_t TIME_ZONE_ID_STANDARD = 1;  // standard time in force
constexpr uint32_t TIME_ZONE_ID_DAYLIGHT = 2;  // daylight time in force
constexpr uint32_t TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;  // failure

}  // namespace gnssrec

#endif  // GNSSREC_PLATFORM_SYSTEMTIME_H_
