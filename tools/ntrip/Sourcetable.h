// SPDX-License-Identifier: BSD-2-Clause
// The sourcetable of an NTRIP caster: STR (a stream), CAS (a caster) and NET
// (a network) lines, each field under its name.
#ifndef GNSSREC_TOOLS_NTRIP_SOURCETABLE_H_
#define GNSSREC_TOOLS_NTRIP_SOURCETABLE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/JsonText.h"

namespace gnssrec::tool::ntrip {

// The names of an entry's fields after its type, in the order of the line
// ("mountpoint", "identifier", ... for STR). Null for another type. The last
// name is "misc": the rest of the line, which may hold ';' itself.
const std::vector<const char*>* SourcetableFields(std::string_view type);

// The fields of one line that must be there: a line may leave out "misc"
// and nothing else.
size_t RequiredSourcetableFields(std::string_view type);

// One line of a sourcetable as JSON: "line" (its number), "type", then each
// field under its name. Coordinates, the bit rate, ports and the 0/1 flags
// are numbers; every other field a text, as the caster wrote it (8-bit
// texts are read as Latin-1).
// False with `error` set ("STR has 12 fields, needs at least 17") for an
// unknown type, a wrong number of fields, or a number field that is not a
// number. A line is at most kMaxSourcetableLine bytes.
bool ParseSourcetableLine(std::string_view line, size_t number, Json& entry,
                          std::string& error);

// Writes `entry` (as ParseSourcetableLine gives it) back as its line,
// without a line end; numbers in their shortest form.
std::string SourcetableLine(const Json& entry);

constexpr size_t kMaxSourcetableLine = 64 * 1024;

}  // namespace gnssrec::tool::ntrip

#endif  // GNSSREC_TOOLS_NTRIP_SOURCETABLE_H_
