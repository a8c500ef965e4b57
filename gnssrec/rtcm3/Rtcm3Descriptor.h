// SPDX-License-Identifier: BSD-2-Clause
// Rtcm3Descriptor: the antenna and receiver descriptors of messages 1007
// (antenna descriptor and setup id), 1008 (adds the antenna serial number)
// and 1033 (adds receiver type, firmware version and receiver serial).
#ifndef GNSSREC_RTCM3_RTCM3DESCRIPTOR_H_
#define GNSSREC_RTCM3_RTCM3DESCRIPTOR_H_

#include <string>

#include "gnssrec/platform/Export.h"
#include "gnssrec/rtcm3/Rtcm3Frame.h"
#include "gnssrec/rtcm3/Rtcm3Status.h"

namespace gnssrec {

struct GNSSREC_API Rtcm3Descriptor {
  int message_number = 0;  // 1007, 1008 or 1033
  int station_id = 0;
  // Texts are 8-bit characters (ISO 8859-1) as sent, each at most 255.
  std::string antenna;          // antenna descriptor
  int setup_id = 0;             // antenna setup id, [0, 255]
  std::string antenna_serial;   // 1008, 1033
  std::string receiver;         // 1033: receiver type descriptor
  std::string firmware;         // 1033: receiver firmware version
  std::string receiver_serial;  // 1033

  // Decodes message 1007, 1008 or 1033 from `frame`; the texts a type does
  // not carry are left empty.
  static Rtcm3Status Decode(const Rtcm3Frame& frame, Rtcm3Descriptor& out);
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM3_RTCM3DESCRIPTOR_H_
