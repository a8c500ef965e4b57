// SPDX-License-Identifier: BSD-2-Clause
// Rtcm3Frame: one RTCM 3 frame as the frame reader found it (preamble 0xD3,
// six reserved bits, a 10-bit payload length, the payload and its CRC-24Q),
// with the two fields every message starts with.
#ifndef GNSSREC_RTCM3_RTCM3FRAME_H_
#define GNSSREC_RTCM3_RTCM3FRAME_H_

#include <cstddef>
#include <cstdint>

#include "gnssrec/platform/Export.h"

namespace gnssrec {

// A view of a frame's bytes: it owns nothing, and is valid only as long as
// the bytes it points to (for a frame of Rtcm3FrameReader, until its next
// call of Next).
struct GNSSREC_API Rtcm3Frame {
  static constexpr size_t kHeaderBytes = 3;  // preamble, reserved, length
  static constexpr size_t kCrcBytes = 3;
  static constexpr size_t kMaxPayloadBytes = 1023;
  static constexpr size_t kMaxFrameBytes =
      kHeaderBytes + kMaxPayloadBytes + kCrcBytes;  // 1029

  uint64_t offset = 0;             // of the preamble in the stream
  const uint8_t* bytes = nullptr;  // the whole frame, `size` bytes
  size_t size = 0;                 // in [6, 1029]

  const uint8_t* payload() const { return bytes + kHeaderBytes; }
  // 0 for a frame of fewer than 6 bytes (a default-constructed one).
  size_t payload_size() const {
    return size >= kHeaderBytes + kCrcBytes ? size - kHeaderBytes - kCrcBytes
                                            : 0;
  }

  // The message number (the payload's first 12 bits), or -1 for a payload
  // shorter than two bytes.
  int MessageNumber() const;

  // The reference station id (12 bits after the message number) of the
  // message types that carry one there: 1001-1013, 1029, 1033, the MSM
  // messages 1071-1127 and 1230. -1 for any other type and for a payload
  // too short to hold it.
  int StationId() const;

  // Whether messages of `number` carry a station id where StationId reads it.
  static bool HasStationId(int number);
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM3_RTCM3FRAME_H_
