// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm3/Rtcm3MsmHeader.h"

#include "gnssrec/rtcm3/internal/BitReader.h"

namespace gnssrec {

namespace {

// Reads an MSM header front to back: the fixed fields first, then a cell mask whose width is the
// product of the set bits in the satellite and signal masks. The message number alone selects the
// constellation and MSM type, so it is checked before `out` is touched. Set bits are counted by
// clearing the lowest one per pass.
int PopCount(uint64_t v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

}  // namespace

bool Rtcm3MsmHeader::IsMsm(int number) {
  // 1071-1077, 1081-1087, ... 1121-1127.
  return number >= 1071 && number <= 1127 && number % 10 >= 1 &&
         number % 10 <= 7;
}

const char* Rtcm3MsmHeader::GnssName(Gnss gnss) {
  switch (gnss) {
    case Gnss::kGps:
      return "GPS";
    case Gnss::kGlonass:
      return "GLONASS";
    case Gnss::kGalileo:
      return "Galileo";
    case Gnss::kSbas:
      return "SBAS";
    case Gnss::kQzss:
      return "QZSS";
    case Gnss::kBeidou:
      return "BeiDou";
  }
  // Reached only by a value outside the six enumerators, such as one made by a cast.
  return "?";
}

Rtcm3Status Rtcm3MsmHeader::Decode(const Rtcm3Frame& frame,
                                   Rtcm3MsmHeader& out) {
  const int number = frame.MessageNumber();
  if (!IsMsm(number)) return Rtcm3Status::kWrongType;
  static constexpr Gnss kByDecade[] = {Gnss::kGps,     Gnss::kGlonass,
                                       Gnss::kGalileo, Gnss::kSbas,
                                       Gnss::kQzss,    Gnss::kBeidou};
  out.message_number = number;
  // IsMsm keeps the index inside the table: 1094 gives 23 / 10 = 2, Galileo.
  out.gnss = kByDecade[(number - 1071) / 10];  // [0, 5]
  out.msm = number % 10;
  rtcm3_internal::BitReader r(frame.payload(), frame.payload_size());
  unsigned multiple = 0, smoothing = 0;
  const bool ok =
      r.Skip(12) && r.Field(12, out.station_id) &&
      r.Field(30, out.epoch_time) && r.Field(1, multiple) &&
      r.Field(3, out.iods) && r.Skip(7) && r.Field(2, out.clock_steering) &&
      r.Field(2, out.external_clock) && r.Field(1, smoothing) &&
      r.Field(3, out.smoothing_interval) && r.Field(64, out.satellite_mask) &&
      r.Field(32, out.signal_mask);
  if (!ok) return Rtcm3Status::kTooShort;
  out.multiple_message = multiple != 0;
  out.smoothing = smoothing != 0;
  out.satellites = PopCount(out.satellite_mask);
  out.signals = PopCount(out.signal_mask);
  // Cleared here so that the early returns below leave no cells of an earlier message, while the
  // satellite and signal counts stay readable.
  out.cell_mask = 0;
  out.cells = 0;
  const int cells_in_mask = out.satellites * out.signals;  // [0, 2048]
  // Eight satellites with 8 signals just fit the 64-bit field; 9 with 8 need 72 bits and are
  // refused.
  if (cells_in_mask > 64) return Rtcm3Status::kTooManyCells;
  // With either mask empty the width is 0: the read succeeds, takes nothing and leaves no cells.
  if (!r.Field(static_cast<unsigned>(cells_in_mask), out.cell_mask)) {
    return Rtcm3Status::kTooShort;
  }
  out.cells = PopCount(out.cell_mask);
  return Rtcm3Status::kOk;
}

}  // namespace gnssrec
