// SPDX-License-Identifier: BSD-2-Clause
// Constants more than one part of the library computes with, written once.
// A division by a constant is a multiplication by the nearest double to its
// reciprocal, so every part that divides by it gets the same result.
#ifndef GNSSREC_INTERNAL_CONSTANTS_H_
#define GNSSREC_INTERNAL_CONSTANTS_H_

namespace gnssrec::internal {

// The nearest double to 1/604800, the reciprocal of a GPS week in seconds.
constexpr double kInvWeek = 1.6534391534391535e-06;
// Radians per degree: the nearest double to pi/180.
constexpr double kRadiansPerDegree = 0.017453292519943295;

static_assert(kInvWeek == 1.0 / 604800.0);
static_assert(kRadiansPerDegree == 3.141592653589793 / 180.0);

}  // namespace gnssrec::internal

#endif  // GNSSREC_INTERNAL_CONSTANTS_H_
