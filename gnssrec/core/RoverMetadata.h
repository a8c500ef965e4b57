// SPDX-License-Identifier: BSD-2-Clause
// RoverMetadata: who sent a rover's message and when, as the NMEA record and
// the data-collection record both hold it. A value type of the library's own
// (gnssrec::internal): it is visible here only because those records hold it
// by value; hosts use the records' getters and setters.
#ifndef GNSSREC_CORE_ROVERMETADATA_H_
#define GNSSREC_CORE_ROVERMETADATA_H_

#include "gnssrec/platform/CString.h"

namespace gnssrec {

class ARtcmInterface;

namespace internal {

struct RoverMetadata {
  CString userName;
  CString groupName;
  double receiveTime = 0.0;
  double connectTime = 0.0;
  CString phoneNumber;
  CString creatorName;
  ARtcmInterface* sender = nullptr;

  // The group name, or the user name when no group is set.
  const CString& GroupOrUser() const {
    return groupName.GetLength() > 0 ? groupName : userName;
  }
};

}  // namespace internal
}  // namespace gnssrec

#endif  // GNSSREC_CORE_ROVERMETADATA_H_
