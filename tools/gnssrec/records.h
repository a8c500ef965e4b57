// The serializable records as the tool sees them: recognised by their
// header, loaded from a byte stream, written as JSON, and built from JSON.
#ifndef GNSSREC_TOOLS_RECORDS_H_
#define GNSSREC_TOOLS_RECORDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"

namespace gnssrec::tool {

struct RecordDeleter {
  void operator()(NotifyData* r) const {
    if (r != nullptr) r->Delete();
  }
};
using RecordPtr = std::unique_ptr<NotifyData, RecordDeleter>;

// One record read from a stream.
struct LoadedRecord {
  enum class Status {
    kOk,          // complete, in the form the library writes
    kOlder,       // complete as far as can be told, an older body version
    kTruncated,   // the input ended inside the record
    kUnusual,     // loaded, but the bytes are not those the library writes
    kForeign,     // the header names no class the library knows
    kTooNew,      // the header's version is newer than the library reads
    kShortHeader  // fewer than 10 bytes left
  };
  Status status = Status::kOk;
  std::string class_name;
  unsigned long tag = 0;
  unsigned long checksum = 0;
  unsigned short version = 0;
  uint32_t size = 0;  // bytes the record takes in the stream
  RecordPtr record;
};

// Reads the record that starts at `bytes`. For every status from kForeign
// on, no record is loaded and the stream cannot be followed further.
LoadedRecord ReadRecord(std::string_view bytes);

// Every field of a loaded record, in archive order.
Json RecordToJson(NotifyData& record, const std::string& class_name);

// The deepest nesting of arrays and objects a record's JSON has: the record,
// its list of baselines, a baseline, its satellites.
constexpr int kMaxJsonDepth = 4;

// Parses one line of JSON Lines as pack reads it. Refuses, with `error` set,
// what is not JSON, nesting deeper than kMaxJsonDepth (checked before
// parsing, so no depth reaches the parser) and an object that repeats a key.
bool ParseRecordLine(std::string_view line, Json& out, std::string& error);

// Builds a record from one JSON object ("class" and the fields RecordToJson
// writes; "offset" and "version" are accepted and ignored; a field that is
// absent takes a fixed default: 0, false, an empty text or list, the online
// status's times 0, the VRP status's set name "Unknown"). The result never
// depends on the clock. Null with `error` set when the
// object is not of that shape or a value does not fit its field.
RecordPtr RecordFromJson(const Json& object, std::string& error);

// The bytes Serialize stores for `record`.
std::string StoreRecord(NotifyData& record);

// The names of the serializable classes.
const std::vector<std::string>& RecordClassNames();

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_RECORDS_H_
