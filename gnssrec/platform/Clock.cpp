// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/platform/Clock.h"

#include <atomic>

namespace gnssrec {
namespace {

// Keeps the clock in use: an installed one, else a SystemClock built on first use.
std::atomic<Clock*>& InstalledClock() {
  static std::atomic<Clock*> clock{nullptr};
  return clock;
}

}  // namespace

Clock& GetClock() {
  static SystemClock machine;
  Clock* installed = InstalledClock().load(std::memory_order_acquire);
  return installed != nullptr ? *installed : machine;
}

Clock* SetClock(Clock* clock) {
  // One atomic step, so concurrent callers each get the pointer they displaced.
  return InstalledClock().exchange(clock, std::memory_order_acq_rel);
}

}  // namespace gnssrec
