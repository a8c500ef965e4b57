// SPDX-License-Identifier: BSD-2-Clause
#include "ntrip/Sourcetable.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace gnssrec::tool::ntrip {
namespace {

// The fields of the three entry types, after the type itself.
const std::vector<const char*> kStr = {
    "mountpoint", "identifier", "format",    "format_details", "carrier",
    "nav_system", "network",    "country",   "latitude",       "longitude",
    "nmea",       "solution",   "generator", "compression",    "authentication",
    "fee",        "bitrate",    "misc"};
const std::vector<const char*> kCas = {
    "host",          "port",          "identifier", "operator",
    "nmea",          "country",       "latitude",   "longitude",
    "fallback_host", "fallback_port", "misc"};
const std::vector<const char*> kNet = {
    "identifier", "operator", "authentication", "fee",
    "web_net",    "web_str",  "web_reg",        "misc"};

enum class Kind { kText, kReal, kInteger };

// The kind hangs on the field name alone, whatever the entry type, so "nmea" is a whole number in
// STR and CAS alike. A new numeric field must be named here, or it is read as text without any
// check.
Kind KindOf(std::string_view name) {
  if (name == "latitude" || name == "longitude") return Kind::kReal;
  if (name == "carrier" || name == "nmea" || name == "solution" ||
      name == "bitrate" || name == "port" || name == "fallback_port")
    return Kind::kInteger;
  return Kind::kText;
}

// The whole text must be the number: from_chars skips no leading space and takes no '+', and the
// r.ptr test refuses a tail such as "48.1N". from_chars does read "inf" and "nan", which is why
// isfinite is asked as well.
bool ReadReal(std::string_view text, double& value) {
  if (text.empty() || text.size() > 32) return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

// An empty field is an error here, not a zero. A value too large for long long comes back from
// from_chars as an error code, so it is refused rather than wrapped.
bool ReadInteger(std::string_view text, long long& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

const std::vector<const char*>* SourcetableFields(std::string_view type) {
  if (type == "STR") return &kStr;
  if (type == "CAS") return &kCas;
  if (type == "NET") return &kNet;
  return nullptr;
}

// The "- 1" stands for "misc", which has to stay last in each list: STR needs 18 - 1 = 17 fields,
// CAS 10 and NET 7. An unknown type needs 0.
size_t RequiredSourcetableFields(std::string_view type) {
  const auto* fields = SourcetableFields(type);
  return fields == nullptr ? 0 : fields->size() - 1;
}

bool ParseSourcetableLine(std::string_view line, size_t number, Json& entry,
                          std::string& error) {
  if (line.size() > kMaxSourcetableLine) {
    error =
        "a line of more than " + std::to_string(kMaxSourcetableLine) + " bytes";
    return false;
  }
  // Without a ';' the whole line is the type. "ENDSOURCETABLE" is then refused as an unknown type,
  // while a bare "STR" passes this step and fails the field count below with 0 fields.
  const size_t type_end = line.find(';');
  const std::string_view type = line.substr(0, type_end);
  const auto* names = SourcetableFields(type);
  if (names == nullptr) {
    error = "unknown entry type \"" + Excerpt(Latin1ToUtf8(type)) +
            "\" (not STR, CAS or NET)";
    return false;
  }
  std::vector<std::string_view> fields;
  size_t at = type_end == std::string_view::npos ? line.size() : type_end + 1;
  // Splitting stops one name short of the list, so any ';' after that point stays inside "misc".
  while (type_end != std::string_view::npos &&
         fields.size() + 1 < names->size()) {
    const size_t end = line.find(';', at);
    fields.push_back(line.substr(
        at, end == std::string_view::npos ? std::string_view::npos : end - at));
    // One past the end marks that no ';' followed the last field, hence no "misc". After a closing
    // ';', `at` equals line.size() instead, and "misc" is present but empty.
    if (end == std::string_view::npos) {
      at = line.size() + 1;
      break;
    }
    at = end + 1;
  }
  const bool has_misc = at <= line.size() && fields.size() + 1 == names->size();
  if (has_misc) fields.push_back(line.substr(at));
  const size_t required = names->size() - 1;
  if (fields.size() < required) {
    error = std::string(type) + " has " + std::to_string(fields.size()) +
            " fields, needs at least " + std::to_string(required);
    return false;
  }
  // From here on `entry` is overwritten. A bad number further down leaves it half filled, so it
  // counts only when the result is true.
  entry = Json::object();
  entry["line"] = number;
  entry["type"] = std::string(type);
  for (size_t i = 0; i < fields.size(); ++i) {
    const char* name = (*names)[i];
    const std::string_view text = fields[i];
    switch (KindOf(name)) {
      case Kind::kReal: {
        double v = 0;
        if (!ReadReal(text, v)) {
          error = std::string(name) + " \"" + Excerpt(Latin1ToUtf8(text)) +
                  "\" is not a number";
          return false;
        }
        // Stored as a double even for "48", so SourcetableLine later takes its floating-point
        // branch for it.
        entry[name] = v;
        break;
      }
      case Kind::kInteger: {
        long long v = 0;
        if (!ReadInteger(text, v)) {
          error = std::string(name) + " \"" + Excerpt(Latin1ToUtf8(text)) +
                  "\" is not a whole number";
          return false;
        }
        entry[name] = v;
        break;
      }
      case Kind::kText:
        entry[name] = Latin1ToUtf8(text);
        break;
    }
  }
  return true;
}

std::string SourcetableLine(const Json& entry) {
  const std::string type = entry.value("type", std::string());
  const auto* names = SourcetableFields(type);
  std::string line = type;
  if (names == nullptr) return line;
  for (const char* name : *names) {
    const auto it = entry.find(name);
    // A field the entry lacks still gets its ';', or the fields after it would move up one place.
    // A lacking "misc" writes nothing, so a line read without one comes back without a closing
    // ';'.
    if (it == entry.end()) {
      if (std::string_view(name) == "misc") break;
      line += ';';
      continue;
    }
    line += ';';
    // is_number() holds for floating-point values too, so this test has to come first; the other
    // branch would cut 48.5 down to 48. A value that is neither number nor string leaves its field
    // empty.
    if (it->is_number_float()) {
      line += ShortestDouble(it->get<double>());
    } else if (it->is_number()) {
      line += std::to_string(it->get<long long>());
    } else if (it->is_string()) {
      std::string bytes, why;
      // When the text cannot be turned into Latin-1, its own UTF-8 bytes are written and the
      // reason in `why` is dropped, since this function has no way to report an error.
      if (!Utf8ToLatin1(it->get_ref<const std::string&>(), bytes, why))
        bytes = it->get<std::string>();
      line += bytes;
    }
  }
  return line;
}

}  // namespace gnssrec::tool::ntrip
