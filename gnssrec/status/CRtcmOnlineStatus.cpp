// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/status/CRtcmOnlineStatus.h"

#include <cstring>
#include <utility>

#include "gnssrec/core/internal/AssignedCopy.h"
#include "gnssrec/core/internal/ClassName.h"
#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {
namespace {

// Holds one rover user's connection record and moves it to and from an archive. The setters up to
// SetPhoneNumber go through SetIfChanged and tell the caller whether the value changed; the later
// ones store without comparing. Assignment reads the source through its getters and writes through
// the setters, so it copies what the getters show, not the raw fields. Serialize and Load both run
// through Transfer, whose store and load lambdas must name the same fields in the same order,
// since the archive carries no field names.
constexpr internal::HeaderKind kKind = internal::HeaderOf<CRtcmOnlineStatus>();

constexpr long kSizeWithoutTexts = 113;  // 109 written, and four more
constexpr long kUnwrittenSize = 4;       // what BinarySize counts beyond that

// A time stored as continuous seconds; one that cannot be read keeps its
// value.
template <typename Reader>
void LoadTime(Reader& in, mTime& time) {
  // An unmoved position is the sign that no value was read. Without this test the placeholder 0.0
  // would overwrite the time already held.
  const unsigned char* const start = in.position();
  double seconds = 0.0;
  in >> seconds;
  if (in.position() != start) time.Set(seconds);
}

template <typename Reader, typename Enum>
void LoadEnum(Reader& in, Enum& value) {
  // Starts from the present value, so a read that yields nothing writes the same value back.
  int raw = static_cast<int>(value);
  in >> raw;
  value = static_cast<Enum>(raw);
}

// Whether a setter's value is the one held: texts compare as C strings (up
// to their first NUL), other values with ==, so a NaN percentage always
// counts as a change.
template <typename T>
bool Same(const T& held, const T& value) {
  return held == value;
}
// This non-template overload wins over the template for two CStrings. It must stay declared before
// SetIfChanged, which would otherwise bind to the template and compare with ==.
bool Same(const CString& held, const CString& value) {
  return std::strcmp(held.GetString(), value.GetString()) == 0;
}

// The change-reporting setters: sets `field` to `value` and returns 1, or
// returns 0 and changes nothing when the field already holds it.
template <typename T>
int SetIfChanged(T& field, T value) {
  if (Same(field, value)) return 0;
  field = std::move(value);
  return 1;
}

}  // namespace

const char* const ARtcmOnlineStatus::ClassName = "ARtcmOnlineStatus";

// RefCount is a virtual base, so this most derived constructor names it. The clock is read once
// and hangUpTime copies dialInTime, which makes both times equal; this relies on dialInTime being
// declared before hangUpTime in the class.
CRtcmOnlineStatus::CRtcmOnlineStatus()
    : RefCount(internal::ClassNameOf<CRtcmOnlineStatus>()),
      dialInTime(mTime::LocalNow),
      hangUpTime(dialInTime) {}

CRtcmOnlineStatus::~CRtcmOnlineStatus() = default;

CRtcmOnlineStatus& CRtcmOnlineStatus::operator=(const CRtcmOnlineStatus& src) {
  double position[3];
  SetBmpIndex(src.GetBmpIndex());
  SetIsOnline(src.IsOnline());
  SetDialInTime(src.GetDialInTime());
  SetHangUpTime(src.GetHangUpTime());
  SetRoverSolution(src.GetRoverSolution());
  SetNumRoverSats(src.GetNumRoverSats());
  SetPercentFixed(src.GetPercentFixed());
  SetUserName(src.GetUserNameA());
  SetPhoneNumber(src.GetPhoneNumber());
  SetValid(src.IsValid());
  SetVrsPrecision(src.VrsPrecision());
  SetConnection(src.Connection());
  SetIsVirtualRefStation(src.IsVirtualRefStation());
  // One buffer serves both positions, so the reference position must be stored before the rover
  // position is read into it.
  src.ReferencePosition(position);
  SetReferencePosition(position);
  src.RoverPosition(position);
  SetRoverPosition(position);
  return *this;
}

NotifyData* CRtcmOnlineStatus::Clone() { return internal::AssignedCopy(*this); }

// The object must have been created with new, and no pointer to it may be used after this call.
int CRtcmOnlineStatus::Delete() {
  delete this;
  return 1;
}

template <bool kLoadOnly>
int CRtcmOnlineStatus::Transfer(SOArchive& archive, bool* complete) {
  const auto store = [this](auto& out) {
    // Both times are taken from the fields, not the getters: GetHangUpTime gives zero while
    // online, and the stored hang-up time would be lost.
    out << bmpIndex << online << dialInTime.get_roguetime()
        << hangUpTime.get_roguetime() << static_cast<int>(roverSolution)
        << percentFixed;
    internal::StoreText(out, userName.view());
    internal::StoreText(out, phoneNumber.view());
    out << valid << static_cast<int>(vrsPrecision);
    internal::StoreText(out, connection.view());
    out << virtualRefStation;
    for (double v : referencePosition) out << v;
    for (double v : roverPosition) out << v;
  };
  const auto load = [this](auto& in, uint16_t version) {
    if (version == 0) return;
    in >> bmpIndex >> online;
    LoadTime(in, dialInTime);
    LoadTime(in, hangUpTime);
    LoadEnum(in, roverSolution);
    in >> percentFixed;
    // Each text is cleared before its read, so an archive that ends here leaves it empty, while
    // numbers and flags keep their old values.
    userName.Empty();
    internal::LoadText(in, userName);
    phoneNumber.Empty();
    internal::LoadText(in, phoneNumber);
    in >> valid;
    LoadEnum(in, vrsPrecision);
    connection.Empty();
    internal::LoadText(in, connection);
    in >> virtualRefStation;
    for (double& v : referencePosition) in >> v;
    for (double& v : roverPosition) in >> v;
  };
  // The size handed over is what store writes, not the larger BinarySize. Texts of 5, 3 and 0
  // characters give 113 + 8 = 121 from BinarySize and 121 - 4 = 117 here.
  return internal::SerializeRecord<kLoadOnly>(
      archive, kKind, [this] { return BinarySize() - kUnwrittenSize; }, store,
      load, complete);
}

int CRtcmOnlineStatus::Serialize(SOArchive& archive) {
  return Transfer<false>(archive, nullptr);
}
int CRtcmOnlineStatus::Load(SOArchive& archive, bool& complete) {
  return Transfer<true>(archive, &complete);
}

long CRtcmOnlineStatus::BinarySize() {
  return kSizeWithoutTexts + userName.GetLength() + phoneNumber.GetLength() +
         connection.GetLength();
}

int CRtcmOnlineStatus::GetBmpIndex() const { return bmpIndex; }
bool CRtcmOnlineStatus::IsOnline() const { return online; }
mTime CRtcmOnlineStatus::GetDialInTime() const { return dialInTime; }
// The stored time is only hidden while online: it can still be set then, and shows again once
// SetIsOnline(false) is called.
mTime CRtcmOnlineStatus::GetHangUpTime() const {
  return online ? mTime(0.0) : hangUpTime;
}
ARtcmOnlineStatus::ERoverSolution CRtcmOnlineStatus::GetRoverSolution() const {
  return roverSolution;
}
int CRtcmOnlineStatus::GetNumRoverSats() const { return numRoverSats; }
double CRtcmOnlineStatus::GetPercentFixed() const { return percentFixed; }
CString CRtcmOnlineStatus::GetUserNameA() const { return userName; }
CString CRtcmOnlineStatus::GetPhoneNumber() const { return phoneNumber; }

int CRtcmOnlineStatus::SetBmpIndex(int index) {
  return SetIfChanged(bmpIndex, index);
}

int CRtcmOnlineStatus::SetIsOnline(bool value) {
  return SetIfChanged(online, value);
}

// Times compare as continuous seconds, so two forms of one instant count as unchanged. After
// loading -1.0 the field holds week 0, second -1; setting week -1, second 604799 returns 0 and
// leaves the field in its loaded form.
int CRtcmOnlineStatus::SetDialInTime(mTime time) {
  return SetIfChanged(dialInTime, time);
}

int CRtcmOnlineStatus::SetHangUpTime(mTime time) {
  return SetIfChanged(hangUpTime, time);
}

int CRtcmOnlineStatus::SetRoverSolution(ERoverSolution solution) {
  return SetIfChanged(roverSolution, solution);
}

int CRtcmOnlineStatus::SetNumRoverSats(int count) {
  return SetIfChanged(numRoverSats, count);
}

int CRtcmOnlineStatus::SetPercentFixed(double percent) {
  return SetIfChanged(percentFixed, percent);
}

int CRtcmOnlineStatus::SetUserName(CString name) {
  return SetIfChanged(userName, std::move(name));
}

int CRtcmOnlineStatus::SetPhoneNumber(CString number) {
  return SetIfChanged(phoneNumber, std::move(number));
}

bool CRtcmOnlineStatus::IsValid() const { return valid; }
bool CRtcmOnlineStatus::IsVirtualRefStation() const {
  return virtualRefStation;
}

// The caller's array must have room for three doubles. The size is taken from the member array, 3
// x 8 = 24 bytes; sizeof on the parameter would give the size of a pointer.
bool CRtcmOnlineStatus::RoverPosition(double* const position) const {
  std::memcpy(position, roverPosition, sizeof roverPosition);
  return true;
}

bool CRtcmOnlineStatus::ReferencePosition(double* const position) const {
  std::memcpy(position, referencePosition, sizeof referencePosition);
  return true;
}

ARtcmOnlineStatus::ENetSolution CRtcmOnlineStatus::VrsPrecision() const {
  return vrsPrecision;
}
CString CRtcmOnlineStatus::Connection() const { return connection; }

// From here on the setters return true or 1 even when the value was already held, so their result
// is no sign of a change.
bool CRtcmOnlineStatus::SetValid(bool value) {
  valid = value;
  return true;
}

int CRtcmOnlineStatus::SetIsVirtualRefStation(bool vrs) {
  virtualRefStation = vrs;
  return 1;
}

bool CRtcmOnlineStatus::SetReferencePosition(double* const position) {
  std::memcpy(referencePosition, position, sizeof referencePosition);
  return true;
}

bool CRtcmOnlineStatus::SetRoverPosition(double* const position) {
  std::memcpy(roverPosition, position, sizeof roverPosition);
  return true;
}

bool CRtcmOnlineStatus::SetVrsPrecision(ENetSolution precision) {
  vrsPrecision = precision;
  return true;
}

bool CRtcmOnlineStatus::SetConnection(CString value) {
  connection = std::move(value);
  return true;
}

}  // namespace gnssrec
