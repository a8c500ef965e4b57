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

#include <memory>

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
  // The name as text is held apart, so that a record constructed with its
  // class's name (every record of the library) builds and ends no text.
  const CString* name_;           // own_.get(), or a name that outlives this
  std::unique_ptr<CString> own_;  // the name when it was given as text
};

}  // namespace gnssrec

#endif  // GNSSREC_CORE_REFCOUNT_H_
