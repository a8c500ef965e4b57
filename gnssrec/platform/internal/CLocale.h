// SPDX-License-Identifier: BSD-2-Clause
// The C library's real-number conversions in the "C" locale, whatever locale
// the host process has set: NMEA writes '.' as its decimal point.
#ifndef GNSSREC_PLATFORM_INTERNAL_CLOCALE_H_
#define GNSSREC_PLATFORM_INTERNAL_CLOCALE_H_

namespace gnssrec::internal {

// strtod(text, nullptr) in the "C" locale (as atof reads: leading blanks,
// sign, decimal and hexadecimal forms, inf and nan; 0.0 when no number
// starts the text).
double StrtodC(const char* text);

// sscanf(text, "%lf", value) in the "C" locale: 1 when a value was
// converted, 0 on a matching failure, -1 when the text ends before any
// conversion. `value` is written only when 1 is returned.
int ScanDoubleC(const char* text, double* value);

}  // namespace gnssrec::internal

#endif  // GNSSREC_PLATFORM_INTERNAL_CLOCALE_H_
