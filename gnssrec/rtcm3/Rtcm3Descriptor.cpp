// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm3/Rtcm3Descriptor.h"

#include "gnssrec/rtcm3/internal/BitReader.h"

namespace gnssrec {

namespace {

// A counted text: an 8-bit count, then that many characters.
bool CountedText(rtcm3_internal::BitReader& r, std::string& text) {
  // The count must be read first, as it sets how many characters follow; a count of 0 asks for an
  // empty text.
  size_t count = 0;
  return r.Field(8, count) && r.Text(count, text);
}

}  // namespace

Rtcm3Status Rtcm3Descriptor::Decode(const Rtcm3Frame& frame,
                                    Rtcm3Descriptor& out) {
  // A payload under two bytes gives -1 here and so ends as kWrongType, with out untouched.
  const int number = frame.MessageNumber();
  if (number != 1007 && number != 1008 && number != 1033) {
    return Rtcm3Status::kWrongType;
  }
  out.message_number = number;
  out.antenna_serial.clear();
  out.receiver.clear();
  out.firmware.clear();
  out.receiver_serial.clear();
  rtcm3_internal::BitReader r(frame.payload(), frame.payload_size());
  // Skips the message number already read above; the && chain then keeps the fields in their order
  // in the payload.
  if (!(r.Skip(12) && r.Field(12, out.station_id) &&
        CountedText(r, out.antenna) && r.Field(8, out.setup_id))) {
    return Rtcm3Status::kTooShort;
  }
  if (number != 1007 && !CountedText(r, out.antenna_serial)) {
    return Rtcm3Status::kTooShort;
  }
  if (number == 1033 &&
      !(CountedText(r, out.receiver) && CountedText(r, out.firmware) &&
        CountedText(r, out.receiver_serial))) {
    // Fields read before the payload ran out stay in out.
    return Rtcm3Status::kTooShort;
  }
  return Rtcm3Status::kOk;
}

}  // namespace gnssrec
