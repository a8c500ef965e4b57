// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/stations/NetStationList.h"

#include <utility>

#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/core/internal/ClassName.h"
#include "gnssrec/core/internal/RecordIO.h"
#include "gnssrec/stations/internal/StationTable.h"

namespace gnssrec {
namespace {

// Keeps the station list as one block of archive-format bytes, a table of where each entry starts
// in it, and two issue counters. Adding, loading and SetActive go through the StationTable
// helpers, which keep block and table in step, while the getters find an entry with At and decode
// its value from the block. Serialize and Load share Transfer, which hands a storing and a loading
// step to the record protocol.
constexpr internal::HeaderKind kKind = internal::HeaderOf<NetStationList>();

constexpr long kFixedSize = 22;  // header, count, two counters

}  // namespace

NetStationList::NetStationList() : NetStationList(0, 0) {}

// RefCount is a virtual base, so the most derived class has to initialise it here.
NetStationList::NetStationList(int issueOfNet, int issueOfUse)
    : RefCount(internal::ClassNameOf<NetStationList>()),
      issueOfNet(issueOfNet),
      issueOfUse(issueOfUse) {}

NetStationList::~NetStationList() = default;

NetStationList& NetStationList::operator=(const NetStationList& other) {
  RefCount::operator=(other);
  ANetStationList::operator=(other);
  if (this != &other) {
    // Table and block are copied together because each offset in `stations` is valid only for the
    // `bytes` it was made with.
    stations = other.stations;
    bytes = other.bytes;
    issueOfNet = other.issueOfNet;
    issueOfUse = other.issueOfUse;
  }
  return *this;
}

bool NetStationList::AddStation(long id, CString name, double x, double y,
                                double z, long antId, bool used) {
  // Going through NetStationInfo narrows both identifiers to 32 bits: with a 64-bit long, an id of
  // 4294967297 is kept as 1. `info` also owns the name that the view below points into until the
  // bytes are appended.
  const NetStationInfo info(id, std::move(name), x, y, z, antId, used);
  internal::AppendStation(
      stations, bytes,
      internal::StationValues{info.id, info.name.view(), info.posX, info.posY,
                              info.posZ, info.antId, info.used});
  return true;
}

void NetStationList::Clear() {
  stations.clear();
  bytes.clear();
}

NotifyData* NetStationList::Clone() {
  // The copy stays with the RecordPtr while entries are added, and release hands it to the caller.
  RecordPtr<NetStationList> copy(new NetStationList(issueOfNet, issueOfUse));
  for (long i = 0; i < GetCount(); ++i) {
    copy->AddStation(GetId(i), GetName(i), GetPosX(i), GetPosY(i), GetPosZ(i),
                     GetAntId(i), bUsed(i));
  }
  return copy.release();
}

int NetStationList::Delete() {
  // The list must have been made with new, and no member may be touched after this.
  delete this;
  return 1;
}

template <bool kLoadOnly>
int NetStationList::Transfer(SOArchive& archive, bool* complete) {
  const auto store = [this](auto& out) {
    out << static_cast<long>(stations.size());
    internal::StoreStations(out, stations, bytes);
    out << issueOfNet << issueOfUse;
  };
  // The reads follow the order of `store`. Version 0 leaves entries and counters as they are, and
  // version 1 leaves issueOfUse at its present value.
  const auto load = [this](auto& in, uint16_t version) {
    if (version == 0) return;
    long count = 0;
    in >> count;
    internal::LoadStations(in, version, count, stations, bytes);
    in >> issueOfNet;
    if (version >= 2) in >> issueOfUse;
  };
  return internal::SerializeRecord<kLoadOnly>(
      archive, kKind, [this] { return BinarySize(); }, store, load, complete);
}

// Flattened: storing is a few copies, and the compiler otherwise keeps the
// record protocol's storing steps as a call of their own, a fifth more
// instructions for a list of one entry.
[[gnu::flatten]] int NetStationList::Serialize(SOArchive& archive) {
  return Transfer<false>(archive, nullptr);
}
int NetStationList::Load(SOArchive& archive, bool& complete) {
  return Transfer<true>(archive, &complete);
}

// Names of 4 and 9 characters give 22 + 41 + 46 = 109.
long NetStationList::BinarySize() {
  // The block holds every entry's bytes as they are stored.
  return kFixedSize + static_cast<long>(bytes.size());
}

const internal::StationEntry* NetStationList::At(long index) const {
  // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
  if (static_cast<unsigned long>(index) >= stations.size()) return nullptr;
  return &stations[static_cast<size_t>(index)];
}

long NetStationList::GetCount() { return static_cast<long>(stations.size()); }

// An index outside the list gives -1, which a stored id may also be.
long NetStationList::GetId(long index) {
  const internal::StationEntry* s = At(index);
  return s != nullptr ? internal::ValuesOf(bytes, *s).id : -1;
}

CString NetStationList::GetName(long index) {
  const internal::StationEntry* s = At(index);
  return s != nullptr ? CString(internal::ValuesOf(bytes, *s).name) : CString();
}

double NetStationList::GetPosX(long index) {
  const internal::StationEntry* s = At(index);
  return s != nullptr ? internal::ValuesOf(bytes, *s).posX : 0.0;
}

double NetStationList::GetPosY(long index) {
  const internal::StationEntry* s = At(index);
  return s != nullptr ? internal::ValuesOf(bytes, *s).posY : 0.0;
}

double NetStationList::GetPosZ(long index) {
  const internal::StationEntry* s = At(index);
  return s != nullptr ? internal::ValuesOf(bytes, *s).posZ : 0.0;
}

long NetStationList::GetAntId(long index) {
  const internal::StationEntry* s = At(index);
  return s != nullptr ? internal::ValuesOf(bytes, *s).antId : -1;
}

bool NetStationList::bUsed(long index) {
  const internal::StationEntry* s = At(index);
  return s != nullptr && internal::ValuesOf(bytes, *s).used;
}

// Overwrites the flag byte in place, so no offset moves; true means the index was valid, not that
// the flag changed.
bool NetStationList::SetActive(long index, bool active) {
  const internal::StationEntry* s = At(index);
  if (s == nullptr) return false;
  internal::SetUsed(bytes, *s, active);
  return true;
}

int NetStationList::GetIssueOfNet() { return issueOfNet; }

int NetStationList::GetIssueOfUse() { return issueOfUse; }

// 253 becomes 254 and 254 wraps to 0; the largest int, 2147483647, gives 128.
int NetStationList::IssueOfUseIncr() {
  // (issueOfUse + 1) % 255, computed without overflow for any stored value.
  issueOfUse = static_cast<int>((static_cast<long long>(issueOfUse) + 1) % 255);
  return issueOfUse;
}

}  // namespace gnssrec
