// SPDX-License-Identifier: BSD-2-Clause
// The record registry: every serializable class, found by its header or its
// name, and loading of whichever record comes next in an archive.
//
// A record in an archive starts with a 10-byte header: a 4-byte tag, the
// 4-byte class checksum (NameCrc of the class name) and a 2-byte version.
// The registry knows, for each class, the values its header carries and how
// to make and load a record of it, so a reader of a stream of records needs
// no list of classes of its own.
#ifndef GNSSREC_CORE_RECORDREGISTRY_H_
#define GNSSREC_CORE_RECORDREGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/core/SOArchive.h"
#include "gnssrec/platform/Export.h"

namespace gnssrec {

// One serializable record class.
struct RecordKind {
  const char* class_name;    // as the class reports it, e.g. "CNmeaRecord"
  uint32_t tag;              // first header field
  uint32_t checksum;         // class checksum of class_name
  uint16_t version_written;  // version Serialize stores
  uint16_t version_read;     // highest version loading accepts
  NotifyData* (*create)();   // a new empty record of the class (end it with
                             // Delete)
  // Serialize of a loading archive on a record made by `create`, also telling
  // whether the bytes held every value of the loaded version's layout. May be
  // null: LoadAny then loads with Serialize and cannot tell a record cut
  // short (it reports kOk).
  int (*load)(NotifyData& record, SOArchive& archive, bool& complete);
};

// Every serializable class, one entry each: CNmeaRecord (2014),
// NetStationList (2013), CRtcmOnlineStatus (2012), CVRPStatus (1050).
GNSSREC_API const std::vector<RecordKind>& RecordKinds();
// The class whose header carries `tag` and `checksum`; null: foreign.
GNSSREC_API const RecordKind* FindKind(uint32_t tag, uint32_t checksum);
// The class called `class_name`; null: unknown.
GNSSREC_API const RecordKind* FindKind(std::string_view class_name);

enum class LoadStatus {
  kOk,          // a whole record of a version we read
  kTruncated,   // the header was ours, but the bytes ended before the layout
                // of its version was complete (record holds what could be
                // read; cursor at the archive's end)
  kForeign,     // the header names no class we know (record null)
  kTooNew,      // our class, newer version than we read (record null)
  kShortHeader  // fewer than 10 bytes left (record null)
};

struct LoadResult {
  LoadStatus status = LoadStatus::kShortHeader;
  const RecordKind* kind = nullptr;  // set for kOk, kTruncated, kTooNew
  uint32_t tag = 0, checksum = 0;    // as read from the header
  uint16_t version = 0;              // as read from the header
  uint32_t size = 0;   // bytes the record took (kOk/kTruncated); 0 otherwise
  RecordPtr<> record;  // the loaded record for kOk and kTruncated
};

// Recognises the record at the archive's cursor by its header and loads it
// into a new record of the right class. kOk moves the cursor by `size`, the
// bytes the record's layout took; kTruncated moves it to the archive's end
// (`size` is every byte that was left); every other status leaves the cursor
// where it was. An archive that is not loading has no bytes to offer
// (kShortHeader). Never reads outside [cursor, buffer + size).
GNSSREC_API LoadResult LoadAny(SOArchive& archive);
// The same, over the classes of `kinds` instead of the registry's.
GNSSREC_API LoadResult LoadAny(SOArchive& archive,
                               const std::vector<RecordKind>& kinds);
// The same over read-only bytes, from their first byte (of more than 4 GiB,
// only the first 4 GiB are seen).
GNSSREC_API LoadResult LoadAny(const void* data, size_t size);

// The bytes Serialize stores for `record`: BinarySize bytes, fewer when
// Serialize writes fewer (CRtcmOnlineStatus: 4 fewer), and grown until every
// value fits when it writes more.
GNSSREC_API std::vector<unsigned char> StoreToBytes(NotifyData& record);

}  // namespace gnssrec

#endif  // GNSSREC_CORE_RECORDREGISTRY_H_
