// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/core/RefCount.h"

#include <new>

#include "gnssrec/core/ARefCountMan.h"
#include "gnssrec/platform/CWinApp.h"
#include "gnssrec/platform/internal/CSemaphore.h"

namespace gnssrec {
namespace {

enum class Report { kAdd, kRemove };

// One report to the host's counter under the instance lock. The application
// object is looked up anew every time; nothing is cached.
void ReportInstance(Report report, const CString& name) {
  // With no application object there is nobody to report to, and no reason
  // to wait for the lock; the object is looked up again under the lock.
  if (AfxGetApp() == nullptr) return;
  internal::CSemaphore& lock = internal::InstanceLock();
  const bool locked = lock.Lock();
  if (locked) {
    if (ARefCountMan* counter = dynamic_cast<ARefCountMan*>(AfxGetApp())) {
      if (report == Report::kAdd) {
        counter->AddInstance(0, name.GetString());
      } else {
        counter->RemoveInstance(0, name.GetString());
      }
    }
    lock.Unlock();
  }
}

}  // namespace

RefCount::RefCount(const char* name) : name_(::new (own_) CString(name)) {
  ReportInstance(Report::kAdd, *name_);
}

RefCount::RefCount(const CString* name) : name_(name) {
  ReportInstance(Report::kAdd, *name_);
}

RefCount::RefCount(const RefCount& other)
    : name_(other.OwnsName() ? ::new (own_) CString(*other.name_)
                             : other.name_) {
  ReportInstance(Report::kAdd, *name_);
}

RefCount::~RefCount() {
  ReportInstance(Report::kRemove, *name_);
  if (OwnsName()) Own()->~CString();
}

RefCount& RefCount::operator=(const RefCount& other) {
  if (this == &other) return *this;
  if (other.OwnsName()) {
    if (OwnsName()) {
      *Own() = *other.name_;
    } else {
      name_ = ::new (own_) CString(*other.name_);
    }
  } else {
    if (OwnsName()) Own()->~CString();
    name_ = other.name_;
  }
  return *this;
}

}  // namespace gnssrec
