// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm3/Rtcm3Status.h"

namespace gnssrec {

// Maps a status to a fixed string literal, which the caller must not free; a value outside the
// enumerators falls past the switch to the last text.
const char* Rtcm3StatusText(Rtcm3Status status) {
  switch (status) {
    case Rtcm3Status::kOk:
      return "ok";
    case Rtcm3Status::kWrongType:
      return "not a message of this type";
    case Rtcm3Status::kTooShort:
      return "payload too short for its fields";
    case Rtcm3Status::kTooManyCells:
      return "satellites times signals above the 64 cells of a cell mask";
  }
  return "unknown status";
}

}  // namespace gnssrec
