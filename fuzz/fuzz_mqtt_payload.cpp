// SPDX-License-Identifier: BSD-2-Clause
// A received MQTT payload: it decodes to a record or to an error, never both,
// and what a decoded record would publish decodes again to the same bytes.
#include "FuzzCheck.h"
#include "gnssrec/mqtt/Payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that reading past the end is caught.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  gnssrec::mqtt::DecodedPayload d =
      gnssrec::mqtt::DecodePayload(copy.get(), size);
  if (d.record) {
    FUZZ_CHECK(d.error.empty());
    FUZZ_CHECK(d.kind != nullptr);
    const std::vector<unsigned char> again =
        gnssrec::mqtt::EncodePayload(*d.record);
    gnssrec::mqtt::DecodedPayload back =
        gnssrec::mqtt::DecodePayload(again.data(), again.size());
    FUZZ_CHECK(back.record != nullptr && back.kind == d.kind);
    FUZZ_CHECK(gnssrec::mqtt::EncodePayload(*back.record) == again);
  } else {
    FUZZ_CHECK(!d.error.empty());
    FUZZ_CHECK(d.kind == nullptr);
  }
  return 0;
}
