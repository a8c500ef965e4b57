// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/stations/internal/StationTable.h"

#include <algorithm>
#include <cstring>

#include "gnssrec/core/internal/RecordIO.h"
#include "gnssrec/platform/CString.h"

namespace gnssrec::internal {
namespace {

// Name bytes made room for per entry before loading; station names are
// mostly 4 (marker) or 9 (long marker with country code) characters.
constexpr size_t kNameRoom = 16;
// Names of up to this many bytes are copied as one run of this many bytes:
// the block keeps that much room past the names, and in the archive a name
// is followed by at least 28 bytes of its entry.
constexpr size_t kNameRun = 16;
static_assert(kNameRun <= 28);

double DecodeDouble(const unsigned char* in) {
  const uint64_t bits = DecodeLe<uint64_t>(in);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Appends names while a list is loaded: `names` is grown once by the room
// the archive's bytes justify and written in place (grown again only when a
// name does not fit), and cut back to the names it holds when the block
// goes, also when loading throws.
class NameBlock {
 public:
  NameBlock(StationNames& names, size_t room)
      : names_(names), used_(names.size()) {
    names_.resize(used_ + room);
  }
  ~NameBlock() { names_.resize(used_); }
  NameBlock(const NameBlock&) = delete;
  NameBlock& operator=(const NameBlock&) = delete;

  // Appends the `length` bytes of `name` as the name of `entry`.
  void Add(StationEntry& entry, const void* name, uint32_t length) {
    const size_t used = used_;  // kept in a register across the byte stores
    if (names_.size() - used < length) Grow(length);
    entry.nameOffset = used;
    entry.nameLength = length;
    CopyBytes(data() + used, name, length);
    used_ = used + length;
  }
  // For a caller that writes names in place: the first used() bytes hold
  // names and size() bytes may be written at data(). Commit(used) makes the
  // first `used` bytes the names held; MakeRoom(used, n) commits `used` and
  // grows the block to at least n bytes past it (data() moves).
  size_t used() const { return used_; }
  size_t size() const { return names_.size(); }
  char* data() { return reinterpret_cast<char*>(names_.data()); }
  void Commit(size_t used) { used_ = used; }
  void MakeRoom(size_t used, size_t length) {
    used_ = used;
    Grow(length);
  }

 private:
  // Makes room for at least `length` more bytes.
  void Grow(size_t length) {
    names_.resize(std::max(used_ + length, 2 * names_.size()));
  }

  StationNames& names_;
  size_t used_;  // bytes of names_ that hold names; the rest is room
};

// The run of entries that are all there, read straight from the bytes into
// room made for `slots` of them at once: one bounds check, two block copies
// and one name copy each. Stops at the first entry that is not all there (or
// whose name length reads as negative) and returns how many it appended;
// the room not used is given back, also when growing the names throws.
// Little-endian hosts only: the fields are copied as the archive has them.
template <bool kWithUsed, typename Reader>
long LoadWholeRun(Reader& in, size_t slots, StationEntries& stations,
                  NameBlock& block) {
  constexpr uint32_t kFixed = kWithUsed ? 37 : 36;
  struct CutBack {
    StationEntries& entries;
    size_t keep;
    ~CutBack() { entries.resize(keep); }
  } cut{stations, stations.size()};
  const size_t held = cut.keep;
  stations.resize(held + slots);  // unwritten
  const unsigned char* const first = in.position();
  const unsigned char* p = first;
  uint32_t left = in.Remaining();
  StationEntry* e = stations.data() + held;
  // Whole entries take at least 36 bytes each, so no more than `slots` of
  // them fit in the bytes: the bound never ends the run early.
  StationEntry* const end = e + slots;
  char* at = block.data();
  size_t used = block.used();
  size_t size = block.size();
  for (; e != end && left >= kFixed; ++e) {
    const uint32_t n = DecodeLe<uint32_t>(p + 4);
    if (n > 0x7FFFFFFFu || n > left - kFixed) break;  // one by one
    if (size - used < size_t{n} + kNameRun) {
      cut.keep = static_cast<size_t>(e - stations.data());
      block.MakeRoom(used, size_t{n} + kNameRun);
      at = block.data();
      size = block.size();
    }
    auto* fields = reinterpret_cast<unsigned char*>(e);
    std::memcpy(fields, p, 8);               // id, name length
    std::memcpy(fields + 8, p + 8 + n, 28);  // position, antId
    e->used = kWithUsed ? p[8 + n + 28] != 0 : true;
    e->nameOffset = used;
    // In runs of kNameRun bytes: the last run reads at most kNameRun - 1
    // bytes past the name, which the entry's fields after it hold, and
    // writes them into the room past the name.
    for (uint32_t c = 0; c < n; c += kNameRun) {
      std::memcpy(at + used + c, p + 8 + c, kNameRun);
    }
    used += n;
    p += kFixed + n;
    left -= kFixed + n;
  }
  block.Commit(used);
  cut.keep = static_cast<size_t>(e - stations.data());
  const unsigned char* taken = nullptr;
  in.Take(static_cast<uint32_t>(p - first), taken);
  return static_cast<long>(cut.keep - held);
}

// Loads one entry: with one bounds check when it is all there, else value by
// value while each value is there.
template <typename Reader>
void LoadOne(Reader& in, uint16_t version, StationEntries& stations,
             NameBlock& block) {
  // An entry's bytes after its name: the position, antId and (version 2)
  // used.
  const uint32_t tail = version >= 2 ? 29 : 28;
  if (in.Remaining() >= 8) {
    const unsigned char* p = in.position();
    const int32_t length = static_cast<int32_t>(DecodeLe<uint32_t>(p + 4));
    const uint32_t left = in.Remaining() - 8;
    if (length >= 0 && static_cast<uint32_t>(length) <= left &&
        left - static_cast<uint32_t>(length) >= tail) {
      const uint32_t n = static_cast<uint32_t>(length);  // [0, left]
      in.Take(8 + n + tail, p);
      const unsigned char* q = p + 8 + n;
      StationEntry& e = stations.emplace_back(kNewStation);
      e.id = static_cast<int32_t>(DecodeLe<uint32_t>(p));
      e.posX = DecodeDouble(q);
      e.posY = DecodeDouble(q + 8);
      e.posZ = DecodeDouble(q + 16);
      e.antId = static_cast<int32_t>(DecodeLe<uint32_t>(q + 24));
      if (version >= 2) e.used = q[28] != 0;
      block.Add(e, p + 8, n);
      return;
    }
  }
  StationEntry& e = stations.emplace_back(kNewStation);
  int id = e.id;
  in >> id;
  e.id = id;
  CString name;
  LoadText(in, name);
  in >> e.posX >> e.posY >> e.posZ;
  int antId = e.antId;
  in >> antId;
  e.antId = antId;
  if (version >= 2) in >> e.used;
  block.Add(e, name.GetString(), static_cast<uint32_t>(name.GetLength()));
}

// Every value through the sink's own operators.
template <typename Sink>
void StoreByValue(Sink& out, const StationEntries& stations,
                  const StationNames& names) {
  for (const StationEntry& s : stations) {
    out << static_cast<long>(s.id);
    StoreText(out, NameOf(names, s));
    out << s.posX << s.posY << s.posZ << static_cast<long>(s.antId) << s.used;
  }
}

}  // namespace

void StoreStations(SOArchive& out, const StationEntries& stations,
                   const StationNames& names) {
  StoreByValue(out, stations, names);
}

void StoreStationsByValue(SpanWriter& out, const StationEntries& stations,
                          const StationNames& names) {
  StoreByValue(out, stations, names);
}

void AppendStation(StationEntries& stations, StationNames& names,
                   StationEntry entry, std::string_view name) {
  entry.nameOffset = names.size();
  entry.nameLength = static_cast<uint32_t>(name.size());
  const size_t at = names.size();
  names.resize(at + name.size());
  CopyBytes(names.data() + at, name.data(), name.size());
  try {
    stations.push_back(entry);
  } catch (...) {
    names.resize(at);  // the name of no entry
    throw;
  }
}

template <typename Reader>
void LoadStations(Reader& in, uint16_t version, long count,
                  StationEntries& stations, StationNames& names) {
  // An entry's bytes besides its name: id and length before it, then the
  // position, antId and (version 2) used.
  const uint32_t fixed = version >= 2 ? kEntrySize : kEntrySize - 1;
  // Room for the entries the remaining bytes can hold, no more; for their
  // names, kNameRoom bytes for each entry that both count and bytes allow,
  // at most the bytes those entries leave. Longer names grow the block.
  size_t name_room = 0;
  size_t slots = 0;  // entries made room for
  if (count > 0) {
    const unsigned long fit = in.Remaining() / (kEntrySize - 1) + 1;
    slots = std::min<unsigned long>(static_cast<unsigned long>(count), fit);
    stations.reserve(stations.size() + slots);
    const unsigned long full = std::min<unsigned long>(
        static_cast<unsigned long>(count), in.Remaining() / fixed);
    name_room = std::min<size_t>(in.Remaining() - full * fixed,  // >= 0
                                 full * kNameRoom) +
                kNameRun;
  }
  NameBlock block(names, name_room);
  long whole = 0;
  if constexpr (kLittleEndianHost) {
    whole = version >= 2 ? LoadWholeRun<true>(in, slots, stations, block)
                         : LoadWholeRun<false>(in, slots, stations, block);
  }
  LoadEntries(
      in, count - whole, [&] { LoadOne(in, version, stations, block); },
      [&] { stations.pop_back(); });
}

template void LoadStations(SpanReader&, uint16_t, long, StationEntries&,
                           StationNames&);
template void LoadStations(CheckedSpanReader&, uint16_t, long, StationEntries&,
                           StationNames&);

}  // namespace gnssrec::internal
