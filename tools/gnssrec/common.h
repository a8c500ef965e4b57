// Shared pieces of the gnssrec tool: output formats, input, numbers, texts
// and times.
#ifndef GNSSREC_TOOLS_COMMON_H_
#define GNSSREC_TOOLS_COMMON_H_

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gnssrec/gnssrec.h"

namespace gnssrec::tool {

using Json = nlohmann::ordered_json;

// Exit codes of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

enum class Format { kTable, kJsonl, kCsv };

// Parses "jsonl", "table" or "csv"; empty: table on a terminal, JSON Lines
// otherwise.
std::optional<Format> ChooseFormat(const std::string& name, bool allow_csv);
bool StdoutIsTerminal();

// Reads a whole file ("-" or empty: standard input) as bytes. Returns false
// with `error` set when it cannot be read.
bool ReadAll(const std::string& path, std::string& bytes, std::string& error);

// The shortest decimal text that reads back as exactly `value`.
std::string ShortestDouble(double value);

// A double as JSON: a number when finite, else "inf", "-inf" or
// "nan:0x<16 hex digits of its bits>", so that every double round-trips.
Json DoubleToJson(double value);
// The inverse of DoubleToJson; false for anything else.
bool DoubleFromJson(const Json& j, double& value);

// 8-bit text <-> JSON string, each byte the code point of the same number.
std::string Latin1ToUtf8(std::string_view bytes);
// False with `error` set for malformed UTF-8 or a code point above 255.
bool Utf8ToLatin1(std::string_view utf8, std::string& bytes,
                  std::string& error);

// "YYYY-MM-DDTHH:MM:SS.sss" of an instant (calendar of mTime, rounded to
// the millisecond); years before 1 and after 9999 are written as they are.
std::string IsoDateTime(const mTime& t);
// Parses "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DDTHH:MM:SS[.fff]" (a
// space may stand for the 'T', a leading '-' for years before 1).
bool ParseIsoDateTime(std::string_view text, mTime& out);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_COMMON_H_
