// SPDX-License-Identifier: BSD-2-Clause
// CVRPStatus: the state of the network solution behind a virtual reference
// point at one epoch: its GPS time, the processed baselines between
// reference stations with their satellites, the stations with their
// satellite counts, and the name of the station set.
//
// A baseline holds at most 24 satellite numbers. AddBaseline keeps numSats
// within 0 ... 24 (a larger count keeps the first 24 numbers, a negative one
// none), so that no count can ever reach past the entry and BinarySize stays
// exact.
//
// Archive (tag 1050, version 1): double seconds, unsigned short week,
// unsigned NB, NB x {int station1, station2, numSats, numSats2, numSats
// bytes}, unsigned NS, NS x {int stationId, numSats1, numSats2}, int L + L
// characters of the set name. Loading appends the archived baselines and
// stations to those held and replaces the time and the name; version 0 loads
// nothing. A hostile archive is absorbed, never followed past its end: a
// baseline claiming more than 24 satellites keeps 24 and skips the rest of
// its numbers, loading of a list stops at the first entry of which not one
// value can be read any more (so a huge count ends with the archive, and
// every appended entry holds at least one byte of it), a name gets only the
// bytes that are there, and values whose bytes are missing stay 0. Such a load
// still returns 1; 0 only for a foreign or newer header.
#ifndef GNSSREC_STATUS_CVRPSTATUS_H_
#define GNSSREC_STATUS_CVRPSTATUS_H_

#include <cstdint>
#include <vector>

#include "gnssrec/platform/Export.h"
#include "gnssrec/status/AVRPStatus.h"

namespace gnssrec {

class GNSSREC_API CVRPStatus : public AVRPStatus {
 public:
  static constexpr const char* kClassName = "CVRPStatus";
  static constexpr unsigned long kTag = 1050;
  static constexpr unsigned short kVersion = 1;
  static constexpr int kMaxSats = 24;

  // Time 0, no baselines or stations, set name "Unknown".
  CVRPStatus();
  ~CVRPStatus() override;

  NotifyData* Clone() override;  // null when no memory could be had
  int Delete() override;         // returns 0
  int Serialize(SOArchive& archive) override;
  // 32 + the sum over the baselines of (16 + numSats) + 12 per station + the
  // length of the set name: exactly what Serialize writes.
  long BinarySize() override;
  // Loads like Serialize on a loading archive (same result, cursor and
  // record) and also tells whether the bytes held every value of the loaded
  // version's layout: false when they ran out first, when the header was
  // refused or when the archive is not loading (0, nothing moved).
  int Load(SOArchive& archive, bool& complete);

  Gps_Time GetGpsTime() override;
  int GetNumBaselines() override;
  int GetNumStations() override;
  int GetBaseline(unsigned int index, int& station1, int& station2) override;
  int GetStation(unsigned int index, int& stationId) override;
  int GetBaselineSats(unsigned int index, int& numSats, int& numSats2,
                      unsigned char* const sats) override;
  int GetStationSats(unsigned int index, int& numSats1, int& numSats2) override;
  CString GetSetName() override;

  // Clean, then copies the time, every baseline and station in order, and
  // the set name.
  virtual CVRPStatus& operator=(const CVRPStatus& src);
  // Week = T / 604800 truncated toward zero (16 bits), seconds = fmod(T,
  // 604800) with the sign of T; not normalised.
  virtual void SetGpsTime(double total);
  virtual void SetGpsTime(Gps_Time time);
  // Appends a baseline with the first numSats (kept within 0 ... 24) bytes of
  // `sats`; returns 1.
  virtual int AddBaseline(int station1, int station2, int numSats, int numSats2,
                          unsigned char* const sats);
  virtual int AddStation(int stationId, int numSats1, int numSats2);
  virtual void SetSetName(CString name);

  // Resets the time and empties both lists; the set name stays. Returns 1.
  int Clean();

 private:
  CVRPStatus(const CVRPStatus&);
  // Serialize (kLoadOnly false) or Load (true) over the record protocol.
  template <bool kLoadOnly>
  int Transfer(SOArchive& archive, bool* complete);

  struct Baseline {
    int32_t station1 = 0;
    int32_t station2 = 0;
    int32_t numSats = 0;  // [0, 24]
    int32_t numSats2 = 0;
    uint8_t sats[kMaxSats] = {};
  };
  struct Station {
    int32_t stationId = 0;
    int32_t numSats1 = 0;
    int32_t numSats2 = 0;
  };

  Gps_Time gpsTime;
  std::vector<Baseline> baselines;
  std::vector<Station> stations;
  CString setName;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATUS_CVRPSTATUS_H_
