// SPDX-License-Identifier: BSD-2-Clause
// The machine clock's time zone: read once, and again whenever TZ changes,
// with no tzset call from the caller in between: at once for a conversion,
// within a second for a reading of the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "gnssrec/internal/Calendar.h"
#include "gnssrec/platform/Clock.h"
#include "support/TestClock.h"

namespace gnssrec {
namespace {

using testing::ScopedTimeZone;

int64_t Seconds(const SYSTEMTIME& st) {
  return internal::DaysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400 +
         st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
}

// The local hour of 2021-07-15 12:00:00 UTC.
int LocalHourOfJulyNoon(SystemClock& clock) {
  const SYSTEMTIME utc{2021, 7, 4, 15, 12, 0, 0, 0};
  SYSTEMTIME local{};
  if (!clock.SystemTimeToTzSpecificLocalTime(nullptr, utc, local)) return -1;
  return local.wHour;
}

// Seconds the local clock is ahead of UTC now, read as the time values read
// it (local time between two UTC readings).
bool LocalOffsetNow(SystemClock& clock, int64_t& offset) {
  SYSTEMTIME before{}, local{}, after{};
  clock.GetSystemTime(before);
  clock.GetLocalTime(local);
  clock.GetSystemTime(after);
  const int64_t lo = Seconds(local) - Seconds(after);
  const int64_t hi = Seconds(local) - Seconds(before);
  // Whole and half hours only in the zones used here; hi is in [O, O + 1].
  offset = hi - ((hi % 1800) + 1800) % 1800;
  return hi - lo <= 1 && hi - offset <= 1;
}

struct Change {
  const char* from;
  const char* to;
  int hour_from;  // local hour of July noon UTC under `from`
  int hour_to;
  int64_t offset_to;  // seconds ahead of UTC now under `to`, no DST zones
};

TEST(SystemClockZone, TzChangedBetweenTwoCallsIsSeen) {
  const Change changes[] = {
      {"UTC0", "JST-9", 12, 21, 9 * 3600},
      {"JST-9", "EST5", 21, 7, -5 * 3600},
      // Same length, one byte apart.
      {"XXX-5", "XXX-6", 17, 18, 6 * 3600},
      {"IST-5:30", "UTC0", 17, 12, 0},
      // A rule with daylight saving, then a fixed zone.
      {"CET-1CEST,M3.5.0,M10.5.0/3", "NPT-5:45", 14, 17, -1},
  };
  ScopedTimeZone restore("UTC0");
  SystemClock clock;
  for (const Change& c : changes) {
    setenv("TZ", c.from, 1);
    EXPECT_EQ(LocalHourOfJulyNoon(clock), c.hour_from) << c.from;
    int64_t offset = 0;
    ASSERT_TRUE(LocalOffsetNow(clock, offset));
    // Changed without tzset: the next calls, in the same second, must see it.
    setenv("TZ", c.to, 1);
    EXPECT_EQ(LocalHourOfJulyNoon(clock), c.hour_to)
        << c.from << " -> " << c.to;
    if (c.offset_to != -1) {
      ASSERT_TRUE(LocalOffsetNow(clock, offset));
      EXPECT_EQ(offset, c.offset_to) << c.from << " -> " << c.to;
    }
    TIME_ZONE_INFORMATION zone{};
    ASSERT_NE(clock.GetTimeZoneInformation(zone), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(zone.Bias, c.offset_to == -1 ? -345 : -c.offset_to / 60) << c.to;
  }
}

// Seconds the local clock reads ahead of UTC, from GetLocalTime alone (no
// conversion in between, which would look at TZ at once), once the reading
// has settled on `want` or after `limit_ms`.
int64_t ClockOffsetOnceSettled(SystemClock& clock, int64_t want, int limit_ms,
                               int& waited_ms) {
  const auto start = std::chrono::steady_clock::now();
  int64_t offset = 0;
  for (;;) {
    SYSTEMTIME utc{}, local{};
    clock.GetSystemTime(utc);
    clock.GetLocalTime(local);
    offset = Seconds(local) - Seconds(utc);
    offset -= ((offset % 1800) + 1800) % 1800;  // a second turning between
    waited_ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
    if (offset == want || waited_ms > limit_ms) return offset;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(SystemClockZone, ClockReadingSeesTzWithinASecond) {
  // A record's default time reads the clock: TZ is looked at once a
  // wall-clock second there, not on every reading.
  ScopedTimeZone restore("UTC0");
  SystemClock clock;
  int waited = 0;
  ASSERT_EQ(ClockOffsetOnceSettled(clock, 0, 1500, waited), 0);
  setenv("TZ", "JST-9", 1);
  EXPECT_EQ(ClockOffsetOnceSettled(clock, 9 * 3600, 2500, waited), 9 * 3600);
  EXPECT_LE(waited, 1500) << "a second and a little at most";
  // Another thread, whose last look was under the old zone, too.
  std::thread other([&] {
    SystemClock own;
    int other_waited = 0;
    ClockOffsetOnceSettled(own, 9 * 3600, 1500, other_waited);
    setenv("TZ", "EST5", 1);
    EXPECT_EQ(ClockOffsetOnceSettled(own, -5 * 3600, 2500, other_waited),
              -5 * 3600);
    EXPECT_LE(other_waited, 1500);
  });
  other.join();
  EXPECT_EQ(ClockOffsetOnceSettled(clock, -5 * 3600, 2500, waited), -5 * 3600);
  EXPECT_LE(waited, 1500);
  // A conversion looks at TZ at once.
  setenv("TZ", "UTC0", 1);
  EXPECT_EQ(LocalHourOfJulyNoon(clock), 12);
}

TEST(SystemClockZone, TzTextChangedInPlaceIsSeen) {
  // putenv hands the environment this very buffer: a change of its bytes is
  // a change of TZ with the same pointer.
  static char entry[] = "TZ=JST-9";
  ScopedTimeZone restore("UTC0");
  SystemClock clock;
  putenv(entry);
  EXPECT_EQ(LocalHourOfJulyNoon(clock), 21);
  std::memcpy(entry, "TZ=EST+5", sizeof entry);
  EXPECT_EQ(LocalHourOfJulyNoon(clock), 7);
  setenv("TZ", "UTC0", 1);  // the environment lets go of `entry`
}

TEST(SystemClockZone, UnsetTzIsTheSystemZoneAtOnce) {
  // Whatever the machine's zone is, the clock must give what the C library
  // gives for it after a fresh read.
  ScopedTimeZone restore("UTC0");
  SystemClock clock;
  const std::time_t t = 1626350400;  // 2021-07-15 12:00:00 UTC
  for (const char* before : {"JST-9", "EST5", "UTC0"}) {
    setenv("TZ", before, 1);
    LocalHourOfJulyNoon(clock);
    unsetenv("TZ");
    const int got = LocalHourOfJulyNoon(clock);
    tzset();
    std::tm tm{};
    ASSERT_NE(localtime_r(&t, &tm), nullptr);
    EXPECT_EQ(got, tm.tm_hour) << "after TZ=" << before;
  }
}

TEST(SystemClockZone, ThreadsConvertUnderOneZone) {
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  SystemClock clock;
  // Seconds around the spring change-over (2021-03-28 01:00 UTC), each
  // converted once on this thread first.
  std::vector<SYSTEMTIME> utc, expected;
  for (int s = -3; s <= 3; ++s) {
    SYSTEMTIME st{2021, 3, 0, 28, 1, 0, 0, 0};
    if (s < 0) st = {2021, 3, 0, 28, 0, 59, static_cast<uint16_t>(60 + s), 0};
    if (s > 0) st.wSecond = static_cast<uint16_t>(s);
    utc.push_back(st);
    SYSTEMTIME local{};
    ASSERT_TRUE(clock.SystemTimeToTzSpecificLocalTime(nullptr, st, local));
    expected.push_back(local);
  }
  EXPECT_EQ(expected.front().wHour, 1);
  EXPECT_EQ(expected.back().wHour, 3);
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k) {
    threads.emplace_back([&, k] {
      SystemClock own;
      for (int round = 0; round < 2000; ++round) {
        for (size_t i = 0; i < utc.size(); ++i) {
          // Each time twice: the second reading comes from the thread's last
          // conversion.
          for (int twice = 0; twice < 2; ++twice) {
            SYSTEMTIME local{};
            if (!own.SystemTimeToTzSpecificLocalTime(nullptr, utc[i], local) ||
                std::memcmp(&local, &expected[i], sizeof local) != 0) {
              ++wrong[k];
            }
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(wrong[k], 0) << "thread " << k;
}

}  // namespace
}  // namespace gnssrec
