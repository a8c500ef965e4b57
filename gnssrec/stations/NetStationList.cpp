#include "gnssrec/stations/NetStationList.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/core/internal/ClassName.h"
#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {
namespace {

constexpr internal::HeaderKind kKind = internal::HeaderOf<NetStationList>();

constexpr long kFixedSize = 22;  // header, count, two counters
constexpr long kEntrySize = 37;  // entry without its name's characters
// Name bytes made room for per entry before loading; station names are
// mostly 4 (marker) or 9 (long marker with country code) characters.
constexpr size_t kNameRoom = 16;
// Names of up to this many bytes are copied as one run of this many bytes:
// the block keeps that much room past the names, and in the archive a name
// is followed by at least 28 bytes of its entry.
constexpr size_t kNameRun = 16;

double DecodeDouble(const unsigned char* in) {
  const uint64_t bits = internal::DecodeLe<uint64_t>(in);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

NetStationList::NetStationList() : NetStationList(0, 0) {}

NetStationList::NetStationList(int issueOfNet, int issueOfUse)
    : RefCount(internal::ClassNameOf<NetStationList>()),
      issueOfNet(issueOfNet),
      issueOfUse(issueOfUse) {}

NetStationList::~NetStationList() = default;

NetStationList& NetStationList::operator=(const NetStationList& other) {
  RefCount::operator=(other);
  ANetStationList::operator=(other);
  if (this != &other) {
    stations = other.stations;
    names = other.names;
    issueOfNet = other.issueOfNet;
    issueOfUse = other.issueOfUse;
  }
  return *this;
}

bool NetStationList::AddStation(long id, CString name, double x, double y,
                                double z, long antId, bool used) {
  const NetStationInfo info(id, std::move(name), x, y, z, antId, used);
  Entry& entry = stations.emplace_back(kNewEntry);
  entry.id = info.id;
  entry.antId = info.antId;
  entry.posX = info.posX;
  entry.posY = info.posY;
  entry.posZ = info.posZ;
  entry.used = info.used;
  SetName(entry, info.name.view());
  return true;
}

NetStationList::NameBlock::NameBlock(std::vector<char, Unwritten<char>>& names,
                                     size_t room)
    : names_(names), used_(names.size()) {
  names_.resize(used_ + room);
}

NetStationList::NameBlock::~NameBlock() { names_.resize(used_); }

void NetStationList::NameBlock::Grow(size_t length) {
  names_.resize(std::max(used_ + length, 2 * names_.size()));
}

inline void NetStationList::NameBlock::Add(Entry& entry, const void* name,
                                           uint32_t length) {
  const size_t used = used_;  // kept in a register across the byte stores
  if (names_.size() - used < length) Grow(length);
  entry.nameOffset = used;
  entry.nameLength = length;
  internal::CopyBytes(&names_[used], name, length);
  used_ = used + length;
}

void NetStationList::SetName(Entry& entry, std::string_view name) {
  entry.nameOffset = names.size();
  entry.nameLength = static_cast<uint32_t>(name.size());
  names.insert(names.end(), name.begin(), name.end());
}

void NetStationList::Clear() {
  stations.clear();
  names.clear();
}

NotifyData* NetStationList::Clone() {
  RecordPtr<NetStationList> copy(new NetStationList(issueOfNet, issueOfUse));
  for (long i = 0; i < GetCount(); ++i) {
    copy->AddStation(GetId(i), GetName(i), GetPosX(i), GetPosY(i), GetPosZ(i),
                     GetAntId(i), bUsed(i));
  }
  return copy.release();
}

int NetStationList::Delete() {
  delete this;
  return 1;
}

template <bool kLoadOnly>
int NetStationList::Transfer(SOArchive& archive, bool* complete) {
  const auto store = [this](auto& out) {
    out << static_cast<long>(stations.size());
    if constexpr (std::is_same_v<std::decay_t<decltype(out)>,
                                 internal::SpanWriter> &&
                  internal::kLittleEndianHost) {
      // The whole record fits: each entry is its two runs of fields and its
      // name. The second run is copied with the 3 padding bytes behind it;
      // they land on bytes written again next (the next entry or the
      // counters), so every byte ends up as the value-by-value store has it.
      static_assert(offsetof(Entry, nameLength) == 4);
      static_assert(offsetof(Entry, posX) == 8);
      static_assert(offsetof(Entry, posY) == 16);
      static_assert(offsetof(Entry, posZ) == 24);
      static_assert(offsetof(Entry, antId) == 32);
      static_assert(offsetof(Entry, used) == 36 && sizeof(bool) == 1);
      static_assert(sizeof(Entry) >= 40);
      static_assert(std::numeric_limits<double>::is_iec559);
      unsigned char* at = out.position();
      for (const Entry& s : stations) {
        const auto* fields = reinterpret_cast<const unsigned char*>(&s);
        std::memcpy(at, fields, 8);
        internal::CopyBytes(at + 8, names.data() + s.nameOffset, s.nameLength);
        at += 8 + s.nameLength;
        std::memcpy(at, fields + 8, 32);
        at += 29;
      }
      out.Advance(static_cast<size_t>(at - out.position()));
      out << issueOfNet << issueOfUse;
      return;
    }
    for (const Entry& s : stations) {
      out << static_cast<long>(s.id);
      internal::StoreText(out, NameOf(s));
      out << s.posX << s.posY << s.posZ << static_cast<long>(s.antId) << s.used;
    }
    out << issueOfNet << issueOfUse;
  };
  const auto load = [this](auto& in, uint16_t version) {
    if (version == 0) return;
    long count = 0;
    in >> count;
    // An entry's bytes besides its name: id and length before it, then the
    // position, antId and (version 2) used.
    const uint32_t tail = version >= 2 ? 29 : 28;
    const uint32_t fixed = 8 + tail;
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
    // The run of entries that are all there, read straight from the bytes
    // into room made for them at once: one bounds check, two block copies
    // and one name copy each.
    long whole = 0;
    if constexpr (internal::kLittleEndianHost) {
      static_assert(kNameRun <= 28);
      // The room is cut back to the entries read when the run ends, also
      // when growing the names throws.
      struct CutBack {
        std::vector<Entry, Unwritten<Entry>>& entries;
        size_t keep;
        ~CutBack() { entries.resize(keep); }
      } cut{stations, stations.size()};
      const size_t held = cut.keep;
      stations.resize(held + slots);  // unwritten
      // One loop per layout, so that the entry size is a constant.
      const auto run = [&](auto with_used) {
        constexpr uint32_t kFixed = decltype(with_used)::value ? 37 : 36;
        const unsigned char* const first = in.position();
        const unsigned char* p = first;
        uint32_t left = in.Remaining();
        Entry* e = stations.data() + held;
        // Whole entries take at least 36 bytes each, so no more than `slots`
        // of them fit in the bytes: the bound never ends the run early.
        Entry* const end = e + slots;
        char* at = block.data();
        size_t used = block.used();
        size_t size = block.size();
        for (; e != end && left >= kFixed; ++e) {
          const uint32_t n = internal::DecodeLe<uint32_t>(p + 4);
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
          if constexpr (decltype(with_used)::value) {
            e->used = p[8 + n + 28] != 0;
          } else {
            e->used = true;
          }
          e->nameOffset = used;
          // In runs of kNameRun bytes: the last run reads at most
          // kNameRun - 1 bytes past the name, which the entry's fields
          // after it hold, and writes them into the room past the name.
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
      };
      whole = version >= 2 ? run(std::true_type{}) : run(std::false_type{});
    }
    internal::LoadEntries(
        in, count - whole,
        [&] {
          // An entry that is all there is read with one bounds check.
          if (in.Remaining() >= 8) {
            const unsigned char* p = in.position();
            const int32_t length =
                static_cast<int32_t>(internal::DecodeLe<uint32_t>(p + 4));
            const uint32_t left = in.Remaining() - 8;
            if (length >= 0 && static_cast<uint32_t>(length) <= left &&
                left - static_cast<uint32_t>(length) >= tail) {
              const uint32_t n = static_cast<uint32_t>(length);  // [0, left]
              in.Take(8 + n + tail, p);
              const unsigned char* q = p + 8 + n;
              Entry& e = stations.emplace_back(kNewEntry);
              e.id = static_cast<int32_t>(internal::DecodeLe<uint32_t>(p));
              e.posX = DecodeDouble(q);
              e.posY = DecodeDouble(q + 8);
              e.posZ = DecodeDouble(q + 16);
              e.antId =
                  static_cast<int32_t>(internal::DecodeLe<uint32_t>(q + 24));
              if (version >= 2) e.used = q[28] != 0;
              block.Add(e, p + 8, n);
              return;
            }
          }
          // Each entry starts from the defaults and is read in place.
          Entry& e = stations.emplace_back(kNewEntry);
          // Cut short: each value is read while it is there.
          int id = e.id;
          in >> id;
          e.id = id;
          CString name;
          internal::LoadText(in, name);
          in >> e.posX >> e.posY >> e.posZ;
          int antId = e.antId;
          in >> antId;
          e.antId = antId;
          if (version >= 2) in >> e.used;
          block.Add(e, name.GetString(),
                    static_cast<uint32_t>(name.GetLength()));
        },
        [&] { stations.pop_back(); });
    in >> issueOfNet;
    if (version >= 2) in >> issueOfUse;
  };
  return internal::SerializeRecord<kLoadOnly>(
      archive, kKind, [this] { return BinarySize(); }, store, load, complete);
}

int NetStationList::Serialize(SOArchive& archive) {
  return Transfer<false>(archive, nullptr);
}
int NetStationList::Load(SOArchive& archive, bool& complete) {
  return Transfer<true>(archive, &complete);
}

long NetStationList::BinarySize() {
  return kFixedSize + kEntrySize * static_cast<long>(stations.size()) +
         static_cast<long>(names.size());
}

const NetStationList::Entry* NetStationList::At(long index) const {
  if (static_cast<unsigned long>(index) >= stations.size()) return nullptr;
  return &stations[static_cast<size_t>(index)];
}

long NetStationList::GetCount() { return static_cast<long>(stations.size()); }

long NetStationList::GetId(long index) {
  const Entry* s = At(index);
  return s != nullptr ? s->id : -1;
}

CString NetStationList::GetName(long index) {
  const Entry* s = At(index);
  return s != nullptr ? CString(NameOf(*s)) : CString();
}

double NetStationList::GetPosX(long index) {
  const Entry* s = At(index);
  return s != nullptr ? s->posX : 0.0;
}

double NetStationList::GetPosY(long index) {
  const Entry* s = At(index);
  return s != nullptr ? s->posY : 0.0;
}

double NetStationList::GetPosZ(long index) {
  const Entry* s = At(index);
  return s != nullptr ? s->posZ : 0.0;
}

long NetStationList::GetAntId(long index) {
  const Entry* s = At(index);
  return s != nullptr ? s->antId : -1;
}

bool NetStationList::bUsed(long index) {
  const Entry* s = At(index);
  return s != nullptr && s->used;
}

bool NetStationList::SetActive(long index, bool active) {
  if (At(index) == nullptr) return false;
  stations[static_cast<size_t>(index)].used = active;
  return true;
}

int NetStationList::GetIssueOfNet() { return issueOfNet; }

int NetStationList::GetIssueOfUse() { return issueOfUse; }

int NetStationList::IssueOfUseIncr() {
  // (issueOfUse + 1) % 255, computed without overflow for any stored value.
  issueOfUse = static_cast<int>((static_cast<long long>(issueOfUse) + 1) % 255);
  return issueOfUse;
}

}  // namespace gnssrec
