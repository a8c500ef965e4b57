// SPDX-License-Identifier: BSD-2-Clause
// NetStationList: the list of the network's reference stations.
//
// Entries keep the order in which they were added; identifiers may repeat.
// The list travels through the archive with tag 2013, version 2:
//   long n, then n times { long id, int L, L chars of the name,
//   double posX, posY, posZ, long antId, bool used }, int issueOfNet,
//   int issueOfUse
// Version 1 has no `used` and no issueOfUse; version 0 has no body.
//
// Loading appends the stored entries to those already held. When the bytes
// run out inside the body, the values that cannot be read keep their
// defaults (entries) or present values (counters) and Serialize still
// returns 1. A stored count or name length larger than the rest of the
// archive stops at the archive's end: a name gets only the bytes that are
// there, and loading of entries stops at the first entry of which not one
// value can be read any more, so every appended entry holds at least one
// byte of the archive and a hostile count ends with the archive.
#ifndef GNSSREC_STATIONS_NETSTATIONLIST_H_
#define GNSSREC_STATIONS_NETSTATIONLIST_H_

#include <vector>

#include "gnssrec/platform/Export.h"
#include "gnssrec/stations/ANetStationList.h"
#include "gnssrec/stations/NetStationInfo.h"

namespace gnssrec {
namespace internal {
struct StationEntry;
struct StoredByte;
}  // namespace internal

class GNSSREC_API NetStationList : public ANetStationList {
 public:
  static constexpr const char* kClassName = "NetStationList";
  static constexpr unsigned long kTag = 2013;
  static constexpr unsigned short kVersion = 2;

  NetStationList();
  NetStationList(int issueOfNet, int issueOfUse);
  ~NetStationList() override;
  // Copies the other's entries and counters; reports nothing.
  NetStationList& operator=(const NetStationList& other);

  // Appends an entry built from the arguments; returns true.
  bool AddStation(long id, CString name, double x, double y, double z,
                  long antId, bool used);
  // Removes every entry; the counters stay.
  void Clear();

  NotifyData* Clone() override;
  int Delete() override;  // returns 1
  int Serialize(SOArchive& archive) override;
  // 22 + the sum over the entries of (37 + length of the name).
  long BinarySize() override;
  // Loads like Serialize on a loading archive (same result, cursor and
  // record) and also tells whether the bytes held every value of the loaded
  // version's layout: false when they ran out first, when the header was
  // refused or when the archive is not loading (0, nothing moved).
  int Load(SOArchive& archive, bool& complete);

  long GetCount() override;
  long GetId(long index) override;
  CString GetName(long index) override;
  double GetPosX(long index) override;
  double GetPosY(long index) override;
  double GetPosZ(long index) override;
  long GetAntId(long index) override;
  bool bUsed(long index) override;
  bool SetActive(long index, bool active) override;
  int GetIssueOfNet() override;
  int GetIssueOfUse() override;
  int IssueOfUseIncr() override;

 private:
  NetStationList(const NetStationList&);
  // Serialize (kLoadOnly false) or Load (true) over the record protocol.
  template <bool kLoadOnly>
  int Transfer(SOArchive& archive, bool* complete);
  // Null outside the list.
  const internal::StationEntry* At(long index) const;

  // Where each entry's bytes start in `bytes`, which holds the entries one
  // after the other as the archive stores them; their layout is internal
  // (StationTable.h).
  std::vector<internal::StationEntry> stations;
  std::vector<internal::StoredByte> bytes;
  int issueOfNet;
  int issueOfUse;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATIONS_NETSTATIONLIST_H_
