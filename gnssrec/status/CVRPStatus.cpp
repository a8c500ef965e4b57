// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/status/CVRPStatus.h"

#include <cmath>
#include <cstring>

#include "gnssrec/core/internal/AssignedCopy.h"
#include "gnssrec/core/internal/ClassName.h"
#include "gnssrec/core/internal/RecordIO.h"
#include "gnssrec/internal/Constants.h"
#include "gnssrec/internal/Numeric.h"

namespace gnssrec {
namespace {

// Collects the baselines and stations of one network solution in two growing lists and moves them
// to and from an archive. AddBaseline and the load path both pass the satellite count through
// ClampSats, and the copying, sizing and storing code relies on that bound without checking again.
// Clean empties the lists and the time but not the name, so the constructor and assignment set the
// name themselves. Serialize and Load share Transfer, where store and load must keep the same
// field order.
constexpr internal::HeaderKind kKind = internal::HeaderOf<CVRPStatus>();

using internal::kInvWeek;
constexpr long kFixedSize = 32;     // header, time, three counts
constexpr long kBaselineSize = 16;  // four integers, without the satellites
constexpr long kStationSize = 12;

// For example -3 gives 0, 30 gives 24 and 7 stays 7.
int ClampSats(int n) {
  return n < 0 ? 0 : (n > CVRPStatus::kMaxSats ? CVRPStatus::kMaxSats : n);
}

}  // namespace

const char* const AVRPStatus::ClassName = "AVRPStatus";

CVRPStatus::CVRPStatus() : RefCount(internal::ClassNameOf<CVRPStatus>()) {
  Clean();
  setName = "Unknown";
}

CVRPStatus::~CVRPStatus() = default;

int CVRPStatus::Clean() {
  gpsTime = Gps_Time(0, 0.0);
  baselines.clear();
  stations.clear();
  return 1;
}

CVRPStatus& CVRPStatus::operator=(const CVRPStatus& src) {
  // Needed because Clean would empty the source's own lists before they are copied.
  if (this == &src) return *this;
  AVRPStatus::operator=(src);
  Clean();
  gpsTime = src.gpsTime;
  baselines = src.baselines;
  for (const Station& s : src.stations)
    AddStation(s.stationId, s.numSats1, s.numSats2);
  setName = src.setName;
  return *this;
}

NotifyData* CVRPStatus::Clone() { return internal::AssignedCopyOrNull(*this); }

int CVRPStatus::Delete() {
  delete this;
  return 0;
}

// A total of 1209610 gives week 2 and 10 seconds. A total of -604801 gives quotient -1, which
// wraps to week 65535, with -1 second.
void CVRPStatus::SetGpsTime(double total) {
  const int64_t week = internal::TruncToInt64(total * kInvWeek);
  gpsTime = Gps_Time(static_cast<unsigned short>(static_cast<uint64_t>(week)),
                     std::fmod(total, Gps_Time::kWeekSeconds));
}

void CVRPStatus::SetGpsTime(Gps_Time time) { gpsTime = time; }

int CVRPStatus::AddBaseline(int station1, int station2, int numSats,
                            int numSats2, unsigned char* const sats) {
  Baseline b;
  b.station1 = station1;
  b.station2 = station2;
  b.numSats = ClampSats(numSats);
  b.numSats2 = numSats2;
  // With a null `sats` the count is kept and the satellite bytes stay 0.
  if (b.numSats > 0 && sats != nullptr)
    std::memcpy(b.sats, sats, static_cast<size_t>(b.numSats));
  baselines.push_back(b);
  return 1;
}

int CVRPStatus::AddStation(int stationId, int numSats1, int numSats2) {
  stations.push_back(Station{stationId, numSats1, numSats2});
  return 1;
}

void CVRPStatus::SetSetName(CString name) { setName = std::move(name); }

Gps_Time CVRPStatus::GetGpsTime() { return gpsTime; }
int CVRPStatus::GetNumBaselines() { return static_cast<int>(baselines.size()); }
int CVRPStatus::GetNumStations() { return static_cast<int>(stations.size()); }

int CVRPStatus::GetBaseline(unsigned int index, int& station1, int& station2) {
  // The index is unsigned, so a negative int passed by a caller becomes a huge value and is
  // refused here too.
  if (index >= baselines.size()) return -1;
  station1 = baselines[index].station1;
  station2 = baselines[index].station2;
  return 1;
}

int CVRPStatus::GetStation(unsigned int index, int& stationId) {
  if (index >= stations.size()) return -1;
  stationId = stations[index].stationId;
  return 1;
}

int CVRPStatus::GetBaselineSats(unsigned int index, int& numSats, int& numSats2,
                                unsigned char* const sats) {
  if (index >= baselines.size()) return -1;
  const Baseline& b = baselines[index];
  numSats = b.numSats;
  numSats2 = b.numSats2;
  // Only numSats bytes are written; for a baseline without satellites `sats` is not touched.
  if (b.numSats > 0) std::memcpy(sats, b.sats, static_cast<size_t>(b.numSats));
  return 1;
}

int CVRPStatus::GetStationSats(unsigned int index, int& numSats1,
                               int& numSats2) {
  if (index >= stations.size()) return -1;
  numSats1 = stations[index].numSats1;
  numSats2 = stations[index].numSats2;
  return 1;
}

CString CVRPStatus::GetSetName() { return setName; }

// One baseline with 5 satellites, two stations and the name "Unknown" give 32 + 12 x 2 + 7 + (16 +
// 5) = 84.
long CVRPStatus::BinarySize() {
  long total = kFixedSize + kStationSize * static_cast<long>(stations.size()) +
               setName.GetLength();
  for (const Baseline& b : baselines) total += kBaselineSize + b.numSats;
  return total;
}

template <bool kLoadOnly>
int CVRPStatus::Transfer(SOArchive& archive, bool* complete) {
  const auto store = [this](auto& out) {
    out << gpsTime.seconds() << static_cast<unsigned short>(gpsTime.week())
        << static_cast<unsigned int>(baselines.size());
    for (const Baseline& b : baselines) {
      out << b.station1 << b.station2 << b.numSats << b.numSats2;
      for (int i = 0; i < b.numSats; ++i) out << b.sats[i];
    }
    out << static_cast<unsigned int>(stations.size());
    for (const Station& s : stations)
      out << s.stationId << s.numSats1 << s.numSats2;
    internal::StoreText(out, setName.view());
  };
  const auto load = [this](auto& in, uint16_t version) {
    if (version == 0) return;
    double seconds = gpsTime.seconds();
    unsigned short week = gpsTime.week();
    in >> seconds >> week;
    // This constructor does not normalise, so seconds outside one week come back as they were
    // stored.
    gpsTime = Gps_Time(week, seconds);

    unsigned int count = 0;
    in >> count;
    internal::LoadEntries(
        in, count,
        [&] {
          // The entry is appended first and filled in place; the second lambda takes it off again
          // when nothing of it could be read.
          Baseline& b = baselines.emplace_back();
          // The archived count is kept apart from the clamped one because the skip below needs it.
          // A claim of 30 keeps 24 numbers and skips 6; otherwise those 6 bytes would be read as
          // the start of the next baseline.
          int claimed = 0;
          in >> b.station1 >> b.station2 >> claimed >> b.numSats2;
          b.numSats = ClampSats(claimed);
          for (int k = 0; k < b.numSats; ++k) in >> b.sats[k];
          // Satellite numbers beyond the 24 an entry holds are skipped.
          if (claimed > kMaxSats) {
            const unsigned char* skipped = nullptr;
            in.Take(static_cast<uint32_t>(claimed - kMaxSats), skipped);
          }
        },
        [&] { baselines.pop_back(); });

    // Reset so that, if the station count cannot be read, the baseline count is not taken for it.
    count = 0;
    in >> count;
    internal::LoadEntries(
        in, count,
        [&] {
          Station& s = stations.emplace_back();
          in >> s.stationId >> s.numSats1 >> s.numSats2;
        },
        [&] { stations.pop_back(); });

    setName.Empty();
    internal::LoadText(in, setName);
  };
  // BinarySize is passed unreduced, as it equals the bytes written; a field added to store must be
  // added there as well.
  return internal::SerializeRecord<kLoadOnly>(
      archive, kKind, [this] { return BinarySize(); }, store, load, complete);
}

int CVRPStatus::Serialize(SOArchive& archive) {
  return Transfer<false>(archive, nullptr);
}
int CVRPStatus::Load(SOArchive& archive, bool& complete) {
  return Transfer<true>(archive, &complete);
}

}  // namespace gnssrec
