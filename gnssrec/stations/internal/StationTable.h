// SPDX-License-Identifier: BSD-2-Clause
// The entries of a NetStationList as the list keeps them, and the one place
// that moves them between the list and the archive.
//
// The list keeps its entries in the bytes the archive stores them as
// (version 2): one block holding, entry after entry in the order of the
// list, id, name length, name, posX, posY, posZ, antId and used,
// little-endian, every used byte 0 or 1, and nothing else. Beside the block
// it keeps where each entry's bytes start. Storing the entries is then one
// copy of the block, loading a run of whole entries finds where each ends
// and copies the run at once, and a getter decodes its value from the bytes,
// whatever the host's byte order. Neither an entry nor a byte of the block is
// written when room is made for it (a vector's resize leaves them as they
// are), so that loading sizes its storage once and writes each value a
// single time.
#ifndef GNSSREC_STATIONS_INTERNAL_STATIONTABLE_H_
#define GNSSREC_STATIONS_INTERNAL_STATIONTABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec::internal {

// Where an entry's bytes start in the block.
struct StationEntry {
  StationEntry() {}  // NOLINT: left unwritten on purpose (see above)
  explicit constexpr StationEntry(size_t at_) : at(at_) {}
  size_t at;
};

// One byte of the block.
struct StoredByte {
  StoredByte() {}  // NOLINT: left unwritten on purpose (see above)
  unsigned char b;
};

static_assert(std::is_trivially_copyable_v<StationEntry>);
static_assert(std::is_trivially_copyable_v<StoredByte> &&
              sizeof(StoredByte) == 1);
static_assert(std::numeric_limits<double>::is_iec559);

// An entry's bytes besides its name, in version 2.
constexpr uint32_t kEntrySize = 37;

using StationEntries = std::vector<StationEntry>;
using StationBytes = std::vector<StoredByte>;

// The values of one entry; `name` points into the block it was read from.
// The defaults are those of NetStationInfo, with no name.
struct StationValues {
  int32_t id = -1;
  std::string_view name;
  double posX = 0.0;
  double posY = 0.0;
  double posZ = 0.0;
  int32_t antId = -1;
  bool used = true;
};

// The block as bytes.
inline const unsigned char* DataOf(const StationBytes& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}
inline unsigned char* DataOf(StationBytes& bytes) {
  return reinterpret_cast<unsigned char*>(bytes.data());
}

// The first byte of `entry`; every entry's bytes lie inside `bytes`.
inline const unsigned char* BytesOf(const StationBytes& bytes,
                                    const StationEntry& entry) {
  return DataOf(bytes) + entry.at;
}
inline uint32_t NameLengthOf(const unsigned char* entry) {
  return DecodeLe<uint32_t>(entry + 4);
}
// The entry's bytes after its name: posX, posY, posZ, antId, used.
inline const unsigned char* TailOf(const unsigned char* entry) {
  return entry + 8 + NameLengthOf(entry);
}
inline double DecodeDouble(const unsigned char* in) {
  const uint64_t bits = DecodeLe<uint64_t>(in);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The values of `entry`.
inline StationValues ValuesOf(const StationBytes& bytes,
                              const StationEntry& entry) {
  const unsigned char* p = BytesOf(bytes, entry);
  const unsigned char* tail = TailOf(p);
  StationValues v;
  v.id = static_cast<int32_t>(DecodeLe<uint32_t>(p));
  v.name =
      std::string_view(reinterpret_cast<const char*>(p + 8), NameLengthOf(p));
  v.posX = DecodeDouble(tail);
  v.posY = DecodeDouble(tail + 8);
  v.posZ = DecodeDouble(tail + 16);
  v.antId = static_cast<int32_t>(DecodeLe<uint32_t>(tail + 24));
  v.used = tail[28] != 0;
  return v;
}

// Sets the used flag of `entry`.
inline void SetUsed(StationBytes& bytes, const StationEntry& entry, bool used) {
  unsigned char* p = DataOf(bytes) + entry.at;
  p[8 + NameLengthOf(p) + 28] = used ? 1 : 0;
}

// Appends an entry of `values` (its name copied into the block; a name
// longer than 2^32 - 1 bytes keeps the low 32 bits of its length, as
// storing it value by value would). When making room throws, the exception
// passes on and both are as they were.
void AppendStation(StationEntries& stations, StationBytes& bytes,
                   const StationValues& values);

// Stores every entry as the archive lays it out (version 2), not the count
// before them nor the counters after them. Through the archive every value
// is checked, and the values that do not fit are dropped; through a
// SpanWriter (the record known to fit) the block is copied as it is.
void StoreStations(SOArchive& out, const StationEntries& stations,
                   const StationBytes& bytes);
inline void StoreStations(SpanWriter& out, const StationEntries& stations,
                          const StationBytes& bytes) {
  (void)stations;  // the block holds their bytes, in their order
  out.Bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Loads up to `count` entries of the layout of `version` (1 or 2; version 1
// has no used flag, which stays true) and appends them to `stations` and
// their bytes to `bytes`. Each entry starts from the defaults of
// StationValues; when the bytes run out inside an entry, the values that
// cannot be read keep those defaults and its name gets only the bytes that
// are there. Loading stops at the first entry of which not one value can be
// read any more, so every appended entry holds at least one byte of the
// archive and a hostile count ends with the archive. Room is made only for
// what the remaining bytes can hold. A count of 0 or less loads nothing.
// When making room throws, the exception passes on; the entries appended so
// far stay, and `bytes` then holds exactly theirs.
template <typename Reader>
void LoadStations(Reader& in, uint16_t version, long count,
                  StationEntries& stations, StationBytes& bytes);

}  // namespace gnssrec::internal

#endif  // GNSSREC_STATIONS_INTERNAL_STATIONTABLE_H_
