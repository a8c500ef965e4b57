// SPDX-License-Identifier: BSD-2-Clause
// The class name a record class's objects are reported under, as one text
// per class that RefCount refers to.
#ifndef GNSSREC_CORE_INTERNAL_CLASSNAME_H_
#define GNSSREC_CORE_INTERNAL_CLASSNAME_H_

#include <new>

#include "gnssrec/platform/CString.h"

namespace gnssrec::internal {

// Record::kClassName as a CString, made on first use (thread-safe) and never
// destroyed, so that a record constructed or destroyed at any time, a static
// one of the host included, still finds it.
template <typename Record>
const CString* ClassNameOf() {
  alignas(CString) static unsigned char storage[sizeof(CString)];
  static const CString* const name =
      ::new (static_cast<void*>(storage)) CString(Record::kClassName);
  return name;
}

}  // namespace gnssrec::internal

#endif  // GNSSREC_CORE_INTERNAL_CLASSNAME_H_
