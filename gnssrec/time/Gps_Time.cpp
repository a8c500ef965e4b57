// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/time/Gps_Time.h"

#include <cmath>

#include "gnssrec/internal/Constants.h"
#include "gnssrec/internal/Numeric.h"

namespace gnssrec {
namespace {

using internal::kInvWeek;

uint16_t Wrap16(int64_t week) {
  return static_cast<uint16_t>(static_cast<uint64_t>(week));
}

}  // namespace

Gps_Time::Gps_Time(double total) {
  seconds_ = std::fmod(total, kWeekSeconds);
  const double q = std::floor((total - seconds_) * kInvWeek + 0.5);
  week_ = Wrap16(internal::TruncToInt64(q));
}

double Gps_Time::secondsSinceGPS() const {
  return static_cast<double>(week_) * kWeekSeconds + seconds_;
}

void Gps_Time::Norm() {
  const int32_t n = internal::TruncToInt32(std::floor(seconds_ * kInvWeek));
  week_ = Wrap16(static_cast<int64_t>(week_) + n);
  seconds_ = seconds_ - static_cast<double>(n) * kWeekSeconds;
  // The quotient can round up to the next whole week for seconds just below
  // it, leaving a tiny negative remainder; and a borrow from a remainder
  // within 2^-34 s below zero rounds up to a whole week. Both are carried so
  // that 0 <= seconds < 604800 holds.
  if (seconds_ < 0.0) {
    week_ = Wrap16(static_cast<int64_t>(week_) - 1);
    seconds_ += kWeekSeconds;
  }
  if (seconds_ == kWeekSeconds) {
    week_ = Wrap16(static_cast<int64_t>(week_) + 1);
    seconds_ = 0.0;
  }
}

Gps_Time& Gps_Time::operator+=(double s) {
  seconds_ = seconds_ + s;
  Norm();
  return *this;
}

Gps_Time& Gps_Time::operator-=(double s) {
  seconds_ = seconds_ - s;
  Norm();
  return *this;
}

Gps_Time Gps_Time::operator+(double s) const {
  Gps_Time t(*this);
  t += s;
  return t;
}

Gps_Time Gps_Time::operator-(double s) const {
  Gps_Time t(*this);
  t -= s;
  return t;
}

double Gps_Time::operator-(const Gps_Time& b) const {
  const int32_t weeks =
      static_cast<int32_t>(week_) - static_cast<int32_t>(b.week_);
  return static_cast<double>(weeks) * kWeekSeconds + seconds_ - b.seconds_;
}

}  // namespace gnssrec
