// SPDX-License-Identifier: BSD-2-Clause
// The time values: doubles and integers from the input fed to every mTime and
// Gps_Time operation that takes no clock.
#include <cmath>
#include <cstring>

#include "FuzzCheck.h"

namespace {

using gnssrec::Gps_Time;
using gnssrec::mTime;

// Cuts the input into numbers in a fixed order, builds mTime and Gps_Time values from them and
// runs their operations. Most results are discarded, so those calls can fail only by crashing or
// through a sanitizer; the checks cover the range of the seconds within a week.
struct Input {
  const uint8_t* data;
  size_t size;
  template <typename T>
  T Take() {
    T value{};
    // Short input still gives a value: with 3 bytes left, an int takes those and keeps its last
    // byte zero.
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
};

void Exercise(const mTime& t, double tol) {
  int y, mo, d, h, mi;
  double s;
  t.get_caldat(y, mo, d, h, mi, s, tol);
  // Once more with an ordinary tolerance, as tol comes from the input and may be NaN, infinite or
  // negative.
  t.get_caldat(y, mo, d, h, mi, s, 0.001);
  (void)t.get_year(tol);
  (void)t.get_month(tol);
  (void)t.get_day(tol);
  (void)t.get_hour(tol);
  (void)t.get_min(tol);
  (void)t.get_secs(tol);
  (void)t.get_day_of_year(tol);
  (void)t.get_day_of_week(tol);
  (void)t.get_mjd();
  (void)t.get_roguetime();
  (void)t.ConvertToSystemTime();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  // The order of the Take calls is the input layout: doubles at bytes 0, 8 and 16, then the ints.
  // Reordering them changes what saved inputs exercise.
  const double d1 = in.Take<double>(), d2 = in.Take<double>(),
               tol = in.Take<double>();
  const int i1 = in.Take<int>(), i2 = in.Take<int>(), i3 = in.Take<int>();
  const int i4 = in.Take<int>(), i5 = in.Take<int>();
  const unsigned short w = in.Take<unsigned short>();

  mTime a(d1);
  mTime b(i1, d2);
  mTime c(i1, i2, i3, i4, i5, d2);
  mTime e(i1, i2, i3, i4, d2);
  for (const mTime* t : {&a, &b, &c, &e}) Exercise(*t, tol);
  mTime f(a);
  f += d2;
  const mTime g = b + d1;
  (void)(a - b);
  (void)(f < g);
  (void)(f == g);
  (void)(f >= g);
  (void)mTime::MonthLen(i1, i2);
  (void)mTime::MonthLen(i3 & 15, i2);
  (void)mTime::Overlap(a, b, c, e, i5, d1);
  mTime h(0.0);
  h = c;
  h.Set(d2);
  Exercise(h, tol);

  Gps_Time p(d1);
  Gps_Time q(w, d2);
  p.Norm();
  q.Norm();
  // 604800 is 7 * 86400. Non-finite or huge values still go through Norm, but no range is demanded
  // of them.
  if (std::isfinite(d2) && std::fabs(d2) < 1e15) {
    FUZZ_CHECK(q.seconds() >= 0.0 && q.seconds() < 604800.0);
  }
  p += d2;
  p -= d1;
  (void)(p - q);
  (void)(p < q);
  (void)(p == q);
  (void)(q + d1).secondsSinceGPS();
  (void)(q - d2).secondsSinceGPS();
  if (std::isfinite(d1) && std::fabs(d1) < 1e15) {
    mTime n(0, d1);
    FUZZ_CHECK(n.get_GPSsecs() >= 0.0 && n.get_GPSsecs() < 604800.0);
  }
  return 0;
}
