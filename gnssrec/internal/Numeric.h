// SPDX-License-Identifier: BSD-2-Clause
// Defined conversions of doubles to integers.
//
// Converting a double outside an integer type's range (or NaN) to that type
// is undefined in C++. These conversions truncate toward zero like a cast for
// every value inside the range and saturate at the type's limits outside it;
// NaN gives 0.
#ifndef GNSSREC_INTERNAL_NUMERIC_H_
#define GNSSREC_INTERNAL_NUMERIC_H_

#include <cmath>
#include <cstdint>
#include <limits>

namespace gnssrec::internal {

template <typename Int>
constexpr Int TruncSaturate(double value) {
  using Limits = std::numeric_limits<Int>;
  if (value != value) return 0;  // NaN
  // Both bounds are powers of two (or 0), exact in a double.
  constexpr double kUpper = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
  constexpr double kLower = static_cast<double>(Limits::min());
  if (value >= kUpper) return Limits::max();
  if (value <= kLower) return Limits::min();
  return static_cast<Int>(value);
}

// Truncation toward zero to a signed 32-bit integer.
constexpr int32_t TruncToInt32(double value) {
  return TruncSaturate<int32_t>(value);
}
// Truncation toward zero to a signed 64-bit integer.
constexpr int64_t TruncToInt64(double value) {
  return TruncSaturate<int64_t>(value);
}
// Truncation toward zero to an unsigned 32-bit integer (negative: 0).
constexpr uint32_t TruncToUint32(double value) {
  return TruncSaturate<uint32_t>(value);
}

// Signed 32-bit addition and subtraction that wrap modulo 2^32, as the
// machine does, instead of overflowing.
constexpr int32_t WrapAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<int64_t>(a) + b));
}

static_assert(TruncToInt32(-1.9) == -1);
static_assert(TruncToInt32(2147483647.9) == 2147483647);
static_assert(TruncToInt32(2147483648.0) == 2147483647);
static_assert(TruncToInt32(-2147483648.9) == -2147483647 - 1);
static_assert(TruncToInt32(-1e300) == -2147483647 - 1);
static_assert(TruncToUint32(-0.5) == 0);
static_assert(TruncToUint32(4294967295.5) == 4294967295u);
static_assert(TruncToInt64(1e300) == std::numeric_limits<int64_t>::max());
static_assert(WrapAdd(2147483647, 1) == -2147483647 - 1);

}  // namespace gnssrec::internal

#endif  // GNSSREC_INTERNAL_NUMERIC_H_
