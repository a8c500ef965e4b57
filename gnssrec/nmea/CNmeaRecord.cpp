// The NMEA record as an object: life cycle, metadata and archive.
#include "gnssrec/nmea/CNmeaRecord.h"

#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {
namespace {

constexpr internal::HeaderKind kKind = internal::HeaderOf<CNmeaRecord>();

constexpr long kFixedSize = 46;  // header, five lengths, two times

}  // namespace

const char* const CNmeaRecord::ClassName = CNmeaRecord::kClassName;

CNmeaRecord::CNmeaRecord() : RefCount(ClassName) {
  SetChangeHook(&CNmeaRecord::TextChanged);
}

CNmeaRecord::CNmeaRecord(const CNmeaRecord& other)
    : RefCount(ClassName),
      CString(other),
      ANmeaRecord(),
      fields_(other.fields_) {
  SetChangeHook(&CNmeaRecord::TextChanged);
}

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
  bool complete = false;
  return Transfer(archive, complete);
}

int CNmeaRecord::Load(SOArchive& archive, bool& complete) {
  if (archive.mode != SOArchive::kLoading) {
    complete = false;
    return 0;
  }
  return Transfer(archive, complete);
}

int CNmeaRecord::Transfer(SOArchive& archive, bool& complete) {
  const auto store = [this](auto& out) {
    internal::StoreText(out, view());
    internal::StoreText(out, userName.view());
    internal::StoreText(out, groupName.view());
    out << receiveTime << connectTime;
    internal::StoreText(out, phoneNumber.view());
    internal::StoreText(out, creatorName.view());
  };
  const auto load = [this](internal::SpanReader& in, uint16_t version) {
    CString& text = *this;
    text.Empty();
    if (version >= 1) internal::LoadText(in, text);
    if (version >= 2) {
      userName.Empty();
      internal::LoadText(in, userName);
      groupName.Empty();
      internal::LoadText(in, groupName);
      in >> receiveTime >> connectTime;
      phoneNumber.Empty();
      internal::LoadText(in, phoneNumber);
    }
    if (version >= 3) {
      creatorName.Empty();
      internal::LoadText(in, creatorName);
    }
  };
  return internal::SerializeRecord(
      archive, kKind, [this] { return BinarySize(); }, store, load, complete);
}

long CNmeaRecord::BinarySize() {
  return kFixedSize + GetLength() + userName.GetLength() +
         groupName.GetLength() + phoneNumber.GetLength() +
         creatorName.GetLength();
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
void CNmeaRecord::SetPhoneNumber(CString number) {
  phoneNumber = std::move(number);
}
void CNmeaRecord::SetCreatorName(CString name) {
  creatorName = std::move(name);
}
void CNmeaRecord::SetSender(ARtcmInterface* s) { sender = s; }

const char* CNmeaRecord::GetBuffer() { return GetString(); }
int CNmeaRecord::GetBufferLen() { return GetLength(); }

}  // namespace gnssrec
