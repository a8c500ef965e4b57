// SPDX-License-Identifier: BSD-2-Clause
// Payloads: one record per message, exactly the bytes its Serialize stores,
// with no envelope. A received payload is outside input.
#ifndef GNSSREC_MQTT_PAYLOAD_H_
#define GNSSREC_MQTT_PAYLOAD_H_

#include <cstddef>
#include <string>
#include <vector>

#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/core/RecordRegistry.h"
#include "gnssrec/mqtt/Export.h"

namespace gnssrec::mqtt {

struct DecodedPayload {
  RecordPtr<> record;                // null when the payload is not a record
  const RecordKind* kind = nullptr;  // set with record
  uint16_t version = 0;              // the version its header names
  // Why the payload is not a record, when record is null: a header too short
  // or naming no class we know, a version newer than we read, a record cut
  // short, or bytes after the record.
  std::string error;
};

// Decodes a payload that must hold exactly one whole record of a class and
// version this library reads. Never reads outside [data, data + size).
GNSSREC_MQTT_API DecodedPayload DecodePayload(const void* data, size_t size);

// The payload Publish sends for `record`.
GNSSREC_MQTT_API std::vector<unsigned char> EncodePayload(NotifyData& record);

}  // namespace gnssrec::mqtt

#endif  // GNSSREC_MQTT_PAYLOAD_H_
