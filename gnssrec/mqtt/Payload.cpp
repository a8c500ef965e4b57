// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/mqtt/Payload.h"

#include <cstdio>

namespace gnssrec::mqtt {

// Converts between payload bytes and records, requiring that a payload hold exactly one whole
// record. Decoding passes the bytes to LoadAny and turns each failure status into a readable
// error, returned with no record set. Encoding hands the record to StoreToBytes and adds no
// framing of its own.
DecodedPayload DecodePayload(const void* data, size_t size) {
  DecodedPayload out;
  LoadResult r = LoadAny(data, size);
  switch (r.status) {
    case LoadStatus::kShortHeader:
      out.error =
          std::to_string(size) + " byte(s), too few for a record header";
      return out;
    // The kind is not used in this case or the one above; the message gives the raw tag and
    // checksum instead.
    case LoadStatus::kForeign: {
      char checksum[16];
      std::snprintf(checksum, sizeof checksum, "0x%08lX",
                    static_cast<unsigned long>(r.checksum));
      out.error = "foreign record header (tag " + std::to_string(r.tag) +
                  ", checksum " + checksum + ")";
      return out;
    }
    case LoadStatus::kTooNew:
      out.error = std::string(r.kind->class_name) + " version " +
                  std::to_string(r.version) +
                  " is newer than this library reads";
      return out;
    case LoadStatus::kTruncated:
      out.error = std::string(r.kind->class_name) +
                  " cut short: the payload's " + std::to_string(size) +
                  " byte(s) end inside the record";
      return out;
    case LoadStatus::kOk:
      break;
  }
  // A successful load may still leave bytes over: a 100-byte record in a 120-byte payload is
  // refused as "followed by 20 more".
  if (r.size != size) {
    out.error = std::string(r.kind->class_name) + " of " +
                std::to_string(r.size) + " byte(s) followed by " +
                std::to_string(size - r.size) + " more";
    return out;
  }
  out.record = std::move(r.record);
  out.kind = r.kind;
  out.version = r.version;
  return out;
}

std::vector<unsigned char> EncodePayload(NotifyData& record) {
  return StoreToBytes(record);
}

}  // namespace gnssrec::mqtt
