// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/nmea/internal/CNumbers.h"

#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gnssrec/platform/internal/CLocale.h"

namespace gnssrec::internal {
namespace {

// isspace in the "C" locale.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Sign and decimal digits, at most `width` characters (0: no limit). Sets
// `negative` and the magnitude (saturated at UINT64_MAX / 10 range). Returns
// false when no digit was read.
bool ReadDecimal(const char** text, int width, bool& negative,
                 uint64_t& magnitude) {
  const char* p = *text;
  int left = width > 0 ? width : INT_MAX;
  negative = false;
  if ((*p == '+' || *p == '-') && left > 0) {
    negative = *p == '-';
    ++p;
    --left;
  }
  magnitude = 0;
  bool any = false;
  while (left > 0 && IsDigit(*p)) {
    if (magnitude <= (UINT64_MAX - 9) / 10) {
      magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    } else {
      magnitude = UINT64_MAX;  // far beyond every 32-bit limit
    }
    any = true;
    ++p;
    --left;
  }
  if (!any) return false;
  *text = p;
  return true;
}

int SaturatedInt(bool negative, uint64_t magnitude) {
  if (negative) {
    return magnitude >= static_cast<uint64_t>(INT_MAX) + 1
               ? INT_MIN
               : -static_cast<int>(magnitude);
  }
  return magnitude > static_cast<uint64_t>(INT_MAX)
             ? INT_MAX
             : static_cast<int>(magnitude);
}

// Reads a sequence of width-2 "%u" conversions separated by the literal
// characters in `separators` ('\0' for none), as sscanf does.
int ScanTwoDigitGroups(const char* text, unsigned* values, int count,
                       const char* separators) {
  const char* p = text;
  int read = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && separators[i - 1] != '\0') {
      if (*p != separators[i - 1]) return read;
      ++p;
    }
    unsigned v = 0;
    const int r = ScanUnsigned(&p, 2, v);
    if (r == -1) return read == 0 ? -1 : read;
    if (r == 0) return read;
    values[i] = v;
    ++read;
  }
  return read;
}

}  // namespace

FieldText::FieldText(std::string_view field) {
  if (field.size() < sizeof small_) {
    // An empty view may have no data pointer at all.
    if (!field.empty()) std::memcpy(small_, field.data(), field.size());
    small_[field.size()] = '\0';
  } else {
    heap_.assign(field);
  }
}

int Atoi(const char* text) {
  const char* p = SkipBlanks(text);
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadDecimal(&p, 0, negative, magnitude)) return 0;
  return SaturatedInt(negative, magnitude);
}

double Atof(const char* text) { return StrtodC(text); }

int ScanUnsigned(const char** text, int width, unsigned& value) {
  const char* p = SkipBlanks(*text);
  if (*p == '\0') {
    *text = p;
    return -1;
  }
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadDecimal(&p, width, negative, magnitude)) return 0;
  uint32_t v;
  if (magnitude > UINT32_MAX) {
    v = UINT32_MAX;
  } else {
    v = static_cast<uint32_t>(magnitude);
    if (negative) v = 0u - v;
  }
  value = v;
  *text = p;
  return 1;
}

int ScanClock(const char* text, unsigned values[4]) {
  return ScanTwoDigitGroups(text, values, 4, "\0\0.");
}

int ScanDate(const char* text, unsigned values[3]) {
  return ScanTwoDigitGroups(text, values, 3, "\0\0");
}

int ScanUnsignedField(const char* text, unsigned& value) {
  const char* p = text;
  return ScanUnsigned(&p, 0, value);
}

int ScanInt(const char* text, int& value) {
  const char* p = SkipBlanks(text);
  if (*p == '\0') return -1;
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadDecimal(&p, 0, negative, magnitude)) return 0;
  value = SaturatedInt(negative, magnitude);
  return 1;
}

int ScanDouble(const char* text, double& value) {
  return ScanDoubleC(text, &value);
}

namespace {

// [-]digits[.digits] whose digits, point left out, make at most 2^53, with
// at most 22 of them after the point, and no exponent or hexadecimal mark
// after them: the digits and the power of ten are then exact doubles, and
// one division rounds their quotient to nearest, as the C library rounds
// the decimal number. `p` is past the sign. False for anything else.
bool ExactQuotient(const char* p, const char* end, bool negative, double& out) {
  static constexpr double kPow10[] = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr uint64_t kExact = uint64_t{1} << 53;
  // The digits are gathered without a check each: past 19 of them the sum
  // may have wrapped, and such a field is left to the other readers.
  uint64_t digits = 0;
  const char* const whole = p;
  for (; p < end && IsDigit(*p); ++p) {
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  }
  ptrdiff_t count = p - whole;
  ptrdiff_t decimals = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    for (; p < end && IsDigit(*p); ++p) {
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    }
    decimals = p - fraction;
    count += decimals;
  }
  if (count > 19 || digits > kExact || decimals > 22) return false;
  if (p < end && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')) {
    return false;
  }
  const double v = static_cast<double>(digits) / kPow10[decimals];
  out = negative ? -v : v;
  return true;
}

// A field that starts as a plain decimal number ([-]digits or [-].digit),
// read with from_chars. False where the C library reads differently or
// from_chars reports a range error: those go to the C library.
bool FastReal(std::string_view field, double& out) {
  const char* begin = field.data();
  const char* end = begin + field.size();
  // The C library reads up to a NUL. A NUL is no digit, point, sign or
  // exponent, so the checks and the exact reading stop at it as at the end;
  // only from_chars needs the text cut there.
  const char* p = begin;
  if (p < end && *p == '-') ++p;
  if (p == end) return false;
  if (!(IsDigit(*p) || (*p == '.' && p + 1 < end && IsDigit(p[1]))))
    return false;
  if (ExactQuotient(p, end, p != begin, out)) return true;
  if (const void* nul = std::memchr(begin, '\0', field.size())) {
    end = static_cast<const char*>(nul);
  }
  double v = 0.0;
  const auto r = std::from_chars(begin, end, v);
  if (r.ec != std::errc()) return false;
  // "0x..." is a hexadecimal number to the C library.
  if (r.ptr < end && (*r.ptr == 'x' || *r.ptr == 'X')) return false;
  out = v;
  return true;
}

}  // namespace

double AtofField(std::string_view field) {
  if (field.empty()) return 0.0;
  double v = 0.0;
  if (FastReal(field, v)) return v;
  return Atof(FieldText(field).c_str());
}

int ScanDoubleField(std::string_view field, double& value) {
  if (FastReal(field, value)) return 1;
  return ScanDouble(FieldText(field).c_str(), value);
}

}  // namespace gnssrec::internal
