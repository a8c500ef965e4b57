// SPDX-License-Identifier: BSD-2-Clause
// Finding a record's class by its header and loading it; storing a record
// into bytes of its own.
#include "gnssrec/core/RecordRegistry.h"

#include <cstring>

#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {
namespace {

// Largest value an archive operator moves: a double.
constexpr uint32_t kWidestValue = 8;

const RecordKind* Find(const std::vector<RecordKind>& kinds, uint32_t tag,
                       uint32_t checksum) {
  for (const RecordKind& kind : kinds) {
    if (kind.tag == tag && kind.checksum == checksum) return &kind;
  }
  return nullptr;
}

}  // namespace

const RecordKind* FindKind(uint32_t tag, uint32_t checksum) {
  return Find(RecordKinds(), tag, checksum);
}

const RecordKind* FindKind(std::string_view class_name) {
  for (const RecordKind& kind : RecordKinds()) {
    if (class_name == kind.class_name) return &kind;
  }
  return nullptr;
}

LoadResult LoadAny(SOArchive& archive) {
  return LoadAny(archive, RecordKinds());
}

LoadResult LoadAny(SOArchive& archive, const std::vector<RecordKind>& kinds) {
  LoadResult result;
  if (archive.mode != SOArchive::kLoading) return result;
  const uint32_t left = archive.Remaining();
  if (left < internal::kHeaderSize) return result;
  unsigned char* const start = archive.cursor;
  result.tag = internal::DecodeLe<uint32_t>(start);
  result.checksum = internal::DecodeLe<uint32_t>(start + 4);
  result.version = internal::DecodeLe<uint16_t>(start + 8);
  result.kind = Find(kinds, result.tag, result.checksum);
  if (result.kind == nullptr) {
    result.status = LoadStatus::kForeign;
    return result;
  }
  if (result.version > result.kind->version_read) {
    result.status = LoadStatus::kTooNew;
    return result;
  }
  result.record.reset(result.kind->create());
  bool complete = true;
  const int loaded = result.kind->load != nullptr
                         ? result.kind->load(*result.record, archive, complete)
                         : result.record->Serialize(archive);
  if (loaded == 0) {
    // The class refused its own header: a registry entry that disagrees
    // with its class. Nothing was loaded.
    archive.cursor = start;
    result.record.reset();
    result.status = LoadStatus::kForeign;
    return result;
  }
  if (complete) {
    result.size = static_cast<uint32_t>(archive.cursor - start);  // [10, left]
    result.status = LoadStatus::kOk;
  } else {
    // The stream cannot be followed past a record cut short.
    archive.cursor = start + left;
    result.size = left;
    result.status = LoadStatus::kTruncated;
  }
  return result;
}

LoadResult LoadAny(const void* data, size_t size) {
  const uint32_t bytes =
      size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  SOArchive archive = SOArchive::ForLoading(data, bytes);
  return LoadAny(archive);
}

std::vector<unsigned char> StoreToBytes(NotifyData& record) {
  const long claimed = record.BinarySize();
  // BinarySize plus room for one more value: a record that writes more than
  // it claims then ends within the last kWidestValue bytes of the buffer,
  // however the value that did not fit was followed.
  uint64_t capacity =
      (claimed > 0 ? static_cast<uint64_t>(claimed) : 0) + kWidestValue;
  std::vector<unsigned char> bytes;
  for (;;) {
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    bytes.assign(static_cast<size_t>(capacity), 0);
    SOArchive out(bytes.data(), static_cast<uint32_t>(capacity),
                  SOArchive::kStoring);
    record.Serialize(out);
    const uint32_t used = out.Used();
    if (used + kWidestValue <= capacity || capacity == UINT32_MAX) {
      bytes.resize(used);
      return bytes;
    }
    capacity *= 2;
  }
}

}  // namespace gnssrec
