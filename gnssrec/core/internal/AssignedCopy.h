// SPDX-License-Identifier: BSD-2-Clause
// The Clone of a record class whose copy is its default construction
// followed by its assignment.
#ifndef GNSSREC_CORE_INTERNAL_ASSIGNEDCOPY_H_
#define GNSSREC_CORE_INTERNAL_ASSIGNEDCOPY_H_

#include <new>

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/core/RecordPtr.h"

namespace gnssrec::internal {

// A new `Record`, default-constructed and then assigned from `source`; the
// caller owns it. When the construction or the assignment throws, the
// half-made copy is ended (reported like any record's end) before the
// exception passes on.
template <typename Record>
NotifyData* AssignedCopy(const Record& source) {
  RecordPtr<Record> copy(new Record);
  *copy = source;
  return copy.release();
}

// The same, but running out of memory gives null instead of the exception.
template <typename Record>
NotifyData* AssignedCopyOrNull(const Record& source) {
  try {
    return AssignedCopy(source);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace gnssrec::internal

#endif  // GNSSREC_CORE_INTERNAL_ASSIGNEDCOPY_H_
