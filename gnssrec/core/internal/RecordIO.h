// The record-header protocol and the archive's text encoding, shared by every
// serializable record.
#ifndef GNSSREC_CORE_INTERNAL_RECORDIO_H_
#define GNSSREC_CORE_INTERNAL_RECORDIO_H_

#include <cstdint>
#include <string_view>

#include "gnssrec/core/SOArchive.h"
#include "gnssrec/core/internal/Crc.h"
#include "gnssrec/platform/CString.h"

namespace gnssrec::internal {

// What identifies a serializable class in the 10-byte record header.
struct RecordKind {
  uint32_t tag;
  uint32_t checksum;         // ClassChecksum of the class name
  uint16_t version_written;  // version of the body that storing writes
  uint16_t version_read;     // highest version loading accepts
};

constexpr uint32_t kHeaderSize = 10;

// Stores tag, checksum and the written version.
void StoreHeader(SOArchive& archive, const RecordKind& kind);

// Loads tag, checksum and version (each starting from 0, so that a header cut
// short matches nothing). Returns true and sets `version` when the header
// belongs to `kind` and its version is not newer than it reads.
bool LoadHeader(SOArchive& archive, const RecordKind& kind, uint16_t& version);

// Stores a text: its length as a 4-byte int, then one byte per character.
void StoreText(SOArchive& archive, std::string_view text);

// Loads a text stored by StoreText and appends its characters to `text`. A
// length of 0 or less appends nothing. A length beyond the bytes left in the
// archive appends the bytes that are there and stops at the archive's end, so
// a hostile length costs no more than the archive holds.
void LoadText(SOArchive& archive, CString& text);

// The stored size of a text.
constexpr long TextSize(int length) { return 4L + length; }

}  // namespace gnssrec::internal

#endif  // GNSSREC_CORE_INTERNAL_RECORDIO_H_
