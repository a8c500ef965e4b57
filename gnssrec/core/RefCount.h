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

#include "gnssrec/platform/CString.h"
#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API RefCount {
 public:
  // Copies `name` (null: empty), then reports the construction.
  explicit RefCount(const char* name);
  // Copies the other's name, then reports the construction under it.
  RefCount(const RefCount& other);
  // Reports the destruction under the current name.
  virtual ~RefCount();
  // Copies the other's name; reports nothing.
  RefCount& operator=(const RefCount& other);

  // The name under which this object is reported.
  const CString& GetClassName() const { return className; }

 protected:
  CString className;
};

}  // namespace gnssrec

#endif  // GNSSREC_CORE_REFCOUNT_H_
