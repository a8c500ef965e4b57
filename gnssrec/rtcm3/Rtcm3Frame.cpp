// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm3/Rtcm3Frame.h"

#include "gnssrec/rtcm3/Rtcm3MsmHeader.h"

namespace gnssrec {

// Extracts the two 12-bit fields at the start of a payload, with StationId first checking the
// message number for a type that carries one.
int Rtcm3Frame::MessageNumber() const {
  if (payload_size() < 2) return -1;
  const uint8_t* p = payload();
  return (p[0] << 4) | (p[1] >> 4);
}

bool Rtcm3Frame::HasStationId(int number) {
  return (number >= 1001 && number <= 1013) || number == 1029 ||
         number == 1033 || number == 1230 || Rtcm3MsmHeader::IsMsm(number);
}

int Rtcm3Frame::StationId() const {
  if (payload_size() < 3 || !HasStationId(MessageNumber())) return -1;
  const uint8_t* p = payload();
  // Bytes 0xD1 and 0x2C give 0x12C, station 300.
  return ((p[1] & 0x0F) << 8) | p[2];
}

}  // namespace gnssrec
