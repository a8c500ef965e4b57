// SPDX-License-Identifier: BSD-2-Clause
// A host application object that counts record instances, for the tests.
#ifndef GNSSREC_TESTS_SUPPORT_COUNTINGAPP_H_
#define GNSSREC_TESTS_SUPPORT_COUNTINGAPP_H_

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gnssrec/core/ARefCountMan.h"
#include "gnssrec/platform/CWinApp.h"

namespace gnssrec::testing {

// Records what a host application is told about record instances: AddInstance and RemoveInstance
// both append to one call list and move a per-class balance up or down. A test drains the list
// with Take and compares it with entries built by Add and Remove, through the equality and print
// operators. Enter and Leave bracket the two callbacks, so that a call starting while another is
// still inside leaves a lasting mark.
struct InstanceCall {
  bool add;
  int reserved;
  std::string name;
  bool operator==(const InstanceCall& o) const {
    return add == o.add && reserved == o.reserved && name == o.name;
  }
};

inline std::ostream& operator<<(std::ostream& os, const InstanceCall& c) {
  return os << (c.add ? "Add(" : "Remove(") << c.reserved << ", " << c.name
            << ")";
}

inline InstanceCall Add(const std::string& name) { return {true, 0, name}; }
inline InstanceCall Remove(const std::string& name) { return {false, 0, name}; }

// Records every call; notices two calls that overlap.
class CountingApp : public CWinApp, public ARefCountMan {
 public:
  int AddInstance(int reserved, const char* className) override {
    Enter();
    calls_.push_back({true, reserved, className});
    ++balance_[className];
    Leave();
    return 0;
  }
  int RemoveInstance(int reserved, const char* className) override {
    Enter();
    calls_.push_back({false, reserved, className});
    --balance_[className];
    Leave();
    return 0;
  }

  std::vector<InstanceCall> Take() {
    // Swapping with an empty vector empties the list, so the next Take gives only newer calls; the
    // balances keep running.
    std::vector<InstanceCall> out;
    out.swap(calls_);
    return out;
  }
  const std::map<std::string, long>& balance() const { return balance_; }
  bool overlapped() const { return overlapped_.load(); }

 private:
  void Enter() {
    // exchange returns the previous value: true means another call has not reached Leave yet.
    // Nothing waits here.
    if (inside_.exchange(true)) overlapped_ = true;
  }
  void Leave() { inside_ = false; }

  std::vector<InstanceCall> calls_;
  std::map<std::string, long> balance_;
  std::atomic<bool> inside_{false};
  std::atomic<bool> overlapped_{false};
};

// An application object that does not count.
class PlainApp : public CWinApp {};

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_COUNTINGAPP_H_
