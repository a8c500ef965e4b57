// SPDX-License-Identifier: BSD-2-Clause
// Proleptic Gregorian calendar arithmetic on day counts, free of any time
// zone: the civil date of a day number and back (days counted from
// 1970-01-01), after Howard Hinnant's algorithms.
#ifndef GNSSREC_INTERNAL_CALENDAR_H_
#define GNSSREC_INTERNAL_CALENDAR_H_

#include <cstdint>

namespace gnssrec::internal {

// Days from 1970-01-01 to year-month-day; month in [1, 12], day in [1, 31]
// (a day past the month's end runs on into the next month). Valid for
// |year| < 2^40.
constexpr int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;                       // [0, 399]
  const int mp = month > 2 ? month - 3 : month + 9;           // [0, 11]
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;           // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // [0, 146096]
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  int64_t year;
  int month;  // [1, 12]
  int day;    // [1, 31]
};

// The civil date of day `days` counted from 1970-01-01.
constexpr CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;  // [0, 146096]
  const int64_t yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;       // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);     // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                          // [0, 11]
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);  // [1, 31]
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);   // [1, 12]
  return CivilDate{yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1980, 1, 6) == 3657);
static_assert(CivilFromDays(3657).year == 1980);
static_assert(CivilFromDays(-1).day == 31);

}  // namespace gnssrec::internal

#endif  // GNSSREC_INTERNAL_CALENDAR_H_
