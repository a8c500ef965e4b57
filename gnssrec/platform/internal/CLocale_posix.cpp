// SPDX-License-Identifier: BSD-2-Clause
// POSIX locale objects: strtod_l, and sscanf under a thread's uselocale.
#include <locale.h>  // NOLINT: POSIX newlocale, uselocale, strtod_l

#include <cstdio>
#include <cstdlib>

#include "gnssrec/platform/internal/CLocale.h"

namespace gnssrec::internal {
namespace {

locale_t CLocaleHandle() {
  // Made once and kept for the life of the process.
  static const locale_t c_locale =
      newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

}  // namespace

double StrtodC(const char* text) {
  return strtod_l(text, nullptr, CLocaleHandle());
}

int ScanDoubleC(const char* text, double* value) {
  const locale_t previous = uselocale(CLocaleHandle());
  double v = 0.0;
  const int n = std::sscanf(text, "%lf", &v);
  uselocale(previous);
  if (n == 1) *value = v;
  return n;
}

}  // namespace gnssrec::internal
