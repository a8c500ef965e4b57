// The NMEA record as an object: life cycle, metadata and archive.
#include "gnssrec/nmea/CNmeaRecord.h"

#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {
namespace {

constexpr internal::RecordKind kKind{CNmeaRecord::kTag,
                                     internal::ClassChecksum("CNmeaRecord"),
                                     CNmeaRecord::kVersion, CNmeaRecord::kVersion};

constexpr long kFixedSize = 46;  // header, five lengths, two times

}  // namespace

const char* const CNmeaRecord::ClassName = "CNmeaRecord";

CNmeaRecord::CNmeaRecord() : RefCount(ClassName) {}

CNmeaRecord::CNmeaRecord(const CNmeaRecord& other)
    : RefCount(ClassName), CString(other), ANmeaRecord() {}

CNmeaRecord::~CNmeaRecord() = default;

CNmeaRecord& CNmeaRecord::operator=(const CNmeaRecord& other) {
  RefCount::operator=(other);
  ANmeaRecord::operator=(other);
  CString::operator=(other);
  userName = other.userName;
  groupName = other.groupName;
  receiveTime = other.receiveTime;
  connectTime = other.connectTime;
  phoneNumber = other.phoneNumber;
  creatorName = other.creatorName;
  sender = other.sender;
  return *this;
}

NotifyData* CNmeaRecord::Clone() {
  auto* copy = new CNmeaRecord;
  *copy = *this;
  return copy;
}

void CNmeaRecord::Release() { delete this; }

int CNmeaRecord::Delete() {
  Release();
  return 1;
}

int CNmeaRecord::Serialize(SOArchive& archive) {
  if (archive.mode != SOArchive::kLoading) {
    internal::StoreHeader(archive, kKind);
    internal::StoreText(archive, view());
    internal::StoreText(archive, userName.view());
    internal::StoreText(archive, groupName.view());
    archive << receiveTime << connectTime;
    internal::StoreText(archive, phoneNumber.view());
    internal::StoreText(archive, creatorName.view());
    return 1;
  }

  uint16_t version = 0;
  if (!internal::LoadHeader(archive, kKind, version)) return 0;
  CString& text = *this;
  text.Empty();
  if (version >= 1) internal::LoadText(archive, text);
  if (version >= 2) {
    userName.Empty();
    internal::LoadText(archive, userName);
    groupName.Empty();
    internal::LoadText(archive, groupName);
    archive >> receiveTime >> connectTime;
    phoneNumber.Empty();
    internal::LoadText(archive, phoneNumber);
  }
  if (version >= 3) {
    creatorName.Empty();
    internal::LoadText(archive, creatorName);
  }
  return 1;
}

long CNmeaRecord::BinarySize() {
  return kFixedSize + GetLength() + userName.GetLength() + groupName.GetLength() +
         phoneNumber.GetLength() + creatorName.GetLength();
}

bool CNmeaRecord::IsValid(Types type) { return GetType() == type; }

CString CNmeaRecord::GetUserNameA() { return userName; }

CString CNmeaRecord::GetGroupName() {
  return groupName.GetLength() > 0 ? groupName : userName;
}

double CNmeaRecord::GetReceiveTime() { return receiveTime; }
double CNmeaRecord::GetConnectTime() { return connectTime; }
CString CNmeaRecord::GetPhoneNumber() { return phoneNumber; }
CString CNmeaRecord::GetCreatorName() { return creatorName; }
ARtcmInterface* CNmeaRecord::GetSender() { return sender; }

void CNmeaRecord::SetUserName(CString name) { userName = std::move(name); }
void CNmeaRecord::SetGroupName(CString name) { groupName = std::move(name); }
void CNmeaRecord::SetReceiveTime(double time) { receiveTime = time; }
void CNmeaRecord::SetConnectTime(double time) { connectTime = time; }
void CNmeaRecord::SetPhoneNumber(CString number) { phoneNumber = std::move(number); }
void CNmeaRecord::SetCreatorName(CString name) { creatorName = std::move(name); }
void CNmeaRecord::SetSender(ARtcmInterface* s) { sender = s; }

const char* CNmeaRecord::GetBuffer() { return GetString(); }
int CNmeaRecord::GetBufferLen() { return GetLength(); }

}  // namespace gnssrec
