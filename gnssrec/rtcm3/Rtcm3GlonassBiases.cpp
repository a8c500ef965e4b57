// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm3/Rtcm3GlonassBiases.h"

#include "gnssrec/rtcm3/internal/BitReader.h"

namespace gnssrec {

// Decodes the station's code-phase biases as raw counts and scales one to metres on request, so a
// raw 50 reads as 1.0. An absent bias reads 0 just as a transmitted zero does; only Has tells them
// apart.
double Rtcm3GlonassBiases::BiasMetres(Signal s) const {
  if (s < kL1Ca || s >= kSignals) return 0;
  // Divided, not multiplied by 0.02: the nearest double to the decimal.
  return static_cast<double>(bias_raw[s]) / 50.0;
}

Rtcm3Status Rtcm3GlonassBiases::Decode(const Rtcm3Frame& frame,
                                       Rtcm3GlonassBiases& out) {
  if (frame.MessageNumber() != 1230) return Rtcm3Status::kWrongType;
  rtcm3_internal::BitReader r(frame.payload(), frame.payload_size());
  unsigned aligned = 0;
  if (!(r.Skip(12) && r.Field(12, out.station_id) && r.Field(1, aligned) &&
        r.Skip(3) && r.Field(4, out.signal_mask))) {
    return Rtcm3Status::kTooShort;
  }
  out.aligned = aligned != 0;
  for (int s = 0; s < kSignals; ++s) {
    // Cleared before the mask test, so a reused `out` keeps no bias from an earlier message.
    out.bias_raw[s] = 0;
    // Absent biases take no bits: mask 1010 is followed by 32 bits, for L1 C/A and L2 C/A.
    if (!out.Has(static_cast<Signal>(s))) continue;
    int64_t v = 0;
    if (!r.Signed(16, v)) return Rtcm3Status::kTooShort;
    out.bias_raw[s] = static_cast<int16_t>(v);  // [-32768, 32767]
  }
  return Rtcm3Status::kOk;
}

}  // namespace gnssrec
