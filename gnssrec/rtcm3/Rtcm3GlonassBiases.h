// SPDX-License-Identifier: BSD-2-Clause
// Rtcm3GlonassBiases: message 1230, the GLONASS L1 and L2 code-phase biases
// of a reference station.
#ifndef GNSSREC_RTCM3_RTCM3GLONASSBIASES_H_
#define GNSSREC_RTCM3_RTCM3GLONASSBIASES_H_

#include <cstdint>

#include "gnssrec/platform/Export.h"
#include "gnssrec/rtcm3/Rtcm3Frame.h"
#include "gnssrec/rtcm3/Rtcm3Status.h"

namespace gnssrec {

struct GNSSREC_API Rtcm3GlonassBiases {
  // The four biases in the order of the signal mask: L1 C/A, L1 P, L2 C/A,
  // L2 P.
  enum Signal { kL1Ca, kL1P, kL2Ca, kL2P, kSignals };

  int station_id = 0;
  bool aligned = false;  // code and phase observables aligned to one epoch
  int signal_mask = 0;   // 4 bits, bit 3: L1 C/A
  // Each bias in units of 0.02 m (16-bit signed), present when its bit of
  // the mask is set; 0 otherwise.
  int16_t bias_raw[kSignals] = {0, 0, 0, 0};

  // Whether the mask names `s` (false for a value outside the four).
  bool Has(Signal s) const {
    return s >= kL1Ca && s < kSignals && ((signal_mask >> (3 - s)) & 1) != 0;
  }
  // The bias in metres; 0 for a value outside the four.
  double BiasMetres(Signal s) const;

  static Rtcm3Status Decode(const Rtcm3Frame& frame, Rtcm3GlonassBiases& out);
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM3_RTCM3GLONASSBIASES_H_
