// SPDX-License-Identifier: BSD-2-Clause
// NotifyData: the abstract root of every notification record.
//
// Every record can copy itself (Clone), destroy itself (Delete), write itself
// into or read itself from a binary archive (Serialize) and tell how many
// bytes it writes (BinarySize). These four operations occupy the first four
// slots of every record's virtual table. Records are not copied through
// NotifyData and not destroyed through a NotifyData pointer: hosts call
// Clone and Delete.
#ifndef GNSSREC_CORE_NOTIFYDATA_H_
#define GNSSREC_CORE_NOTIFYDATA_H_

#include "gnssrec/core/RefCount.h"
#include "gnssrec/core/SOArchive.h"
#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API NotifyData : virtual public RefCount {
 public:
  // The class name the abstract root would report (it never does: it is
  // never the most-derived class).
  static const char* const ClassName;

  NotifyData() : RefCount(ClassName) {}
  // Copies nothing of its own; the most-derived class assigns the RefCount
  // part once.
  NotifyData& operator=(const NotifyData&) { return *this; }

  // A new record of the same concrete class with a copy of this content,
  // owned by the caller (end it with Delete), reported like any construction.
  virtual NotifyData* Clone() = 0;
  // Destroys the complete record and frees it; returns 1 (0 for CVRPStatus).
  virtual int Delete() = 0;
  // Stores the record when the archive is storing, loads it when loading.
  // Returns 1, or 0 when a loaded header is foreign or too new; a refused
  // header leaves the record as it was and the cursor past the header bytes
  // that were read (10 when the archive held them all), as every value read
  // moves it.
  virtual int Serialize(SOArchive& archive) = 0;
  // The number of bytes Serialize stores for the present content.
  virtual long BinarySize() = 0;

 protected:
  ~NotifyData() override = default;

 private:
  NotifyData(const NotifyData&);  // records are copied with Clone
};

}  // namespace gnssrec

#endif  // GNSSREC_CORE_NOTIFYDATA_H_
