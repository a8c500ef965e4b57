// SPDX-License-Identifier: BSD-2-Clause
// The instance lock: a counting semaphore with a maximum count, and the
// process-wide binary one that serialises the instance reports.
//
// The stand-in for the platform semaphore the instance accounting waits on.
// Lock() waits (with no time limit) until the count is above zero and takes
// one; Unlock() gives one back, never beyond the maximum. It is not
// re-entrant: a thread that holds the only count and calls Lock() again
// waits for ever.
#ifndef GNSSREC_PLATFORM_INTERNAL_CSEMAPHORE_H_
#define GNSSREC_PLATFORM_INTERNAL_CSEMAPHORE_H_

#include <condition_variable>
#include <mutex>

namespace gnssrec::internal {

class CSemaphore {
 public:
  // `initial` counts available now, at most `maximum` ever.
  CSemaphore(int initial, int maximum);
  CSemaphore(const CSemaphore&) = delete;
  CSemaphore& operator=(const CSemaphore&) = delete;

  // Waits for a count and takes it. Returns true when it was taken.
  bool Lock();
  // Gives a count back. Returns false (and changes nothing) when the count
  // is already at its maximum.
  bool Unlock();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  int count_;
  int maximum_;
};

// The process-wide instance lock: a binary semaphore (initial and maximum
// count 1) that serialises every report to the host's instance counter. It
// exists from the library's load on and is never destroyed, so a record that
// is destroyed during static destruction still finds it alive.
CSemaphore& InstanceLock();

}  // namespace gnssrec::internal

#endif  // GNSSREC_PLATFORM_INTERNAL_CSEMAPHORE_H_
