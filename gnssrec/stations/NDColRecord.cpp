// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/stations/NDColRecord.h"

#include <cstring>

#include "gnssrec/core/internal/ClassName.h"

namespace gnssrec {

// Keeps a received message in a fixed buffer inside the object, beside its metadata, so the
// caller's bytes are not needed after construction. The constructors and assignment keep the
// length within 0 ... 256, which the copies rely on. Clone makes a heap record that Delete or
// Release later destroys at once.
NDColRecord::NDColRecord(int n, unsigned char* bytes)
    : RefCount(internal::ClassNameOf<NDColRecord>()) {
  if (bytes == nullptr || n < 0) n = 0;
  if (n > kCapacity) n = kCapacity;
  length = n;
  if (n > 0) std::memcpy(message, bytes, static_cast<size_t>(n));
}

NDColRecord::NDColRecord(NDColRecord* other)
    : RefCount(internal::ClassNameOf<NDColRecord>()),
      length(other->length),
      meta_(other->meta_) {
  // Copies only the meaningful bytes; the rest of the new buffer stays zero from its member
  // initialiser.
  std::memcpy(message, other->message, static_cast<size_t>(length));
}

NDColRecord::~NDColRecord() = default;

NDColRecord& NDColRecord::operator=(const NDColRecord& other) {
  RefCount::operator=(other);
  ADColRecord::operator=(other);
  length = other.length;
  // On self-assignment source and destination are the same buffer, which memmove permits and
  // memcpy does not.
  std::memmove(message, other.message, sizeof message);
  meta_ = other.meta_;
  return *this;
}

NotifyData* NDColRecord::Clone() { return new NDColRecord(this); }

int NDColRecord::Delete() {
  // The record must come from new, and neither it nor a pointer from Message may be used
  // afterwards.
  delete this;
  return 1;
}

void NDColRecord::Release() { delete this; }

int NDColRecord::Serialize(SOArchive& /*archive*/) { return -1; }

long NDColRecord::BinarySize() { return -1; }

CString NDColRecord::GetUserNameA() { return meta_.userName; }
CString NDColRecord::GetGroupName() { return meta_.GroupOrUser(); }
double NDColRecord::GetReceiveTime() { return meta_.receiveTime; }
double NDColRecord::GetConnectTime() { return meta_.connectTime; }
CString NDColRecord::GetPhoneNumber() { return meta_.phoneNumber; }
CString NDColRecord::GetCreatorName() { return meta_.creatorName; }
// Points into the record itself, so writing through it changes the stored message.
unsigned char* NDColRecord::Message() { return message; }
int NDColRecord::Length() { return length; }
ARtcmInterface* NDColRecord::GetSender() { return meta_.sender; }

void NDColRecord::SetUserName(CString name) {
  meta_.userName = std::move(name);
}
// An empty name makes GetGroupName answer with the user name instead.
void NDColRecord::SetGroupName(CString name) {
  meta_.groupName = std::move(name);
}
void NDColRecord::SetReceiveTime(double time) { meta_.receiveTime = time; }
void NDColRecord::SetConnectTime(double time) { meta_.connectTime = time; }
void NDColRecord::SetPhoneNumber(CString number) {
  meta_.phoneNumber = std::move(number);
}
void NDColRecord::SetCreatorName(CString name) {
  meta_.creatorName = std::move(name);
}
void NDColRecord::SetSender(ARtcmInterface* s) { meta_.sender = s; }

}  // namespace gnssrec
