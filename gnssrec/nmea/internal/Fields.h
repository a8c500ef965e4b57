// SPDX-License-Identifier: BSD-2-Clause
// The sentence field splitter, without allocation.
#ifndef GNSSREC_NMEA_INTERNAL_FIELDS_H_
#define GNSSREC_NMEA_INTERNAL_FIELDS_H_

#include <string_view>

namespace gnssrec::internal {

// Field `n` (0 is the header) of `text`: the bytes between the n-th and the
// (n+1)-th separator (',' or '*'). A field is only returned when a separator
// ends it; every other number, negative ones included, gives an empty view.
constexpr std::string_view NmeaField(std::string_view text, int n) {
  if (n < 0) return {};
  size_t start = 0;
  int index = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',' || c == '*') {
      if (index == n) return text.substr(start, i - start);
      ++index;
      start = i + 1;
    }
  }
  return {};
}

// Whether `field`, read as C text (up to its first NUL byte), equals `word`
// with ASCII letters folded to lower case, as stricmp compares.
constexpr bool EqualsNoCase(std::string_view field, std::string_view word) {
  const size_t nul = field.find('\0');
  if (nul != std::string_view::npos) field = field.substr(0, nul);
  if (field.size() != word.size()) return false;
  for (size_t i = 0; i < field.size(); ++i) {
    char a = field[i];
    char b = word[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

static_assert(NmeaField("$GPGGA,1,2*47", 0) == "$GPGGA");
static_assert(NmeaField("$GPGGA,1,2*47", 2) == "2");
static_assert(NmeaField("$GPGGA,1,2*47", 3).empty());
static_assert(NmeaField("$GPGGA,1,2", 2).empty());
static_assert(EqualsNoCase("Off", "OFF"));
static_assert(!EqualsNoCase("ON ", "ON"));

}  // namespace gnssrec::internal

#endif  // GNSSREC_NMEA_INTERNAL_FIELDS_H_
