// SPDX-License-Identifier: BSD-2-Clause
// The serializable records as JSON: one table of fields per class, which the
// JSON writer, the JSON reader and the check for unknown keys all walk. The
// classes themselves, their headers and their loading come from the
// library's record registry.
#ifndef GNSSREC_TOOLS_TOOLKIT_RECORDS_H_
#define GNSSREC_TOOLS_TOOLKIT_RECORDS_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "toolkit/JsonText.h"

namespace gnssrec::tool {

// A record the tool owns (the library's owner, for any class).
using RecordPtr = gnssrec::RecordPtr<>;

// Every field of a record of class `kind`, in archive order.
Json RecordToJson(NotifyData& record, const RecordKind& kind);
// The members of RecordToJson's object as JSON text appended to `out`, each
// after a ',' (",\"sentence\":\"...\""), byte for byte as that object's dump
// shows them; nothing for a class without fields.
void AppendRecordMembers(NotifyData& record, const RecordKind& kind,
                         std::string& out);

// The object dump prints for a record of class `kind` found at `offset` of
// an archive with the header's `version`: "class", "offset", "version",
// then the fields of RecordToJson. AppendDumpLine appends it to `out` as
// JSON text (no newline), byte for byte as DumpLine's dump shows it.
void AppendDumpLine(NotifyData& record, const RecordKind& kind,
                    unsigned version, size_t offset, std::string& out);
Json DumpLine(NotifyData& record, const RecordKind& kind, unsigned version,
              size_t offset);

// Builds a record from one JSON object ("class" and the fields RecordToJson
// writes; "offset" and "topic" (which subscribe adds) are accepted and
// ignored; "version", when given, must be
// a version the class reads). A field that is absent takes a fixed default:
// 0, false, an empty text or list, -1 for the station list's ids and the
// online status's BMP index and percentage, true for a station's use flag,
// "Unknown" for the VRP status's set name; never the clock. Null with
// `error` set when the object is not of that shape or a value does not fit
// its field.
RecordPtr RecordFromJson(const Json& object, std::string& error);

// What one field of a record's JSON form holds: a row of the class's field
// table, for a host that shows the records in another shape.
enum class FieldKind {
  kInt,     // a 32-bit integer
  kDouble,  // a double as DoubleToJson writes it
  kBool,
  kText,      // an 8-bit text as a JSON string (Latin1ToUtf8)
  kTriple,    // three doubles
  kByteList,  // numbers 0 ... 255
  kList       // objects, each with the fields of `items`
};
struct FieldInfo {
  std::string key;
  FieldKind kind;
  std::vector<FieldInfo> items;  // kList: the fields of one entry
};

// The fields RecordToJson writes for class `kind`, in the order it writes
// them; empty for a class the tool has no field table for.
std::vector<FieldInfo> RecordFields(const RecordKind& kind);

// Writes the bytes Serialize stores for `record`.
void WriteRecord(std::ostream& out, NotifyData& record);

// The deepest nesting of arrays and objects a record's JSON has: the record,
// its list of baselines, a baseline, its satellites.
constexpr int kMaxJsonDepth = 4;

// Parses one line of JSON Lines as pack reads it. Refuses, with `error` set,
// what is not JSON, nesting deeper than kMaxJsonDepth (checked before
// parsing, so no depth reaches the parser) and an object that repeats a key.
bool ParseRecordLine(std::string_view line, Json& out, std::string& error);

// A loaded record of the version the class writes that would not store back
// to the bytes it came from (`bytes` starts at the record).
bool StoresBackDifferently(const LoadResult& loaded, std::string_view bytes);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_RECORDS_H_
