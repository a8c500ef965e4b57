// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/Format.h"

#include <unistd.h>

#include <algorithm>

#include "toolkit/Output.h"

namespace gnssrec::tool {

// With `allow_csv` false, "csv" gives nullopt just as an unknown name does, so a caller cannot
// tell the two apart.
std::optional<Format> ChooseFormat(const std::string& name, bool allow_csv) {
  if (name.empty()) return StdoutIsTerminal() ? Format::kTable : Format::kJsonl;
  if (name == "jsonl") return Format::kJsonl;
  if (name == "table") return Format::kTable;
  if (name == "csv" && allow_csv) return Format::kCsv;
  return std::nullopt;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void PrintKeyValues(std::ostream& out, const Json& j, const std::string& indent,
                    size_t key_width, bool quote_strings) {
  for (const auto& item : j.items()) {
    const Json& v = item.value();
    // Only the first element decides: an empty array has none and is printed inline as `[]`.
    // Nested tables keep the same `key_width`, so their values start four columns further right.
    if (v.is_array() && !v.empty() && v[0].is_object()) {
      out << indent << item.key() << ":\n";
      for (size_t i = 0; i < v.size(); ++i) {
        out << indent << "  [" << i << "]\n";
        PrintKeyValues(out, v[i], indent + "    ", key_width, quote_strings);
      }
      continue;
    }
    std::string text;
    if (v.is_string() && !quote_strings) {
      text = EscapeControls(v.get_ref<const std::string&>());
    } else if (v.is_number_float()) {
      text = ShortestDouble(v.get<double>());
    } else {
      // JSON text has its C0 controls escaped already.
      text = EscapeControls(DumpJson(v), false);
    }
    std::string key = item.key();
    // The larger of the two sizes keeps a long key whole. With `key_width` 10, a 4-byte key gets 6
    // spaces, while a 14-byte key stays as it is and pushes its value right.
    key.resize(std::max(key.size(), key_width), ' ');
    out << indent << key << "  " << text << "\n";
  }
}

}  // namespace gnssrec::tool
