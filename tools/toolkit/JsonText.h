// SPDX-License-Identifier: BSD-2-Clause
// JSON text as the tool writes and reads it: doubles that round-trip,
// strings appended without building a value, 8-bit texts, and excerpts of
// input for messages.
#ifndef GNSSREC_TOOLS_TOOLKIT_JSONTEXT_H_
#define GNSSREC_TOOLS_TOOLKIT_JSONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace gnssrec::tool {

using Json = nlohmann::ordered_json;

// Every double the tool writes has the digits of std::to_chars: the fewest
// that read back as exactly that double (and of those, the nearest), so that
// JSON Lines, CSV and tables show the same digits for the same value.

// The shortest decimal text that reads back as exactly `value`, as
// std::to_chars writes it ("3", "0.1", "1e+300").
std::string ShortestDouble(double value);

// A double as JSON: a number when finite, else "inf", "-inf" or
// "nan:0x<16 hex digits of its bits>", so that every double round-trips.
Json DoubleToJson(double value);
// JSON text appended to a buffer without building a JSON value, byte for
// byte as nlohmann's serializer writes the same value (its string escapes,
// its layout of numbers) except for the digits of a double, which are
// ShortestDouble's.
// A double as DoubleToJson shows it.
void AppendJsonDouble(std::string& out, double value);
// The room PutJsonNumber writes a finite double's JSON number into: what the
// number takes at most ("-", 17 digits, point, exponent) and the pieces of
// fixed size it is written in.
constexpr size_t kJsonNumberRoom = 40;
// A finite double's JSON number written at `at`, which has kJsonNumberRoom
// bytes (any of which may be written); returns the end. ShortestDouble's
// digits, laid out as the JSON library lays out numbers: fixed notation from
// 1e-4 up to below 1e15, with
// ".0" on a whole number ("3.0", "0.0001", "-0.0"), otherwise "1.5e+300".
char* PutJsonNumber(char* at, double value);
// Any JSON value as compact JSON text (as Json::dump() with no indent and
// invalid UTF-8 replaced), its doubles as PutJsonNumber writes them.
void AppendJsonValue(std::string& out, const Json& value);
std::string DumpJson(const Json& value);
// Whether `text` is shown in JSON as it is (printable ASCII but '"', '\').
bool PlainJsonText(std::string_view text);
// A double as a JSON number; one that is not finite as null.
void AppendJsonNumber(std::string& out, double value);
void AppendJsonInteger(std::string& out, int64_t value);
// `text` as a JSON string; invalid UTF-8 becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
// 8-bit text as a JSON string, each byte the code point of the same number.
void AppendJsonLatin1(std::string& out, std::string_view bytes);
// The inverse of DoubleToJson; false for anything else.
bool DoubleFromJson(const Json& j, double& value);

// At most the first 40 bytes of a JSON value's text (and "..." when cut),
// for error messages: an input never reaches a message whole.
std::string ExcerptJson(const Json& value);
std::string Excerpt(std::string_view text);

// 8-bit text <-> JSON string, each byte the code point of the same number.
std::string Latin1ToUtf8(std::string_view bytes);
// False with `error` set for malformed UTF-8 or a code point above 255.
bool Utf8ToLatin1(std::string_view utf8, std::string& bytes,
                  std::string& error);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_JSONTEXT_H_
