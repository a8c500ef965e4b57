// SPDX-License-Identifier: BSD-2-Clause
// Gps_Time: an instant on the GPS time scale, as seconds into the week and an
// unsigned 16-bit week number.
//
// A plain value of two fields, copied freely. The constructors store what
// they are given; Norm and the shifting operators bring the seconds into one
// week, 0 <= seconds < 604800 for every finite value, the week wrapping
// modulo 65536. No week rollover (such as at 1024) is applied. Differences
// and comparisons go through the exact difference of the two instants, so
// one instant written in two forms compares equal.
//
// Out-of-range inputs are not rejected. Where a step converts a double to an
// integer (the week of Gps_Time(double), the whole weeks Norm moves), a value
// outside the integer's range saturates at its limits and NaN counts as 0,
// before the week is taken modulo 65536.
#ifndef GNSSREC_TIME_GPS_TIME_H_
#define GNSSREC_TIME_GPS_TIME_H_

#include <cstdint>
#include <type_traits>

#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API Gps_Time {
 public:
  static constexpr double kWeekSeconds = 604800.0;

  // Week 0, seconds 0.0.
  Gps_Time() = default;
  // Stores both unchanged, without normalising.
  Gps_Time(unsigned short week, double seconds)
      : seconds_(seconds), week_(week) {}
  // Splits seconds since the start of week 0: the seconds are the remainder
  // (with the sign of `total`), the week the quotient rounded to the nearest
  // whole number, taken modulo 65536. Does not normalise.
  explicit Gps_Time(double total);

  unsigned short week() const { return week_; }
  double seconds() const { return seconds_; }

  // week * 604800 + seconds.
  double secondsSinceGPS() const;
  // Moves whole weeks from the seconds into the week number.
  void Norm();

  Gps_Time& operator+=(double s);
  Gps_Time& operator-=(double s);
  Gps_Time operator+(double s) const;
  Gps_Time operator-(double s) const;
  // This instant minus `b`, in seconds: the difference of the weeks (widened,
  // so it lies in -65535 ... 65535 and does not wrap) times 604800, plus this
  // value's seconds, minus b's.
  double operator-(const Gps_Time& b) const;

  int operator<(const Gps_Time& b) const { return (*this - b) < 0.0; }
  int operator<=(const Gps_Time& b) const { return (*this - b) <= 0.0; }
  int operator>(const Gps_Time& b) const { return (*this - b) > 0.0; }
  int operator>=(const Gps_Time& b) const { return (*this - b) >= 0.0; }
  int operator==(const Gps_Time& b) const { return (*this - b) == 0.0; }
  int operator!=(const Gps_Time& b) const { return (*this - b) != 0.0; }

 private:
  double seconds_ = 0.0;
  uint16_t week_ = 0;
};

static_assert(std::is_trivially_copyable<Gps_Time>::value, "a plain value");
static_assert(sizeof(Gps_Time) == 16, "seconds, then the 16-bit week");

}  // namespace gnssrec

#endif  // GNSSREC_TIME_GPS_TIME_H_
