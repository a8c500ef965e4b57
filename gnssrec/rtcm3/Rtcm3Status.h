// SPDX-License-Identifier: BSD-2-Clause
// Rtcm3Status: how the decoding of one RTCM 3 message ended.
#ifndef GNSSREC_RTCM3_RTCM3STATUS_H_
#define GNSSREC_RTCM3_RTCM3STATUS_H_

#include "gnssrec/platform/Export.h"

namespace gnssrec {

enum class Rtcm3Status {
  kOk,
  kWrongType,     // the frame holds another message type
  kTooShort,      // the payload ends before the message's last field
  kTooManyCells,  // MSM: satellites x signals above the 64 cells a mask has
};

// A short English text for messages ("payload too short for its fields").
GNSSREC_API const char* Rtcm3StatusText(Rtcm3Status status);

}  // namespace gnssrec

#endif  // GNSSREC_RTCM3_RTCM3STATUS_H_
