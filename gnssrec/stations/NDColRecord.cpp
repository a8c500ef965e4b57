#include "gnssrec/stations/NDColRecord.h"

#include <cstring>

namespace gnssrec {

NDColRecord::NDColRecord(int n, unsigned char* bytes) : RefCount(kClassName) {
  if (bytes == nullptr || n < 0) n = 0;
  if (n > kCapacity) n = kCapacity;
  length = n;
  if (n > 0) std::memcpy(message, bytes, static_cast<size_t>(n));
}

NDColRecord::NDColRecord(NDColRecord* other)
    : RefCount(kClassName),
      length(other->length),
      userName(other->userName),
      groupName(other->groupName),
      receiveTime(other->receiveTime),
      connectTime(other->connectTime),
      phoneNumber(other->phoneNumber),
      creatorName(other->creatorName),
      sender(other->sender) {
  std::memcpy(message, other->message, static_cast<size_t>(length));
}

NDColRecord::~NDColRecord() = default;

NDColRecord& NDColRecord::operator=(const NDColRecord& other) {
  RefCount::operator=(other);
  ADColRecord::operator=(other);
  length = other.length;
  std::memmove(message, other.message, sizeof message);
  userName = other.userName;
  groupName = other.groupName;
  receiveTime = other.receiveTime;
  connectTime = other.connectTime;
  phoneNumber = other.phoneNumber;
  creatorName = other.creatorName;
  sender = other.sender;
  return *this;
}

NotifyData* NDColRecord::Clone() { return new NDColRecord(this); }

int NDColRecord::Delete() {
  delete this;
  return 1;
}

void NDColRecord::Release() { delete this; }

int NDColRecord::Serialize(SOArchive& /*archive*/) { return -1; }

long NDColRecord::BinarySize() { return -1; }

CString NDColRecord::GetUserNameA() { return userName; }
CString NDColRecord::GetGroupName() {
  return groupName.GetLength() > 0 ? groupName : userName;
}
double NDColRecord::GetReceiveTime() { return receiveTime; }
double NDColRecord::GetConnectTime() { return connectTime; }
CString NDColRecord::GetPhoneNumber() { return phoneNumber; }
CString NDColRecord::GetCreatorName() { return creatorName; }
unsigned char* NDColRecord::Message() { return message; }
int NDColRecord::Length() { return length; }
ARtcmInterface* NDColRecord::GetSender() { return sender; }

void NDColRecord::SetUserName(CString name) { userName = std::move(name); }
void NDColRecord::SetGroupName(CString name) { groupName = std::move(name); }
void NDColRecord::SetReceiveTime(double time) { receiveTime = time; }
void NDColRecord::SetConnectTime(double time) { connectTime = time; }
void NDColRecord::SetPhoneNumber(CString number) {
  phoneNumber = std::move(number);
}
void NDColRecord::SetCreatorName(CString name) {
  creatorName = std::move(name);
}
void NDColRecord::SetSender(ARtcmInterface* s) { sender = s; }

}  // namespace gnssrec
