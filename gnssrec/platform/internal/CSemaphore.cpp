// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/platform/internal/CSemaphore.h"

#include <new>

namespace gnssrec::internal {

CSemaphore::CSemaphore(int initial, int maximum)
    : count_(initial), maximum_(maximum) {}

bool CSemaphore::Lock() {
  std::unique_lock<std::mutex> guard(mutex_);
  available_.wait(guard, [this] { return count_ > 0; });
  --count_;
  return true;
}

bool CSemaphore::Unlock() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ >= maximum_) return false;
    ++count_;
  }
  available_.notify_one();
  return true;
}

CSemaphore& InstanceLock() {
  // Built in static storage on first use and deliberately never destroyed.
  alignas(CSemaphore) static unsigned char storage[sizeof(CSemaphore)];
  static CSemaphore* const lock = new (storage) CSemaphore(1, 1);
  return *lock;
}

namespace {
// Creates the lock while the library is loaded, before any host code runs
// on other threads.
[[maybe_unused]] const CSemaphore& kLockAtLoad = InstanceLock();
}  // namespace

}  // namespace gnssrec::internal
