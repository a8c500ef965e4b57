#include "toolkit/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "gnssrec/internal/ByteWords.h"

namespace gnssrec::tool {

std::string ShortestDouble(double value) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

Json DoubleToJson(double value) {
  if (std::isfinite(value)) return value;
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char buf[32];
  std::snprintf(buf, sizeof buf, "nan:0x%016llx",
                static_cast<unsigned long long>(bits));
  return buf;
}

char* PutJsonNumber(char* at, double value) {
  // The serializer's own shortest round trip (".0" on a whole number).
  return nlohmann::detail::to_chars(at, at + kJsonNumberRoom, value);
}

void AppendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[kJsonNumberRoom];
  out.append(buf, static_cast<size_t>(PutJsonNumber(buf, value) - buf));
}

void AppendJsonDouble(std::string& out, double value) {
  if (std::isfinite(value)) {
    AppendJsonNumber(out, value);
  } else {
    AppendJsonString(out, DoubleToJson(value).get<std::string>());
  }
}

void AppendJsonInteger(std::string& out, int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

bool PlainJsonText(std::string_view text) {
  // Eight bytes at a time: a word is plain when no byte has its high bit
  // set, is below 0x20, or equals 0x7F, '"' or '\\'.
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);  // either byte order: any mark ends the text
    if (internal::HighBytes(x) | internal::AnyByteBelow(x, 0x20) |
        internal::AnyMatchingByte(x, 0x7F) | internal::AnyMatchingByte(x, '"') |
        internal::AnyMatchingByte(x, '\\')) {
      return false;
    }
  }
  bool plain = true;
  for (; n > 0; ++p, --n) {
    const auto b = static_cast<unsigned char>(*p);
    plain = plain && b >= 0x20 && b < 0x7F && *p != '"' && *p != '\\';
  }
  return plain;
}

namespace {

void AppendQuoted(std::string& out, std::string_view plain) {
  out += '"';
  out.append(plain);
  out += '"';
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  if (PlainJsonText(text)) {
    AppendQuoted(out, text);
    return;
  }
  // Escapes and UTF-8 checks are rare here: nlohmann's own writer does them.
  out += Json(std::string(text))
             .dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendJsonLatin1(std::string& out, std::string_view bytes) {
  if (PlainJsonText(bytes)) {
    AppendQuoted(out, bytes);
  } else {
    AppendJsonString(out, Latin1ToUtf8(bytes));
  }
}

bool DoubleFromJson(const Json& j, double& value) {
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
    return std::isnan(value);
  }
  return false;
}

std::string Excerpt(std::string_view text) {
  constexpr size_t kMax = 40;
  if (text.size() <= kMax) return std::string(text);
  size_t cut = kMax;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return std::string(text.substr(0, cut)) + "...";
}

std::string ExcerptJson(const Json& value) {
  if (value.is_array() || value.is_object()) {
    // Nesting is bounded where a value comes in; the excerpt needs no more
    // than the start of it anyway.
    return Excerpt(value.dump(-1, ' ', false, Json::error_handler_t::replace)
                       .substr(0, 64));
  }
  return Excerpt(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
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
    error = (b & 0xC0) == 0x80 || (b & 0xE0) == 0xC0
                ? "malformed UTF-8"
                : "a character above U+00FF (texts are 8-bit)";
    return false;
  }
  return true;
}

}  // namespace gnssrec::tool
