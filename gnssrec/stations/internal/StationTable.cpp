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
  // Out of line: the loading loops keep their registers for the names.
  [[gnu::noinline]] void MakeRoom(size_t used, size_t length) {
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
[[gnu::noinline]] long LoadWholeRun(Reader& in, size_t slots,
                                    StationEntries& stations,
                                    NameBlock& block) {
  constexpr size_t kFixed = kWithUsed ? 37 : 36;
  if (slots == 0) return 0;
  struct CutBack {
    StationEntries& entries;
    size_t keep;
    ~CutBack() { entries.resize(keep); }
  } cut{stations, stations.size()};
  const size_t held = cut.keep;
  stations.resize(held + slots);  // unwritten
  // The entries' bytes are read at b + q: b moves by kFixed an entry and q
  // by its name's length, so the address of the next entry waits on one
  // load and one addition.
  const unsigned char* const first = in.position();
  const unsigned char* b = first;
  int64_t q = 0;  // name bytes read, [0, lim]
  // Name bytes the entry being read may have and still be all there:
  // negative once its fixed bytes are not. Past 2^31 - 1 + kFixed remaining
  // bytes the rest is left to the entry-by-entry path: within the bound, a
  // name length that fits also reads as non-negative, so one comparison
  // checks both.
  int64_t lim = static_cast<int64_t>(std::min<size_t>(
                    in.Remaining(), size_t{0x7FFFFFFF} + kFixed)) -
                static_cast<int64_t>(kFixed);  // [-kFixed, 2^31 - 1]
  StationEntry* e = stations.data() + held;
  // Whole entries take at least 36 bytes each, so no more than `slots` of
  // them fit in the bytes: the bound never ends the run early.
  StationEntry* const end = e + slots;
  // The run's names go to at + q. Room is kept for a run of kNameRun bytes
  // past every name (a block made for one or more entries has at least that
  // much): a name fits while q + its length <= room.
  const size_t used = block.used();
  char* at = block.data() + used;
  int64_t room = static_cast<int64_t>(block.size() - kNameRun - used);
  // The loop that copies makes no call and copies names of up to kNameRun
  // bytes, so that its values stay in registers; a name that is longer or
  // does not fit in the block leaves it for the steps after it.
  //
  // A list's names mostly have one length, so the loop takes the next
  // entry's address from the last length when the name has it: the branch
  // is predicted and the next entry is read before this one's length has
  // been loaded, instead of one entry at a time behind each load.
  int64_t last_length = -1;
  for (;;) {
    int64_t n = 0;
    for (; e != end && q <= lim; ++e) {
      n = DecodeLe<uint32_t>(b + q + 4);
      int64_t next;
      if (n == last_length) {
        next = q + last_length;
      } else {
        next = q + n;
        last_length = n;
      }
      if (next > lim) break;  // one by one
      if (next > room || n > static_cast<int64_t>(kNameRun)) break;
      auto* fields = reinterpret_cast<unsigned char*>(e);
      std::memcpy(fields, b + q, 8);              // id, name length
      std::memcpy(fields + 8, b + next + 8, 28);  // position, antId
      e->used = kWithUsed ? b[next + 36] != 0 : true;
      e->nameOffset = used + static_cast<size_t>(q);
      // One run of kNameRun bytes: it reads at most kNameRun - 1 bytes past
      // the name, which the entry's fields after it hold, and writes them
      // into the room past the name.
      std::memcpy(at + q, b + q + 8, kNameRun);
      q = next;
      b += kFixed;
      lim -= kFixed;
    }
    if (e == end || q > lim || q + n > lim) break;
    if (q + n > room) {
      cut.keep = static_cast<size_t>(e - stations.data());
      block.MakeRoom(used + static_cast<size_t>(q),
                     static_cast<size_t>(n) + kNameRun);
      at = block.data() + used;
      room = static_cast<int64_t>(block.size() - kNameRun - used);
    }
    // The entry as above, its name in runs of kNameRun bytes.
    auto* fields = reinterpret_cast<unsigned char*>(e);
    std::memcpy(fields, b + q, 8);
    std::memcpy(fields + 8, b + q + n + 8, 28);
    e->used = kWithUsed ? b[q + n + 36] != 0 : true;
    e->nameOffset = used + static_cast<size_t>(q);
    for (int64_t c = 0; c < n; c += kNameRun) {
      std::memcpy(at + q + c, b + q + 8 + c, kNameRun);
    }
    q += n;
    b += kFixed;
    lim -= kFixed;
    ++e;
  }
  block.Commit(used + static_cast<size_t>(q));
  cut.keep = static_cast<size_t>(e - stations.data());
  const unsigned char* taken = nullptr;
  in.Take(static_cast<uint32_t>(b - first + q), taken);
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
