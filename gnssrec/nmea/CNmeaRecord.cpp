// SPDX-License-Identifier: BSD-2-Clause
// The NMEA record as an object: life cycle, metadata and archive.
#include "gnssrec/nmea/CNmeaRecord.h"

#include "gnssrec/core/internal/AssignedCopy.h"
#include "gnssrec/core/internal/ClassName.h"
#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {
namespace {

// Creates, copies, archives and destroys the record and gives access to its metadata; the sentence
// lives in the CString base, the rest in meta_. Both constructors install the change hook, and
// from then on a change of the text updates fields_. Serialize and Load run the same Transfer and
// so share one layout. The setters take no lock, so none may run while another thread reads the
// record.
constexpr internal::HeaderKind kKind = internal::HeaderOf<CNmeaRecord>();

// Five 4-byte lengths and two 8-byte times make 36, which leaves 10 for the header.
constexpr long kFixedSize = 46;  // header, five lengths, two times

}  // namespace

const char* const CNmeaRecord::ClassName = CNmeaRecord::kClassName;

CNmeaRecord::CNmeaRecord() : RefCount(internal::ClassNameOf<CNmeaRecord>()) {
  SetChangeHook(&CNmeaRecord::TextChanged);
}

// The text is copied before the hook is set below, so its index is copied along instead of being
// built by the hook.
CNmeaRecord::CNmeaRecord(const CNmeaRecord& other)
    : RefCount(internal::ClassNameOf<CNmeaRecord>()),
      CString(other),
      ANmeaRecord(),
      fields_(other.fields_) {
  SetChangeHook(&CNmeaRecord::TextChanged);
}

CNmeaRecord::~CNmeaRecord() = default;

// fields_ needs no assignment: CString::operator= changes the text, and the hook then indexes it.
CNmeaRecord& CNmeaRecord::operator=(const CNmeaRecord& other) {
  RefCount::operator=(other);
  ANmeaRecord::operator=(other);
  CString::operator=(other);
  meta_ = other.meta_;
  return *this;
}

NotifyData* CNmeaRecord::Clone() { return internal::AssignedCopy(*this); }

// Needs a record made with new; the protected destructor keeps outside code from putting one on
// the stack.
void CNmeaRecord::Release() { delete this; }

int CNmeaRecord::Delete() {
  Release();
  return 1;
}

template <bool kLoadOnly>
int CNmeaRecord::Transfer(SOArchive& archive, bool* complete) {
  // This order is the archive layout: load must read in the same order, and BinarySize must count
  // each item.
  const auto store = [this](auto& out) {
    internal::StoreText(out, view());
    internal::StoreText(out, meta_.userName.view());
    internal::StoreText(out, meta_.groupName.view());
    out << meta_.receiveTime << meta_.connectTime;
    internal::StoreText(out, meta_.phoneNumber.view());
    internal::StoreText(out, meta_.creatorName.view());
  };
  // The version tests add up, each version appending to the one before. What a version lacks is
  // not reset: loading version 2 into a used record keeps its old creator name.
  const auto load = [this](auto& in, uint16_t version) {
    CString& text = *this;
    text.Empty();
    if (version >= 1) internal::LoadText(in, text);
    if (version >= 2) {
      meta_.userName.Empty();
      internal::LoadText(in, meta_.userName);
      meta_.groupName.Empty();
      internal::LoadText(in, meta_.groupName);
      in >> meta_.receiveTime >> meta_.connectTime;
      meta_.phoneNumber.Empty();
      internal::LoadText(in, meta_.phoneNumber);
    }
    if (version >= 3) {
      meta_.creatorName.Empty();
      internal::LoadText(in, meta_.creatorName);
    }
  };
  return internal::SerializeRecord<kLoadOnly>(
      archive, kKind, [this] { return BinarySize(); }, store, load, complete);
}

int CNmeaRecord::Serialize(SOArchive& archive) {
  return Transfer<false>(archive, nullptr);
}
int CNmeaRecord::Load(SOArchive& archive, bool& complete) {
  return Transfer<true>(archive, &complete);
}

long CNmeaRecord::BinarySize() {
  // Counts the group name as stored, without the fallback: a 70-byte sentence, user "rover1" and
  // three empty texts give 46 + 70 + 6 = 122.
  return kFixedSize + GetLength() + meta_.userName.GetLength() +
         meta_.groupName.GetLength() + meta_.phoneNumber.GetLength() +
         meta_.creatorName.GetLength();
}

bool CNmeaRecord::IsValid(Types type) { return GetType() == type; }

CString CNmeaRecord::GetUserNameA() { return meta_.userName; }

CString CNmeaRecord::GetGroupName() { return meta_.GroupOrUser(); }

double CNmeaRecord::GetReceiveTime() { return meta_.receiveTime; }
double CNmeaRecord::GetConnectTime() { return meta_.connectTime; }
CString CNmeaRecord::GetPhoneNumber() { return meta_.phoneNumber; }
CString CNmeaRecord::GetCreatorName() { return meta_.creatorName; }
ARtcmInterface* CNmeaRecord::GetSender() { return meta_.sender; }

void CNmeaRecord::SetUserName(CString name) {
  meta_.userName = std::move(name);
}
void CNmeaRecord::SetGroupName(CString name) {
  // Setting an empty name brings back GetGroupName's fallback to the user name.
  meta_.groupName = std::move(name);
}
void CNmeaRecord::SetReceiveTime(double time) { meta_.receiveTime = time; }
void CNmeaRecord::SetConnectTime(double time) { meta_.connectTime = time; }
void CNmeaRecord::SetPhoneNumber(CString number) {
  meta_.phoneNumber = std::move(number);
}
void CNmeaRecord::SetCreatorName(CString name) {
  meta_.creatorName = std::move(name);
}
void CNmeaRecord::SetSender(ARtcmInterface* s) { meta_.sender = s; }

const char* CNmeaRecord::GetBuffer() { return GetString(); }
int CNmeaRecord::GetBufferLen() { return GetLength(); }

}  // namespace gnssrec
