// SPDX-License-Identifier: BSD-2-Clause
// Number reading as the C library reads NMEA fields, for every input the C
// library defines; defined results where it does not:
//  - Atoi: leading blanks and a sign, digits up to the first non-digit; a
//    value outside int saturates at INT_MIN / INT_MAX.
//  - ScanInt ("%d"): the same number, saturating the same way.
//  - ScanUnsigned ("%u", optionally with a field width): a sign is accepted
//    and a negative value wraps modulo 2^32, as strtoul does on a 32-bit
//    platform; a magnitude above 4294967295 gives 4294967295.
//  - Atof and ScanDouble ("%lf") are the C library's own, in the "C" locale.
// Every function reads a NUL-terminated text and stops at its first NUL.
#ifndef GNSSREC_NMEA_INTERNAL_CNUMBERS_H_
#define GNSSREC_NMEA_INTERNAL_CNUMBERS_H_

#include <string>
#include <string_view>

namespace gnssrec::internal {

int Atoi(const char* text);
double Atof(const char* text);
// A field of one to nine ASCII digits and nothing else, the common shape
// of a sentence's counts and clock: its value, which Atoi and the "%u"
// scans give it too. False for every other field, which they then read.
inline bool PlainDigits(std::string_view field, unsigned& value) {
  if (field.empty() || field.size() > 9) return false;
  unsigned v = 0;
  for (const char c : field) {
    const auto d = static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
    if (d > 9) return false;
    v = v * 10 + d;
  }
  value = v;
  return true;
}
// atof and sscanf("%lf") of a field (read up to its first NUL byte). Plain
// decimal numbers are read without the C library: one with at most 2^53 as
// its digits (point left out), at most 22 of them after the point and no
// exponent is the quotient of two exact doubles, which one division rounds
// as the C library rounds the decimal number; other plain decimals are read
// with std::from_chars, which gives the C library's correctly rounded value.
// Every other form (blanks, '+', hexadecimal, inf, nan, out of range) goes to
// the C library itself.
double AtofField(std::string_view field);
int ScanDoubleField(std::string_view field, double& value);

// One "%u" conversion of at most `width` characters (0: no limit) at `*text`,
// after leading blanks; advances `*text` past what it read. Returns 1, 0
// (matching failure) or -1 (the text ended before a number).
int ScanUnsigned(const char** text, int width, unsigned& value);

// sscanf(text, "%02u%02u%02u.%02u", ...): the number of values read, or -1
// when the text holds no number at all. Unread values are left unchanged.
int ScanClock(const char* text, unsigned values[4]);
// sscanf(text, "%02u%02u%02u", ...), the same way.
int ScanDate(const char* text, unsigned values[3]);
// sscanf(text, "%u", &value) and sscanf(text, "%d", &value): 1 when a value
// was converted (and written).
int ScanUnsignedField(const char* text, unsigned& value);
int ScanInt(const char* text, int& value);
int ScanDouble(const char* text, double& value);

// A NUL-terminated copy of a field, for the C conversions: short fields stay
// on the stack.
class FieldText {
 public:
  explicit FieldText(std::string_view field);
  FieldText(const FieldText&) = delete;
  FieldText& operator=(const FieldText&) = delete;
  const char* c_str() const { return heap_.empty() ? small_ : heap_.c_str(); }

 private:
  char small_[64];
  std::string heap_;
};

}  // namespace gnssrec::internal

#endif  // GNSSREC_NMEA_INTERNAL_CNUMBERS_H_
