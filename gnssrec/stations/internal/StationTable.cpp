// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/stations/internal/StationTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gnssrec/core/internal/RecordIO.h"
#include "gnssrec/platform/CString.h"

namespace gnssrec::internal {
namespace {

// Makes `bytes` `size` bytes long, the new ones unwritten. Room is made as
// a vector would (at least twice the capacity), but the bytes held are moved
// as one copy: a vector moves elements that are not trivial one by one.
// When making room throws, the exception passes on and `bytes` is as it was.
void Resize(StationBytes& bytes, size_t size) {
  if (size > bytes.capacity()) {
    StationBytes grown;
    grown.reserve(std::max(size, 2 * bytes.capacity()));
    grown.resize(bytes.size());  // unwritten
    CopyBytes(grown.data(), bytes.data(), bytes.size());
    bytes.swap(grown);
  }
  bytes.resize(size);
}

// Writes the bytes of `v` at `out`, which has room for kEntrySize plus the
// name's length.
void EncodeStation(const StationValues& v, unsigned char* out) {
  const auto length = static_cast<uint32_t>(v.name.size());
  EncodeLe(static_cast<uint32_t>(v.id), out);
  EncodeLe(length, out + 4);
  CopyBytes(out + 8, v.name.data(), v.name.size());
  unsigned char* tail = out + 8 + v.name.size();
  for (double d : {v.posX, v.posY, v.posZ}) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    EncodeLe(bits, tail);
    tail += 8;
  }
  EncodeLe(static_cast<uint32_t>(v.antId), tail);
  tail[4] = v.used ? 1 : 0;
}

// The run of entries that are all there: first where each one ends, with
// one bounds check an entry, then their bytes copied into the block at once
// (version 2, as they are) or entry by entry with a used flag of 1 after
// each (version 1). Stops at the first entry that is not all there (or whose
// name length reads as negative) and returns how many it appended; the room
// not used is given back, also when growing the block throws.
template <bool kWithUsed, typename Reader>
long LoadWholeRun(Reader& in, size_t slots, StationEntries& stations,
                  StationBytes& bytes) {
  constexpr int64_t kFixed = kWithUsed ? 37 : 36;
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
  // load and one addition at most. In the block a run of version 2 lands as
  // it is, after the bytes held; an entry of version 1 lands at d + q, d
  // moving by kEntrySize (the used byte it gains).
  const unsigned char* const first = in.position();
  const unsigned char* b = first;
  int64_t q = 0;  // name bytes read, [0, lim]
  size_t d = bytes.size();
  const uintptr_t shift = reinterpret_cast<uintptr_t>(first) - d;  // mod 2^N
  // Name bytes the entry being read may have and still be all there:
  // negative once its fixed bytes are not. Past 2^31 - 1 + kFixed remaining
  // bytes the rest is left to the entry-by-entry path: within the bound, a
  // name length that fits also reads as non-negative, so one comparison
  // checks both.
  int64_t lim = static_cast<int64_t>(std::min<size_t>(
                    in.Remaining(), size_t{0x7FFFFFFF} + size_t{kFixed})) -
                kFixed;  // [-kFixed, 2^31 - 1]
  StationEntry* const start = stations.data() + held;
  StationEntry* e = start;
  // Whole entries take at least 36 bytes each, so no more than `slots` of
  // them fit in the bytes: the bound never ends the run early.
  StationEntry* const end = e + slots;
  // The used bytes or'ed together: a byte other than 0 or 1 is made 1 in
  // the block.
  unsigned flags = 0;
  // A list's names mostly have one or two lengths (markers of 4 characters,
  // long names of 9), so the loop takes the next entry's address from one of
  // the two last different lengths it met when the name has it: the branch
  // is predicted and the next entry is read before this one's length has
  // been loaded, instead of one entry at a time behind each load.
  // The two: `newer` the last length met that was neither of them then,
  // `older` the one it displaced.
  int64_t newer = -1;
  int64_t older = -1;
  for (; e != end && q <= lim; ++e) {
    const int64_t n = DecodeLe<uint32_t>(b + q + 4);
    int64_t next;
    if (n == newer) {
      next = q + newer;
    } else if (n == older) {
      next = q + older;
    } else {
      next = q + n;
      older = newer;
      newer = n;
    }
    if (next > lim) break;  // one by one
    if constexpr (kWithUsed) {
      // An entry's offset in the block is its address less that of the
      // run's start, plus the bytes held before the run.
      e->at = static_cast<size_t>(reinterpret_cast<uintptr_t>(b + q) - shift);
      flags |= b[next + 36];
    } else {
      e->at = d + static_cast<size_t>(q);
      d += kEntrySize;
    }
    q = next;
    b += kFixed;
    lim -= kFixed;
  }
  const size_t run = static_cast<size_t>(b - first + q);
  if (e == start) return 0;
  const size_t from = bytes.size();
  Resize(bytes, kWithUsed ? from + run : d + static_cast<size_t>(q));
  if constexpr (kWithUsed) {
    CopyBytes(DataOf(bytes) + from, first, run);
    if ((flags & ~1u) != 0) {
      for (const StationEntry* s = start; s != e; ++s) {
        unsigned char* p = DataOf(bytes) + s->at;
        unsigned char& used = p[8 + NameLengthOf(p) + 28];
        used = used != 0 ? 1 : 0;
      }
    }
  } else {
    const unsigned char* p = first;
    for (const StationEntry* s = start; s != e; ++s) {
      const size_t n = DecodeLe<uint32_t>(p + 4);
      unsigned char* out = DataOf(bytes) + s->at;
      CopyBytes(out, p, 36 + n);
      out[36 + n] = 1;
      p += 36 + n;
    }
  }
  cut.keep = static_cast<size_t>(e - stations.data());
  const unsigned char* taken = nullptr;
  in.Take(static_cast<uint32_t>(run), taken);
  return static_cast<long>(cut.keep - held);
}

// Loads one entry value by value while each value is there.
template <typename Reader>
void LoadOne(Reader& in, uint16_t version, StationEntries& stations,
             StationBytes& bytes) {
  StationValues v;
  int id = v.id;
  in >> id;
  v.id = id;
  CString name;
  LoadText(in, name);
  v.name = name.view();
  in >> v.posX >> v.posY >> v.posZ;
  int antId = v.antId;
  in >> antId;
  v.antId = antId;
  if (version >= 2) in >> v.used;
  AppendStation(stations, bytes, v);
}

}  // namespace

void StoreStations(SOArchive& out, const StationEntries& stations,
                   const StationBytes& bytes) {
  for (const StationEntry& s : stations) {
    const StationValues v = ValuesOf(bytes, s);
    out << static_cast<long>(v.id);
    StoreText(out, v.name);
    out << v.posX << v.posY << v.posZ << static_cast<long>(v.antId) << v.used;
  }
}

void AppendStation(StationEntries& stations, StationBytes& bytes,
                   const StationValues& values) {
  const size_t at = bytes.size();
  Resize(bytes, at + kEntrySize + values.name.size());
  EncodeStation(values, DataOf(bytes) + at);
  try {
    stations.push_back(StationEntry(at));
  } catch (...) {
    bytes.resize(at);  // the bytes of no entry
    throw;
  }
}

template <typename Reader>
void LoadStations(Reader& in, uint16_t version, long count,
                  StationEntries& stations, StationBytes& bytes) {
  // Room for the entries the remaining bytes can hold, no more.
  size_t slots = 0;
  if (count > 0) {
    const unsigned long fit = in.Remaining() / (kEntrySize - 1) + 1;
    slots = std::min<unsigned long>(static_cast<unsigned long>(count), fit);
    stations.reserve(stations.size() + slots);
  }
  const long whole = version >= 2
                         ? LoadWholeRun<true>(in, slots, stations, bytes)
                         : LoadWholeRun<false>(in, slots, stations, bytes);
  LoadEntries(
      in, count - whole, [&] { LoadOne(in, version, stations, bytes); },
      [&] {
        bytes.resize(stations.back().at);
        stations.pop_back();
      });
}

template void LoadStations(SpanReader&, uint16_t, long, StationEntries&,
                           StationBytes&);
template void LoadStations(CheckedSpanReader&, uint16_t, long, StationEntries&,
                           StationBytes&);

}  // namespace gnssrec::internal
