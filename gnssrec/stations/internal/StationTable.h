// SPDX-License-Identifier: BSD-2-Clause
// The entries of a NetStationList as the list keeps them, and the one place
// that moves them between the list and the archive.
//
// An entry holds the fields of NetStationInfo; its name's characters lie in
// one block for the whole list, one name after the other in the order of the
// entries, so that loading and storing copy them without a text object per
// entry. The fields lie in the order of the archive (id and name length, then
// position, antId and used), so that a little-endian host moves each run of
// them as one block. Neither an entry nor a character of the block is written
// when room is made for it (a vector's resize leaves them as they are), so
// that loading sizes its storage once and writes each value a single time.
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

struct StationEntry {
  StationEntry() {}  // NOLINT: left unwritten on purpose (see above)
  constexpr StationEntry(int32_t id_, uint32_t name_length, double x, double y,
                         double z, int32_t ant_id, bool used_,
                         size_t name_offset)
      : id(id_),
        nameLength(name_length),
        posX(x),
        posY(y),
        posZ(z),
        antId(ant_id),
        used(used_),
        nameOffset(name_offset) {}

  int32_t id;
  uint32_t nameLength;  // characters
  double posX;
  double posY;
  double posZ;
  int32_t antId;
  bool used;
  size_t nameOffset;  // in the names block
};

// One character of the names block.
struct NameChar {
  NameChar() {}  // NOLINT: left unwritten on purpose (see above)
  char c;
};

// The bulk paths copy entries and names as bytes, in the archive's order.
static_assert(std::is_trivially_copyable_v<StationEntry>);
static_assert(std::is_trivially_copyable_v<NameChar> && sizeof(NameChar) == 1);
static_assert(offsetof(StationEntry, nameLength) == 4);
static_assert(offsetof(StationEntry, posX) == 8);
static_assert(offsetof(StationEntry, posY) == 16);
static_assert(offsetof(StationEntry, posZ) == 24);
static_assert(offsetof(StationEntry, antId) == 32);
static_assert(offsetof(StationEntry, used) == 36 && sizeof(bool) == 1);
static_assert(sizeof(StationEntry) >= 40);
static_assert(std::numeric_limits<double>::is_iec559);

// An entry's bytes in the archive besides its name, in version 2.
constexpr uint32_t kEntrySize = 37;

using StationEntries = std::vector<StationEntry>;
using StationNames = std::vector<NameChar>;

// The defaults of NetStationInfo, with no name.
inline constexpr StationEntry kNewStation{-1, 0, 0.0, 0.0, 0.0, -1, true, 0};

// The characters of `entry`'s name; every entry's name lies inside `names`.
inline std::string_view NameOf(const StationNames& names,
                               const StationEntry& entry) {
  return std::string_view(
      reinterpret_cast<const char*>(names.data()) + entry.nameOffset,
      entry.nameLength);
}

// Appends `entry` with `name` as its name (its own name fields are set).
// When making room throws, the exception passes on and both are as they were.
void AppendStation(StationEntries& stations, StationNames& names,
                   StationEntry entry, std::string_view name);

// Stores every entry as the archive lays it out (version 2: id, name length,
// name, posX, posY, posZ, antId, used), not the count before them nor the
// counters after them. Through the archive every value is checked, and the
// values that do not fit are dropped. Through a SpanWriter the record is
// known to fit; on a little-endian host the fields are then copied in runs
// that may write up to 3 bytes past the last entry, into the room of the
// counters the caller stores next.
void StoreStations(SOArchive& out, const StationEntries& stations,
                   const StationNames& names);
void StoreStationsByValue(SpanWriter& out, const StationEntries& stations,
                          const StationNames& names);
inline void StoreStations(SpanWriter& out, const StationEntries& stations,
                          const StationNames& names) {
  if constexpr (!kLittleEndianHost) {
    StoreStationsByValue(out, stations, names);
  } else {
    // Each entry is its two runs of fields and its name. The second run is
    // copied with the 3 padding bytes behind it; they land on bytes written
    // again next (the next entry or the caller's counters), so every byte
    // ends up as the value-by-value store has it. A name that has 16 bytes
    // of the block from its start on is copied as one run of 16 bytes (and
    // the rest of a longer one after it): the bytes past the name land on
    // the entry's fields, written next.
    const auto* const block =
        reinterpret_cast<const unsigned char*>(names.data());
    // The last name start with 16 bytes of the block behind it; negative
    // when the block is shorter.
    const int64_t last = static_cast<int64_t>(names.size()) - 16;
    unsigned char* at = out.position();
    for (const StationEntry& s : stations) {
      const auto* fields = reinterpret_cast<const unsigned char*>(&s);
      const size_t n = s.nameLength;
      const size_t from = s.nameOffset;
      std::memcpy(at, fields, 8);
      if (static_cast<int64_t>(from) <= last) {
        std::memcpy(at + 8, block + from, 16);
        if (n > 16) CopyBytes(at + 24, block + from + 16, n - 16);
      } else {
        CopyBytes(at + 8, block + from, n);
      }
      at += 8 + n;
      std::memcpy(at, fields + 8, 32);
      at += kEntrySize - 8;
    }
    out.Advance(static_cast<size_t>(at - out.position()));
  }
}

// Loads up to `count` entries of the layout of `version` (1 or 2; version 1
// has no used flag, which stays true) and appends them to `stations` and
// their names to `names`. Each entry starts from kNewStation; when the bytes
// run out inside an entry, the values that cannot be read keep those
// defaults and its name gets only the bytes that are there. Loading stops at
// the first entry of which not one value can be read any more, so every
// appended entry holds at least one byte of the archive and a hostile count
// ends with the archive. Room is made only for what the remaining bytes can
// hold. A count of 0 or less loads nothing. When making room throws, the
// exception passes on; the entries appended so far stay, and `names` then
// holds exactly their names.
template <typename Reader>
void LoadStations(Reader& in, uint16_t version, long count,
                  StationEntries& stations, StationNames& names);

}  // namespace gnssrec::internal

#endif  // GNSSREC_STATIONS_INTERNAL_STATIONTABLE_H_
