// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "gnssrec/internal/ByteWords.h"

namespace gnssrec::tool {

std::string ShortestDouble(double value) {
  char buf[64];
  const char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  // Of two forms of the same length std::to_chars takes the fixed one, and a
  // whole number in fixed form has all the digits of its exact value:
  // "537956843993035767808" beside the "5.379568439930358e+20" of the same
  // double. The exponent form then, so that the digits are the shortest
  // ones, as in JSON. Only whole numbers of more than 15 digits can be such.
  const size_t size = static_cast<size_t>(end - buf);
  const size_t sign = buf[0] == '-' ? 1 : 0;
  if (size <= 15 + sign || std::memchr(buf, '.', size) != nullptr ||
      std::memchr(buf, 'e', size) != nullptr) {
    return std::string(buf, size);
  }
  char sci[32];
  const char* sci_end =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific)
          .ptr;
  std::string digits;  // the exponent form's, without its point
  for (const char* p = sci + sign; p < sci_end && *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  std::string_view whole(buf + sign, size - sign);
  while (!whole.empty() && whole.back() == '0') whole.remove_suffix(1);
  if (whole == digits) return std::string(buf, size);
  return std::string(sci, static_cast<size_t>(sci_end - sci));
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

namespace {

// PutJsonNumber for the common case, which std::to_chars' own choice of
// form already writes as the JSON library lays numbers out: a fraction with
// at most 15 digits before the point and at most three zeros after "0.", or
// a whole number of at most 15 digits (then with ".0"). Null otherwise.
char* PutPlainJsonNumber(char* at, double value) {
  char* const end = std::to_chars(at, at + kJsonNumberRoom, value).ptr;
  const char* digits = at[0] == '-' ? at + 1 : at;
  const char* point = digits;
  while (point < end && *point >= '0' && *point <= '9') ++point;
  if (point - digits > 15) return nullptr;
  if (point == end) {
    std::memcpy(end, ".0", 2);
    return end + 2;
  }
  if (*point != '.') return nullptr;  // the exponent form
  const char* first = point + 1;
  if (point - digits == 1 && *digits == '0') {
    while (first < end && *first == '0') ++first;
    if (first - (point + 1) > 3) return nullptr;
  }
  return std::memchr(first, 'e', static_cast<size_t>(end - first)) == nullptr
             ? end
             : nullptr;
}

}  // namespace

namespace {

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide;

constexpr uint64_t kPow10u[] = {1u,
                                10u,
                                100u,
                                1000u,
                                10000u,
                                100000u,
                                1000000u,
                                10000000u,
                                100000000u,
                                1000000000u,
                                10000000000u,
                                100000000000u,
                                1000000000000u,
                                10000000000000u,
                                100000000000000u,
                                1000000000000000u,
                                10000000000000000u,
                                100000000000000000u,
                                1000000000000000000u,
                                10000000000000000000u};
// The same as doubles, which hold them exactly.
constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The shortest decimal that reads back as `a`, a positive double in
// [1e-4, 1e15), worked out exactly in integers: `count` digits `digits`
// with the decimal point `point` digits after the first one. False where
// this does not decide it (then std::to_chars does).
//
// a is M * 2^-s exactly. The k-digit decimal nearest to a is m * 10^-(k - n)
// (n digits before the point), m the integer nearest to M * 10^(k - n) / 2^s,
// a tie to the even one. It reads back as a when it lies within half a unit
// in the last place of a (on the bound only when M is even, as reading
// rounds a tie to even). The first k of 15, 16, 17 for which it does is the
// shortest, and the nearest of that length is what std::to_chars writes: a
// decimal of 15 digits or fewer that reads back as a is the only one (15 is
// DBL_DIG), and of a longer length the nearest lies inside the interval
// when any does, as the interval is even around a. It is not when M is a
// power of two (the unit below a is half the one above): 16 digits are left
// to std::to_chars there. 17 digits always read back.
//
// One product serves the three lengths: with E = M * 10^(17 - n), the k-digit
// m is E / (10^(17 - k) * 2^s) rounded, and its distance from a, scaled by
// 10^(17 - n) * 2^s, is |m * 10^(17 - k) * 2^s - E|, to be at most half of
// 10^(17 - n).
// The k-digit candidate, step = 10^(17 - k), from E = q * 2^s + r: its digits
// in `m` and whether it reads back. Word holds 2^s * 100 and 10^(17 - n).
template <typename Word>
bool Nearest(uint64_t q, Word r, int s, Word scale, uint64_t step,
             bool power_of_two, bool even, uint64_t& m) {
  const uint64_t t = q / step;
  const Word rest = (Word{q % step} << s) + r;  // E - t * step * 2^s
  const Word whole = Word{step} << s;
  const Word half = whole >> 1;
  const bool up = rest > half || (rest == half && (t & 1) != 0);
  const Word distance = up ? whole - rest : rest;
  const Word bound = power_of_two && !up ? 4 * distance : 2 * distance;
  m = t + (up ? 1 : 0);
  return even ? bound <= scale : bound < scale;
}

// The first of 15, 16 and 17 digits whose nearest decimal reads back.
template <typename Word>
bool ShortestOf(uint64_t q, Word r, int s, Word scale, bool power_of_two,
                bool even, uint64_t& digits, int& count) {
  // A decimal that rounded up to 10^k is a power of ten, which reads back as
  // a only if a is one, and then the digit before it was shorter.
  if (Nearest(q, r, s, scale, 100, power_of_two, even, digits)) {
    count = 15;
    return digits < kPow10u[15];
  }
  if (power_of_two) return false;
  if (Nearest(q, r, s, scale, 10, power_of_two, even, digits)) {
    count = 16;
    return digits < kPow10u[16];
  }
  count = 17;
  return Nearest(q, r, s, scale, 1, power_of_two, even, digits) &&
         digits < kPow10u[17];
}

bool ShortestDecimal(double a, uint64_t& digits, int& count, int& point) {
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int exponent = static_cast<int>(bits >> 52);  // [1009, 1072]
  const uint64_t mantissa =
      (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int s = 1075 - exponent;  // [3, 66]
  int n = 1;                      // digits before the point: [-3, 15]
  if (a >= 1.0) {
    while (n < 15 && a >= kPow10[n]) ++n;
  } else {
    n = a >= 0.1 ? 0 : a >= 0.01 ? -1 : a >= 0.001 ? -2 : -3;
  }
  point = n;
  const int d = 17 - n;  // [2, 20]
  const Wide scale = d < 20 ? Wide{kPow10u[d]} : Wide{kPow10u[19]} * 10u;
  const Wide exact = Wide{mantissa} * scale;             // E < 2^120
  const uint64_t q = static_cast<uint64_t>(exact >> s);  // < 10^17
  const bool power_of_two = mantissa == uint64_t{1} << 52;
  const bool even = (mantissa & 1) == 0;
  if (s <= 56 && d <= 18) {
    // From a = 0.0625 up (and 10^d below 2^63): everything but E fits in
    // 64 bits, and the candidates take a few instructions each.
    const uint64_t r = static_cast<uint64_t>(exact) & ((uint64_t{1} << s) - 1);
    return ShortestOf<uint64_t>(q, r, s, kPow10u[d], power_of_two, even, digits,
                                count);
  }
  const Wide r = exact & ((Wide{1} << s) - 1);
  return ShortestOf<Wide>(q, r, s, scale, power_of_two, even, digits, count);
}

// "00" .. "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// v in [0, 10^8) as exactly eight digits: two halves and their pairs worked
// out side by side rather than one digit after another.
void PutEightDigits(char* p, uint32_t v) {
  const uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(p, kPairs + 2 * (high / 100), 2);
  std::memcpy(p + 2, kPairs + 2 * (high % 100), 2);
  std::memcpy(p + 4, kPairs + 2 * (low / 100), 2);
  std::memcpy(p + 6, kPairs + 2 * (low % 100), 2);
}

// The fixed layout of `value`'s k-digit `digits` (k in [15, 17]; its
// trailing zeros dropped here) whose point falls `point` digits after the
// first one, point in [-3, 15]: "123.45", "120.0", "0.00123", in pieces of
// fixed size that may write past the number's end into `at`'s room.
char* PutFixedDecimal(char* at, double value, uint64_t digits, int k,
                      int point) {
  // Trailing zeros, 14 at most: a 15-digit decimal of a value below 1e15
  // starts with a digit other than 0. A longer one has none, or the decimal
  // one digit shorter would have read back.
  int shown = k;
  if (k == 15) {
    for (const int zeros : {8, 4, 2, 1}) {
      if (digits % kPow10u[zeros] == 0) {
        digits /= kPow10u[zeros];
        shown -= zeros;
      }
    }
  }
  char text[48] = {};  // digits with leading zeros to 17, then room
  const uint64_t high = digits / 100000000;  // < 10^9
  text[0] = static_cast<char>('0' + high / 100000000);
  PutEightDigits(text + 1, static_cast<uint32_t>(high % 100000000));
  PutEightDigits(text + 9, static_cast<uint32_t>(digits % 100000000));
  const char* first = text + 17 - shown;
  char* p = at;  // where the first digit goes
  if (std::signbit(value)) *p++ = '-';
  if (point <= 0) {  // "0.00ddd"
    std::memcpy(p, "0.000", 5);
    p += 2 - point;
    std::memcpy(p, first, 17);
    return p + shown;
  }
  if (point >= shown) {  // "ddd00.0", at most 15 digits
    std::memcpy(p, first, 16);
    std::memset(p + shown, '0', 16);
    std::memcpy(p + point, ".0", 2);
    return p + point + 2;
  }
  // "ddd.ddd": at most 1 + 15 + 1 + 16 bytes written.
  static_assert(kJsonNumberRoom >= 33);
  std::memcpy(p, first, 16);
  p[point] = '.';
  std::memcpy(p + point + 1, first + point, 16);
  return p + shown + 1;
}

// PutJsonNumber for a magnitude in [1e-4, 1e15), the fixed layout; null
// where the shortest digits are not decided here.
char* PutShortJsonNumber(char* at, double value) {
  const double a = std::fabs(value);
  const auto whole = static_cast<uint64_t>(a);  // a < 1e15
  if (static_cast<double>(whole) == a) {
    // A whole number has its own digits (15 at most) and ".0".
    char* p = at;
    if (std::signbit(value)) *p++ = '-';
    p = std::to_chars(p, p + 16, whole).ptr;
    std::memcpy(p, ".0", 2);
    return p + 2;
  }
  uint64_t digits = 0;
  int count = 0, point = 0;
  if (!ShortestDecimal(a, digits, count, point)) return nullptr;
  return PutFixedDecimal(at, value, digits, count, point);
}
#else
char* PutShortJsonNumber(char*, double) { return nullptr; }
#endif

}  // namespace

char* PutJsonNumber(char* at, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-4 && magnitude < 1e15) {
    if (char* end = PutShortJsonNumber(at, value)) return end;
    if (char* end = PutPlainJsonNumber(at, value)) return end;
  } else if (magnitude != 0.0) {
    // Outside the fixed range the JSON library's layout is std::to_chars'
    // exponent form: "5e-324", "-1.5e+300".
    return std::to_chars(at, at + kJsonNumberRoom, value,
                         std::chars_format::scientific)
        .ptr;
  }
  char* p = at;
  if (std::signbit(value)) {
    *p++ = '-';
    value = -value;
  }
  if (value == 0.0) {
    std::memcpy(p, "0.0", 3);
    return p + 3;
  }
  // The shortest digits as d.ddde+XX: value = digits * 10^(n - k), with k
  // digits and the decimal point n digits after the first.
  char sci[kJsonNumberRoom];
  const char* const sci_end =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific)
          .ptr;
  char digits[24];
  int k = 0;  // [1, 17]
  const char* s = sci;
  digits[k++] = *s++;
  if (*s == '.') {
    for (++s; *s != 'e'; ++s) digits[k++] = *s;
  }
  const char* const exponent = s;  // "e+XX", "e-XXX": sign, two digits or more
  int e = 0;                       // [-324, 308]
  for (const char* d = exponent + 2; d < sci_end; ++d) e = e * 10 + (*d - '0');
  if (exponent[1] == '-') e = -e;
  const int n = e + 1;  // [-323, 309]
  // Laid out as the JSON library lays out its numbers: plain digits while
  // the point falls within the first 15 places or up to four zeros after
  // it, with ".0" on a whole number; otherwise d.ddde+XX.
  constexpr int kMaxPoint = 15;
  constexpr int kMinPoint = -4;
  if (k <= n && n <= kMaxPoint) {
    std::memcpy(p, digits, static_cast<size_t>(k));
    std::memset(p + k, '0', static_cast<size_t>(n - k));
    p += n;
    std::memcpy(p, ".0", 2);
    return p + 2;
  }
  if (0 < n && n <= kMaxPoint) {
    std::memcpy(p, digits, static_cast<size_t>(n));
    p[n] = '.';
    std::memcpy(p + n + 1, digits + n, static_cast<size_t>(k - n));
    return p + k + 1;
  }
  if (kMinPoint < n && n <= 0) {
    std::memcpy(p, "0.", 2);
    std::memset(p + 2, '0', static_cast<size_t>(-n));
    std::memcpy(p + 2 - n, digits, static_cast<size_t>(k));
    return p + 2 - n + k;
  }
  const size_t mantissa = static_cast<size_t>(s - sci);
  std::memcpy(p, sci, mantissa);
  p += mantissa;
  const size_t tail = static_cast<size_t>(sci_end - exponent);
  std::memcpy(p, exponent, tail);
  return p + tail;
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

namespace {

// Whether a word of eight bytes holds none that JSON text must escape or
// that is not printable ASCII: a high bit set, below 0x20, 0x7F, '"', '\\'.
bool PlainWord(uint64_t x) {
  return (internal::HighBytes(x) | internal::AnyByteBelow(x, 0x20) |
          internal::AnyMatchingByte(x, 0x7F) |
          internal::AnyMatchingByte(x, '"') |
          internal::AnyMatchingByte(x, '\\')) == 0;
}

}  // namespace

bool PlainJsonText(std::string_view text) {
  // Eight bytes at a time, in either byte order: any mark ends the text.
  const char* p = text.data();
  const size_t n = text.size();
  uint64_t x = 0;
  if (n < 8) {
    // The bytes there are, the rest filled with a plain one.
    x = internal::kEachByte * static_cast<unsigned char>('a');
    if (n > 0) std::memcpy(&x, p, n);
    return PlainWord(x);
  }
  for (size_t at = 0; at + 8 <= n; at += 8) {
    std::memcpy(&x, p + at, 8);
    if (!PlainWord(x)) return false;
  }
  // The last eight bytes, overlapping the words before when n is not a
  // multiple of eight.
  std::memcpy(&x, p + n - 8, 8);
  return PlainWord(x);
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

void AppendJsonValue(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      AppendJsonInteger(out, value.get<int64_t>());
      return;
    case Json::value_t::number_unsigned: {
      char buf[24];
      const auto r =
          std::to_chars(buf, buf + sizeof buf, value.get<uint64_t>());
      out.append(buf, r.ptr);
      return;
    }
    case Json::value_t::number_float:
      AppendJsonNumber(out, value.get<double>());
      return;
    case Json::value_t::string:
      AppendJsonString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        AppendJsonValue(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& item : value.items()) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, item.key());
        out += ':';
        AppendJsonValue(out, item.value());
      }
      out += '}';
      return;
    }
    default:  // binary and discarded values: never in the tool's output
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

std::string DumpJson(const Json& value) {
  std::string out;
  AppendJsonValue(out, value);
  return out;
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
  // ASCII, the common case, is the same bytes: found eight at a time.
  size_t ascii = 0;
  for (uint64_t x = 0; ascii + 8 <= utf8.size(); ascii += 8) {
    std::memcpy(&x, utf8.data() + ascii, 8);
    if (internal::HighBytes(x) != 0) break;
  }
  while (ascii < utf8.size() &&
         static_cast<unsigned char>(utf8[ascii]) < 0x80) {
    ++ascii;
  }
  bytes.assign(utf8.data(), ascii);
  for (size_t i = ascii; i < utf8.size();) {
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
