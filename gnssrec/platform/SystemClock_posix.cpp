// SPDX-License-Identifier: BSD-2-Clause
// The machine clock on POSIX hosts: clock_gettime/clock_settime for the time,
// localtime_r under the process's TZ setting for the zone.
#include <time.h>  // POSIX localtime_r, clock_gettime, tzset

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "gnssrec/internal/Calendar.h"
#include "gnssrec/platform/Clock.h"

namespace gnssrec {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool FromTm(const std::tm& tm, long nanoseconds, SYSTEMTIME& out) {
  const int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
  if (year < 0 || year > 65535) return false;
  out.wYear = static_cast<uint16_t>(year);
  out.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  out.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out.wDay = static_cast<uint16_t>(tm.tm_mday);
  out.wHour = static_cast<uint16_t>(tm.tm_hour);
  out.wMinute = static_cast<uint16_t>(tm.tm_min);
  // A leap second reads as the last second of its minute.
  out.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  out.wMilliseconds = static_cast<uint16_t>(nanoseconds / 1000000);
  return true;
}

bool IsValid(const SYSTEMTIME& st) {
  return st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 && st.wDay <= 31 &&
         st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// Seconds since 1970-01-01 00:00:00 UTC of a UTC calendar time.
int64_t UnixSeconds(const SYSTEMTIME& st) {
  const int64_t days = internal::DaysFromCivil(st.wYear, st.wMonth, st.wDay);
  return days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
}

// The zone is read (tzset) once and again only when it can have changed:
// when TZ differs from its value at the last read, and, while TZ is unset,
// when the wall-clock second differs from the one of the last read, so that
// a new system zone is seen within a second. tzset with TZ unset looks at
// the zone file each time, which made it the dearest part of a record that
// takes the local time.
struct ZoneRead {
  std::mutex mutex;
  bool done = false;       // tzset has run
  bool tz_set = false;     // TZ was set at the last read
  std::string tz;          // its value then
  std::time_t second = 0;  // the wall-clock second of the last read
};

ZoneRead& LastRead() {
  static ZoneRead read;
  return read;
}

// Counts the reads; a thread's cached conversion belongs to one of them.
std::atomic<uint64_t> g_reads{0};

// One thread's view: the read it last checked against and its last
// conversion, so that records made in the same second convert once.
struct ThreadZone {
  uint64_t read = 0;  // 0: none yet
  bool tz_set = false;
  std::string tz;
  std::time_t second = 0;
  std::time_t checked = 0;  // the wall-clock second TZ was last looked at
  bool have_local = false;
  std::time_t t = 0;
  std::tm local{};
};

bool SameTz(bool tz_set, const std::string& tz, const char* env) {
  return env == nullptr ? !tz_set : tz_set && std::strcmp(tz.c_str(), env) == 0;
}

// How often a caller needs TZ looked at.
enum class TzCheck {
  kEveryCall,  // a conversion of a given instant: TZ as it is now
  // A reading of the clock: TZ looked at once a wall-clock second. A change
  // of TZ in the very second of a reading could as well have come after it;
  // looking it up (a scan of the environment) was a third of a record's
  // life.
  kEverySecond,
};

// The calling thread's view at wall-clock second `now`, after making the C
// library read the zone again when the rule above says so.
ThreadZone& CurrentZone(std::time_t now, TzCheck check) {
  thread_local ThreadZone zone;
  const bool current =
      zone.read != 0 && zone.read == g_reads.load(std::memory_order_acquire);
  if (current && check == TzCheck::kEverySecond && now == zone.checked) {
    return zone;
  }
  const char* env = std::getenv("TZ");
  if (current && SameTz(zone.tz_set, zone.tz, env) &&
      (env != nullptr || now == zone.second)) {
    zone.checked = now;
    return zone;
  }
  ZoneRead& last = LastRead();
  std::lock_guard<std::mutex> lock(last.mutex);
  if (!last.done || !SameTz(last.tz_set, last.tz, env) ||
      (env == nullptr && now != last.second)) {
    tzset();
    last.done = true;
    last.tz_set = env != nullptr;
    last.tz = env != nullptr ? env : "";
    last.second = now;
    g_reads.fetch_add(1, std::memory_order_acq_rel);
  }
  const uint64_t read = g_reads.load(std::memory_order_acquire);
  if (zone.read != read) zone.have_local = false;
  zone.read = read;
  zone.tz_set = last.tz_set;
  zone.tz = last.tz;
  zone.second = last.second;
  zone.checked = now;
  return zone;
}

// `read`, when given, receives the read of the zone the conversion used.
bool LocalAt(std::time_t t, std::tm& out, std::time_t now = std::time(nullptr),
             TzCheck check = TzCheck::kEveryCall, uint64_t* read = nullptr) {
  ThreadZone& zone = CurrentZone(now, check);
  if (read != nullptr) *read = zone.read;
  if (zone.have_local && zone.t == t) {
    out = zone.local;
    return true;
  }
  if (localtime_r(&t, &out) == nullptr) return false;
  zone.have_local = true;
  zone.t = t;
  zone.local = out;
  return true;
}

}  // namespace

void SystemClock::GetLocalTime(SYSTEMTIME& now) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A thread's readings in one wall-clock second under one read of the zone
  // differ in their milliseconds only, so the rest of its latest reading is
  // kept. A reading in another second, or after any thread had the zone read
  // again, takes the whole way (LocalAt), which looks at TZ as described.
  struct Reading {
    uint64_t read = 0;  // 0: none kept
    std::time_t second = 0;
    SYSTEMTIME local{};
  };
  thread_local Reading last;
  if (last.read != 0 && last.second == ts.tv_sec &&
      last.read == g_reads.load(std::memory_order_acquire)) {
    now = last.local;
    now.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return;
  }
  std::tm tm{};
  uint64_t read = 0;
  if (!LocalAt(ts.tv_sec, tm, ts.tv_sec, TzCheck::kEverySecond, &read) ||
      !FromTm(tm, ts.tv_nsec, now)) {
    now = {};
    last.read = 0;
    return;
  }
  last.read = read;
  last.second = ts.tv_sec;
  last.local = now;
}

void SystemClock::GetSystemTime(SYSTEMTIME& now) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  if (gmtime_r(&ts.tv_sec, &tm) == nullptr || !FromTm(tm, ts.tv_nsec, now)) {
    now = {};
  }
}

uint32_t SystemClock::GetTimeZoneInformation(TIME_ZONE_INFORMATION& zone) {
  zone = {};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (now == static_cast<std::time_t>(-1) || !LocalAt(now, tm)) {
    return TIME_ZONE_ID_INVALID;
  }
  // Look half a year around now for the offsets of standard and daylight
  // time: the state in force now gives one, the other season the other.
  bool have_standard = tm.tm_isdst <= 0;
  bool have_daylight = tm.tm_isdst > 0;
  long standard_offset = have_standard ? tm.tm_gmtoff : 0;
  long daylight_offset = have_daylight ? tm.tm_gmtoff : 0;
  for (int k = -6; k <= 6 && !(have_standard && have_daylight); ++k) {
    std::tm probe{};
    if (!LocalAt(now + static_cast<std::time_t>(k) * 30 * kSecondsPerDay,
                 probe)) {
      continue;
    }
    if (probe.tm_isdst > 0 && !have_daylight) {
      have_daylight = true;
      daylight_offset = probe.tm_gmtoff;
    } else if (probe.tm_isdst <= 0 && !have_standard) {
      have_standard = true;
      standard_offset = probe.tm_gmtoff;
    }
  }
  if (!have_standard) standard_offset = daylight_offset - 3600;
  zone.Bias = static_cast<int32_t>(-standard_offset / 60);
  zone.StandardBias = 0;
  zone.DaylightBias =
      have_daylight
          ? static_cast<int32_t>(-(daylight_offset - standard_offset) / 60)
          : 0;
  if (tm.tm_isdst > 0) return TIME_ZONE_ID_DAYLIGHT;
  return have_daylight ? TIME_ZONE_ID_STANDARD : TIME_ZONE_ID_UNKNOWN;
}

bool SystemClock::SystemTimeToTzSpecificLocalTime(
    const TIME_ZONE_INFORMATION* /*zone*/, const SYSTEMTIME& utc,
    SYSTEMTIME& local) {
  if (!IsValid(utc)) return false;
  std::tm tm{};
  if (!LocalAt(static_cast<std::time_t>(UnixSeconds(utc)), tm)) return false;
  SYSTEMTIME out{};
  if (!FromTm(tm, 0, out)) return false;
  out.wMilliseconds = utc.wMilliseconds;
  local = out;
  return true;
}

bool SystemClock::SetSystemTime(const SYSTEMTIME& utc) {
  if (!IsValid(utc)) return false;
  timespec ts{};
  ts.tv_sec = static_cast<std::time_t>(UnixSeconds(utc));
  ts.tv_nsec = static_cast<long>(utc.wMilliseconds) * 1000000L;
  return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

}  // namespace gnssrec
