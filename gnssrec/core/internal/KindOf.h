// SPDX-License-Identifier: BSD-2-Clause
// The registry entry of a record class, from the class's own constants:
// kClassName, kTag, kVersion, and Load(SOArchive&, bool&).
#ifndef GNSSREC_CORE_INTERNAL_KINDOF_H_
#define GNSSREC_CORE_INTERNAL_KINDOF_H_

#include "gnssrec/core/RecordRegistry.h"
#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec::internal {

template <typename Record>
NotifyData* CreateRecord() {
  return new Record;
}

template <typename Record>
int LoadRecord(NotifyData& record, SOArchive& archive, bool& complete) {
  return static_cast<Record&>(record).Load(archive, complete);
}

template <typename Record>
constexpr RecordKind KindOf() {
  constexpr HeaderKind header = HeaderOf<Record>();
  return RecordKind{Record::kClassName,  header.tag,
                    header.checksum,     header.version_written,
                    header.version_read, &CreateRecord<Record>,
                    &LoadRecord<Record>};
}

}  // namespace gnssrec::internal

#endif  // GNSSREC_CORE_INTERNAL_KINDOF_H_
