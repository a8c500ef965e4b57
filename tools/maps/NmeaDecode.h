// SPDX-License-Identifier: BSD-2-Clause
// What the nmea subcommand makes of one sentence: its kind, the state of its
// checksum, and the fields the record's getters give.
#ifndef GNSSREC_TOOLS_MAPS_NMEADECODE_H_
#define GNSSREC_TOOLS_MAPS_NMEADECODE_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gnssrec/gnssrec.h"
#include "toolkit/JsonText.h"
#include "toolkit/Sentences.h"

namespace gnssrec::tool {

// One value a getter gave, as the outputs show it.
struct FieldValue {
  enum class Kind {
    kDouble,   // as DoubleToJson shows it: a number, or "inf", "nan:0x..."
    kNumber,   // a number; JSON shows one that is not finite as null
    kInteger,  // a whole number
    kText,     // UTF-8 text
    kTriple,   // three kDouble values; a NaN among them is shown as ""
  };
  std::string_view key;  // a literal
  Kind kind = Kind::kDouble;
  double number = 0.0;  // kDouble, kNumber
  int64_t integer = 0;  // kInteger
  std::string text;     // kText
  double triple[3] = {};

  bool IsNumber() const {
    return kind == Kind::kNumber || kind == Kind::kInteger ||
           (kind == Kind::kDouble && std::isfinite(number));
  }
  // For IsNumber() values.
  double AsDouble() const {
    return kind == Kind::kInteger ? static_cast<double>(integer) : number;
  }
};

// The values of one sentence in the order the outputs show them. Setting a
// key that is there already replaces its value in place. Clearing keeps the
// storage, so that a decoder reused line after line does not allocate.
class DecodedFields {
 public:
  // More than any sentence gives (a GGA: 14 with a geoid model's
  // separation, its age and its station).
  static constexpr size_t kCapacity = 20;

  void Clear() {
    size_ = 0;
    keys_ = 0;
  }
  void SetDouble(std::string_view key, double v);
  void SetNumber(std::string_view key, double v);
  void SetInteger(std::string_view key, int64_t v);
  void SetText(std::string_view key, std::string_view v);
  void SetTriple(std::string_view key, const double (&v)[3]);

  // The value of `key`, or nullptr.
  const FieldValue* Find(std::string_view key) const;
  const FieldValue* begin() const { return items_; }
  const FieldValue* end() const { return items_ + size_; }
  bool empty() const { return size_ == 0; }

 private:
  FieldValue& Slot(std::string_view key, FieldValue::Kind kind);

  FieldValue items_[kCapacity];
  size_t size_ = 0;
  uint64_t keys_ = 0;  // a bit for each key set (KeyBit), to skip the search
};

// One decoded sentence. `fields` holds only what the getters gave.
struct Decoded {
  std::string kind;      // "GGA", ...; "GGA?" for a known header with a
                         // field count the library refuses; "UNKNOWN"
  std::string reason;    // for a kind ending in '?': why ("GGA header, ...")
  const char* checksum;  // "ok", "bad" or "none" (no "*HH" at the end)
  DecodedFields fields;
};

class GeoidModel;

// Decodes `record` (a sentence already set into it) into `out`, replacing
// all it held. The times, each on one scale:
//   time         GGK: seconds since 1980-01-06 00:00 of its date and time
//                (calendar seconds, no leap seconds); GGA: the same when
//                `reference` places it, else the seconds of the day
//   time_iso     the instant of `time` as "YYYY-MM-DDTHH:MM:SS.sssZ", only
//                where the date is known (GGK; GGA with a reference)
//   time_of_day  the seconds of the UTC day, [0, 86400), of every GGA and
//                GGK with a time
// With `geoid`, a GGA that left its geoid separation empty gets the model's
// (see AnnotateSeparation).
void Decode(CNmeaRecord& record, const std::optional<GgaReference>& reference,
            GeoidModel* geoid, Decoded& out);

// Appends the JSON text of `v` (nlohmann's shortest round-trip numbers and
// string escapes, byte for byte) to `out`.
void AppendJson(std::string& out, const FieldValue& v);
// The value as a CSV or table cell: text as it is, numbers shortest
// round-trip, a triple as its JSON text.
std::string Cell(const FieldValue& v);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_MAPS_NMEADECODE_H_
