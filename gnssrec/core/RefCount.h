// SPDX-License-Identifier: BSD-2-Clause
// RefCount: the class name of a record and its instance reports.
//
// RefCount is the virtual base of every record. Its constructors report the
// construction (AddInstance) and its destructor, which runs last, the
// destruction (RemoveInstance) to the host's instance counter, with the name
// given by the most-derived class. Each report waits for the process-wide
// instance lock, looks up the current application object and, when that
// object implements ARefCountMan, calls it; with no application object, or
// one that does not count, nothing is called.
#ifndef GNSSREC_CORE_REFCOUNT_H_
#define GNSSREC_CORE_REFCOUNT_H_

#include <new>

#include "gnssrec/platform/CString.h"
#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API RefCount {
 public:
  // Copies `name` (null: empty), then reports the construction.
  explicit RefCount(const char* name);
  // Takes the other's name, then reports the construction under it.
  RefCount(const RefCount& other);
  // Reports the destruction under the current name.
  virtual ~RefCount();
  // Takes the other's name; reports nothing.
  RefCount& operator=(const RefCount& other);

  // The name under which this object is reported.
  const CString& GetClassName() const { return *name_; }

 protected:
  // Refers to `*name` instead of copying it, then reports the construction.
  // `*name` must outlive every object constructed with it: the library's
  // classes pass their class name made once and never destroyed, so that
  // constructing a record copies no text.
  explicit RefCount(const CString* name);

 private:
  // The name given as text lives in `own_`, built only then, so that a
  // record constructed with its class's name (every record of the library)
  // builds and ends no text.
  bool OwnsName() const {
    return static_cast<const void*>(name_) == static_cast<const void*>(own_);
  }
  // The text in `own_`; only while OwnsName().
  CString* Own() { return std::launder(reinterpret_cast<CString*>(own_)); }

  const CString* name_;  // Own(), or a name that outlives this object
  alignas(CString) unsigned char own_[sizeof(CString)];
};

}  // namespace gnssrec

#endif  // GNSSREC_CORE_REFCOUNT_H_
