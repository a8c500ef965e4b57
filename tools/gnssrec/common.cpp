/*
 * Converts between the forms the tool reads and prints: doubles and 8-bit texts to and from JSON,
 * and instants to and from ISO date-times. It also picks the output format and reads whole inputs
 * into memory. The conversions come in pairs, and a reader depends on details of its writer, such
 * as the fixed length of a NaN text. Bad input is reported through the return value, with a
 * message where the function has an error parameter. No function here keeps state of its own
 * between calls.
 */
#include "common.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace gnssrec::tool {

std::optional<Format> ChooseFormat(const std::string& name, bool allow_csv) {
  if (name.empty()) return StdoutIsTerminal() ? Format::kTable : Format::kJsonl;
  if (name == "jsonl") return Format::kJsonl;
  if (name == "table") return Format::kTable;
  // A csv that the caller does not allow falls through to nullopt, just like an unknown name.
  if (name == "csv" && allow_csv) return Format::kCsv;
  return std::nullopt;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool ReadAll(const std::string& path, std::string& bytes, std::string& error) {
  if (path.empty() || path == "-") {
    std::ostringstream out;
    // With empty input this sets the fail bit of out, not of cin, so an empty standard input
    // counts as success and gives empty bytes.
    out << std::cin.rdbuf();
    if (std::cin.bad()) {
      error = "standard input: read error";
      return false;
    }
    bytes = out.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Stream buffer iterators take every byte, whitespace included, which formatted extraction would
  // skip.
  bytes.assign(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": read error";
    return false;
  }
  return true;
}

std::string ShortestDouble(double value) {
  // The longest shortest form of a double has 24 characters, so the buffer cannot run out and the
  // error code needs no test. to_chars writes no terminating zero; the length comes from
  // result.ptr.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

Json DoubleToJson(double value) {
  if (std::isfinite(value)) return value;
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Copying the bits keeps the sign and payload of a NaN. Padding to 16 digits makes the text 22
  // characters long, as DoubleFromJson requires: nan:0x7ff8000000000000, for example.
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char buf[32];
  std::snprintf(buf, sizeof buf, "nan:0x%016llx",
                static_cast<unsigned long long>(bits));
  return buf;
}

bool DoubleFromJson(const Json& j, double& value) {
  // Integers are accepted too, so 3 reads as 3.0.
  if (j.is_number()) {
    value = j.get<double>();
    return true;
  }
  if (!j.is_string()) return false;
  const std::string s = j.get<std::string>();
  if (s == "inf") {
    value = HUGE_VAL;
    return true;
  }
  if (s == "-inf") {
    value = -HUGE_VAL;
    return true;
  }
  if (s.size() == 22 && s.compare(0, 6, "nan:0x") == 0) {
    uint64_t bits = 0;
    const auto r = std::from_chars(s.data() + 6, s.data() + s.size(), bits, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    std::memcpy(&value, &bits, sizeof value);
    // Bits that spell an ordinary number are refused: 3ff0000000000000 would be 1.0. value is
    // already overwritten by then, so it counts only when the result is true.
    return std::isnan(value);
  }
  return false;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      // Two bytes are enough up to 0xFF: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

bool Utf8ToLatin1(std::string_view utf8, std::string& bytes,
                  std::string& error) {
  bytes.clear();
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      bytes.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      const unsigned cp = ((b & 0x1Fu) << 6) |
                          (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      // Refuses a second spelling of an ASCII character: 0xC1 0x81 would decode to 0x41, which has
      // a one-byte form.
      if (cp < 0x80) {
        error = "overlong UTF-8 sequence";
        return false;
      }
      if (cp > 0xFF) {
        char buf[80];
        std::snprintf(buf, sizeof buf,
                      "character U+%04X is above U+00FF (texts are 8-bit)", cp);
        error = buf;
        return false;
      }
      bytes.push_back(static_cast<char>(cp));
      i += 2;
      continue;
    }
    // A stray continuation byte or a two-byte lead without its continuation is malformed. Other
    // lead bytes are reported as too large without a look at what follows them.
    error = (b & 0xC0) == 0x80 || (b & 0xE0) == 0xC0
                ? "malformed UTF-8"
                : "a character above U+00FF (texts are 8-bit)";
    return false;
  }
  return true;
}

std::string IsoDateTime(const mTime& t) {
  const SYSTEMTIME st = t.ConvertToSystemTime();
  int y, mo, d, h, mi;
  double s;
  // Only the date, hour and minute are used from here, while the seconds and milliseconds come
  // from st. Both calls must round to the same millisecond for the parts to fit together.
  t.get_caldat(y, mo, d, h, mi, s, 0.001);
  // The fields of ConvertToSystemTime keep 16 bits; the year is taken whole.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02u.%03u", y, mo, d,
                h, mi, st.wSecond, st.wMilliseconds);
  return buf;
}

bool ParseIsoDateTime(std::string_view text, mTime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0.0;
  std::string buf(text);
  // The Z is dropped without any shift: the fields go into mTime as written.
  if (!buf.empty() && buf.back() == 'Z') buf.pop_back();
  for (char& c : buf) {
    if (c == 'T' || c == 't') c = ' ';
  }
  int consumed = 0;
  // %n is not counted in the result, so 3 means that the whole date matched. For 2024-01-02
  // consumed is 10, and what follows is parsed as the time.
  const int n = std::sscanf(buf.c_str(), "%d-%d-%d%n", &y, &mo, &d, &consumed);
  if (n != 3) return false;
  std::string_view rest =
      std::string_view(buf).substr(static_cast<size_t>(consumed));
  if (!rest.empty()) {
    if (rest[0] != ' ') return false;
    std::string tail(rest.substr(1));
    int used = 0;
    if (std::sscanf(tail.c_str(), "%d:%d%n", &h, &mi, &used) != 2) return false;
    std::string_view sec =
        std::string_view(tail).substr(static_cast<size_t>(used));
    if (!sec.empty()) {
      if (sec[0] != ':') return false;
      sec.remove_prefix(1);
      // For 12:30:05.25 this gets 05.25. The number must reach the end of the text, so trailing
      // characters make the parse fail.
      const auto r = std::from_chars(sec.data(), sec.data() + sec.size(), s);
      if (r.ec != std::errc() || r.ptr != sec.data() + sec.size()) return false;
    }
  }
  // Seconds stop below 60, so a leap second written as :60 is refused. out is assigned only after
  // this check and keeps its value on failure.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0.0 || s >= 60.0) {
    return false;
  }
  out = mTime(y, mo, d, h, mi, s);
  return true;
}

}  // namespace gnssrec::tool
