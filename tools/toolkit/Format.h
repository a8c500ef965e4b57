// SPDX-License-Identifier: BSD-2-Clause
// How a subcommand ends and shows its results: exit codes, the choice of
// output format, and tables of keys and values.
#ifndef GNSSREC_TOOLS_TOOLKIT_FORMAT_H_
#define GNSSREC_TOOLS_TOOLKIT_FORMAT_H_

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "toolkit/JsonText.h"

namespace gnssrec::tool {

// Exit codes of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

enum class Format { kTable, kJsonl, kCsv };

// Parses "jsonl", "table" or "csv"; empty: table on a terminal, JSON Lines
// otherwise.
std::optional<Format> ChooseFormat(const std::string& name, bool allow_csv);
bool StdoutIsTerminal();

// Prints `j` as a table of keys and values, one per line: `indent`, the key
// padded to `key_width`, two spaces, the value. Strings appear as JSON text
// when `quote_strings` (so that an empty text shows), otherwise as they are;
// doubles in their shortest form; an array of objects as numbered nested
// tables. Control characters are escaped either way.
void PrintKeyValues(std::ostream& out, const Json& j, const std::string& indent,
                    size_t key_width, bool quote_strings);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_FORMAT_H_
