// SPDX-License-Identifier: BSD-2-Clause
// Clock: the machine clock and time-zone settings as the time values see them.
//
// mTime asks the current clock for the local time, UTC, the local zone and
// the conversion of a UTC date to local time, and hands it a new UTC time to
// set. The default clock is the machine's (SystemClock); a host or a test
// installs its own with SetClock, so that nothing reads or sets the real
// clock where values are checked.
#ifndef GNSSREC_PLATFORM_CLOCK_H_
#define GNSSREC_PLATFORM_CLOCK_H_

#include <cstdint>

#include "gnssrec/platform/Export.h"
#include "gnssrec/platform/SystemTime.h"

namespace gnssrec {

class GNSSREC_API Clock {
 public:
  virtual ~Clock() = default;
  // Fills `now` with the current local date and time, to the millisecond.
  virtual void GetLocalTime(SYSTEMTIME& now) = 0;
  // Fills `now` with the current UTC date and time, to the millisecond.
  virtual void GetSystemTime(SYSTEMTIME& now) = 0;
  // Fills `zone` and returns TIME_ZONE_ID_UNKNOWN, _STANDARD or _DAYLIGHT
  // (the state in force now), or TIME_ZONE_ID_INVALID on failure.
  virtual uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION& zone) = 0;
  // Converts the UTC date and time `utc` to local time under the zone and
  // the daylight-saving rule of that date. Returns false when it cannot.
  virtual bool SystemTimeToTzSpecificLocalTime(
      const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME& utc,
      SYSTEMTIME& local) = 0;
  // Sets the machine clock to the UTC date and time `utc`. Returns false when
  // the process may not set it or the date is not valid.
  virtual bool SetSystemTime(const SYSTEMTIME& utc) = 0;
};

// The machine's clock and the process's time-zone settings (the TZ variable,
// else the system zone database). The zone argument of the conversion is
// not consulted: the conversion always uses the process's zone, whose rules
// are what GetTimeZoneInformation describes.
//
// The zone is read once and then again only when it can have changed: when
// TZ holds another value than at the last read (set, changed or unset, by
// any thread), and while TZ is unset at most once per second, so that a
// change of the system zone shows within a second; between reads no call
// looks at the zone file. The conversions and GetTimeZoneInformation look
// at TZ on every call; GetLocalTime, which every record with a default time
// calls, once a wall-clock second per thread, so that a change of TZ shows
// in its readings within a second. Safe to call from several threads;
// changing TZ while another thread converts is the C library's race, as for
// getenv.
class GNSSREC_API SystemClock : public Clock {
 public:
  void GetLocalTime(SYSTEMTIME& now) override;
  void GetSystemTime(SYSTEMTIME& now) override;
  uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION& zone) override;
  bool SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone,
                                       const SYSTEMTIME& utc,
                                       SYSTEMTIME& local) override;
  bool SetSystemTime(const SYSTEMTIME& utc) override;
};

// The clock the library uses now: the one installed last, else the machine's.
GNSSREC_API Clock& GetClock();
// Installs `clock` (null: the machine's clock again) and returns the one it
// replaces (null when that was the machine's). The caller keeps `clock` alive
// while it is installed. Install a clock before records run on other threads.
GNSSREC_API Clock* SetClock(Clock* clock);

}  // namespace gnssrec

#endif  // GNSSREC_PLATFORM_CLOCK_H_
