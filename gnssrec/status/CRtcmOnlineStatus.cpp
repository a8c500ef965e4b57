#include "gnssrec/status/CRtcmOnlineStatus.h"

#include <cstring>

#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/core/internal/ClassName.h"
#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {
namespace {

constexpr internal::HeaderKind kKind = internal::HeaderOf<CRtcmOnlineStatus>();

constexpr long kSizeWithoutTexts = 113;  // 109 written, and four more
constexpr long kUnwrittenSize = 4;       // what BinarySize counts beyond that

// A time stored as continuous seconds; one that cannot be read keeps its
// value.
template <typename Reader>
void LoadTime(Reader& in, mTime& time) {
  const unsigned char* const start = in.position();
  double seconds = 0.0;
  in >> seconds;
  if (in.position() != start) time.Set(seconds);
}

template <typename Reader, typename Enum>
void LoadEnum(Reader& in, Enum& value) {
  int raw = static_cast<int>(value);
  in >> raw;
  value = static_cast<Enum>(raw);
}

}  // namespace

const char* const ARtcmOnlineStatus::ClassName = "ARtcmOnlineStatus";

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
  src.ReferencePosition(position);
  SetReferencePosition(position);
  src.RoverPosition(position);
  SetRoverPosition(position);
  return *this;
}

NotifyData* CRtcmOnlineStatus::Clone() {
  RecordPtr<CRtcmOnlineStatus> copy(
      new CRtcmOnlineStatus);  // a copy that throws is ended
  *copy = *this;
  return copy.release();
}

int CRtcmOnlineStatus::Delete() {
  delete this;
  return 1;
}

template <bool kLoadOnly>
int CRtcmOnlineStatus::Transfer(SOArchive& archive, bool* complete) {
  const auto store = [this](auto& out) {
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
  if (index == bmpIndex) return 0;
  bmpIndex = index;
  return 1;
}

int CRtcmOnlineStatus::SetIsOnline(bool value) {
  if (value == online) return 0;
  online = value;
  return 1;
}

int CRtcmOnlineStatus::SetDialInTime(mTime time) {
  if (time == dialInTime) return 0;
  dialInTime = time;
  return 1;
}

int CRtcmOnlineStatus::SetHangUpTime(mTime time) {
  if (time == hangUpTime) return 0;
  hangUpTime = time;
  return 1;
}

int CRtcmOnlineStatus::SetRoverSolution(ERoverSolution solution) {
  if (solution == roverSolution) return 0;
  roverSolution = solution;
  return 1;
}

int CRtcmOnlineStatus::SetNumRoverSats(int count) {
  if (count == numRoverSats) return 0;
  numRoverSats = count;
  return 1;
}

int CRtcmOnlineStatus::SetPercentFixed(double percent) {
  if (percent == percentFixed) return 0;
  percentFixed = percent;
  return 1;
}

int CRtcmOnlineStatus::SetUserName(CString name) {
  if (std::strcmp(name.GetString(), userName.GetString()) == 0) return 0;
  userName = std::move(name);
  return 1;
}

int CRtcmOnlineStatus::SetPhoneNumber(CString number) {
  if (std::strcmp(number.GetString(), phoneNumber.GetString()) == 0) return 0;
  phoneNumber = std::move(number);
  return 1;
}

bool CRtcmOnlineStatus::IsValid() const { return valid; }
bool CRtcmOnlineStatus::IsVirtualRefStation() const {
  return virtualRefStation;
}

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
