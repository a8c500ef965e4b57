// SPDX-License-Identifier: BSD-2-Clause
// Rtcm3MsmHeader: the header of a Multiple Signal Message (MSM1 to MSM7 of
// GPS 1071-1077, GLONASS 1081-1087, Galileo 1091-1097, SBAS 1101-1107, QZSS
// 1111-1117 and BeiDou 1121-1127): epoch time, flags and the satellite,
// signal and cell masks.
#ifndef GNSSREC_RTCM3_RTCM3MSMHEADER_H_
#define GNSSREC_RTCM3_RTCM3MSMHEADER_H_

#include <cstdint>

#include "gnssrec/platform/Export.h"
#include "gnssrec/rtcm3/Rtcm3Frame.h"
#include "gnssrec/rtcm3/Rtcm3Status.h"

namespace gnssrec {

struct GNSSREC_API Rtcm3MsmHeader {
  enum class Gnss { kGps, kGlonass, kGalileo, kSbas, kQzss, kBeidou };

  int message_number = 0;
  int station_id = 0;
  Gnss gnss = Gnss::kGps;
  int msm = 0;  // 1 ... 7
  // The 30-bit epoch time field as sent. GPS, SBAS and QZSS: GPS time of
  // week in ms; Galileo: Galileo system time of week in ms; BeiDou: BeiDou
  // time of week in ms (BDT, 14 s behind GPS time). GLONASS: the day of
  // week in the top 3 bits (0 Sunday ... 6, 7 unknown) and the GLONASS time
  // of day in ms (Moscow time, UTC + 3 h) in the 27 bits below.
  uint32_t epoch_time = 0;
  bool multiple_message = false;  // more MSM of this epoch follow
  int iods = 0;                   // issue of data station, [0, 7]
  int clock_steering = 0;         // [0, 3]
  int external_clock = 0;         // [0, 3]
  bool smoothing = false;         // divergence-free smoothing
  int smoothing_interval = 0;     // [0, 7]
  uint64_t satellite_mask = 0;    // bit 63: satellite 1
  uint32_t signal_mask = 0;       // bit 31: signal 1
  uint64_t cell_mask = 0;  // the low `cells_in_mask` bits, first cell highest
  int satellites = 0;      // set bits of the satellite mask, [0, 64]
  int signals = 0;         // set bits of the signal mask, [0, 32]
  int cells = 0;           // set bits of the cell mask

  // Time of week in ms (GPS, Galileo, SBAS, QZSS, BeiDou): the epoch field.
  uint32_t TimeOfWeekMs() const { return epoch_time; }
  // GLONASS: day of week (7: not known) and time of day in ms.
  int GlonassDayOfWeek() const { return static_cast<int>(epoch_time >> 27); }
  uint32_t GlonassTimeOfDayMs() const { return epoch_time & 0x7FFFFFFu; }

  // Whether `number` is an MSM message this header reads.
  static bool IsMsm(int number);
  // "GPS", "GLONASS", "Galileo", "SBAS", "QZSS", "BeiDou".
  static const char* GnssName(Gnss gnss);

  // Decodes the header of an MSM message. kTooManyCells when satellites x
  // signals exceeds 64 (the header cannot be followed past its masks).
  static Rtcm3Status Decode(const Rtcm3Frame& frame, Rtcm3MsmHeader& out);
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM3_RTCM3MSMHEADER_H_
