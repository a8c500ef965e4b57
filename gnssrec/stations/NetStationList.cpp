#include "gnssrec/stations/NetStationList.h"

#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {
namespace {

constexpr internal::RecordKind kKind{
    NetStationList::kTag, internal::ClassChecksum("NetStationList"),
    NetStationList::kVersion, NetStationList::kVersion};

constexpr long kFixedSize = 22;  // header, count, two counters
constexpr long kEntrySize = 37;  // entry without its name's characters

}  // namespace

NetStationList::NetStationList() : NetStationList(0, 0) {}

NetStationList::NetStationList(int issueOfNet, int issueOfUse)
    : RefCount("NetStationList"),
      issueOfNet(issueOfNet),
      issueOfUse(issueOfUse) {}

NetStationList::~NetStationList() { Clear(); }

NetStationList& NetStationList::operator=(const NetStationList& other) {
  RefCount::operator=(other);
  ANetStationList::operator=(other);
  if (this != &other) {
    stations = other.stations;
    issueOfNet = other.issueOfNet;
    issueOfUse = other.issueOfUse;
  }
  return *this;
}

bool NetStationList::AddStation(long id, CString name, double x, double y,
                                double z, long antId, bool used) {
  stations.emplace_back(id, std::move(name), x, y, z, antId, used);
  return true;
}

void NetStationList::Clear() { stations.clear(); }

NotifyData* NetStationList::Clone() {
  auto* copy = new NetStationList(issueOfNet, issueOfUse);
  for (long i = 0; i < GetCount(); ++i) {
    copy->AddStation(GetId(i), GetName(i), GetPosX(i), GetPosY(i), GetPosZ(i),
                     GetAntId(i), bUsed(i));
  }
  return copy;
}

int NetStationList::Delete() {
  delete this;
  return 1;
}

int NetStationList::Serialize(SOArchive& archive) {
  if (archive.mode != SOArchive::kLoading) {
    internal::StoreHeader(archive, kKind);
    archive << static_cast<long>(stations.size());
    for (const NetStationInfo& s : stations) {
      archive << static_cast<long>(s.id);
      internal::StoreText(archive, s.name.view());
      archive << s.posX << s.posY << s.posZ << static_cast<long>(s.antId)
              << s.used;
    }
    archive << issueOfNet << issueOfUse;
    return 1;
  }

  uint16_t version = 0;
  if (!internal::LoadHeader(archive, kKind, version)) return 0;
  if (version == 0) return 1;
  long count = 0;
  archive >> count;
  for (long i = 0; i < count && archive.Remaining() > 0; ++i) {
    const unsigned char* const start = archive.cursor;
    NetStationInfo entry;
    long id = entry.id;
    archive >> id;
    entry.id = static_cast<int32_t>(id);
    internal::LoadText(archive, entry.name);
    archive >> entry.posX >> entry.posY >> entry.posZ;
    long antId = entry.antId;
    archive >> antId;
    entry.antId = static_cast<int32_t>(antId);
    if (version >= 2) archive >> entry.used;
    if (archive.cursor == start) break;  // not one byte of it was there
    stations.push_back(std::move(entry));
  }
  archive >> issueOfNet;
  if (version >= 2) archive >> issueOfUse;
  return 1;
}

long NetStationList::BinarySize() {
  long total = kFixedSize;
  for (const NetStationInfo& s : stations) {
    total += kEntrySize + s.name.GetLength();
  }
  return total;
}

const NetStationInfo* NetStationList::At(long index) const {
  if (static_cast<unsigned long>(index) >= stations.size()) return nullptr;
  return &stations[static_cast<size_t>(index)];
}

long NetStationList::GetCount() { return static_cast<long>(stations.size()); }

long NetStationList::GetId(long index) {
  const NetStationInfo* s = At(index);
  return s != nullptr ? s->id : -1;
}

CString NetStationList::GetName(long index) {
  const NetStationInfo* s = At(index);
  return s != nullptr ? s->name : CString();
}

double NetStationList::GetPosX(long index) {
  const NetStationInfo* s = At(index);
  return s != nullptr ? s->posX : 0.0;
}

double NetStationList::GetPosY(long index) {
  const NetStationInfo* s = At(index);
  return s != nullptr ? s->posY : 0.0;
}

double NetStationList::GetPosZ(long index) {
  const NetStationInfo* s = At(index);
  return s != nullptr ? s->posZ : 0.0;
}

long NetStationList::GetAntId(long index) {
  const NetStationInfo* s = At(index);
  return s != nullptr ? s->antId : -1;
}

bool NetStationList::bUsed(long index) {
  const NetStationInfo* s = At(index);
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
