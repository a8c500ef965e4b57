// SPDX-License-Identifier: BSD-2-Clause
// Reading the big-endian bit fields of an RTCM 3 message. Every read is
// checked against the bits that remain (by subtraction), so no input makes
// it read outside the payload.
#ifndef GNSSREC_RTCM3_INTERNAL_BITREADER_H_
#define GNSSREC_RTCM3_INTERNAL_BITREADER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace gnssrec::rtcm3_internal {

class BitReader {
 public:
  // `size` bytes at `data`; a payload is at most 1023 bytes, so the bit
  // count cannot overflow.
  BitReader(const uint8_t* data, size_t size)
      : data_(data), bits_(size <= (SIZE_MAX >> 3) ? size << 3 : SIZE_MAX) {}

  size_t remaining() const { return bits_ - at_; }

  // The next `n` bits (n in [0, 64]) as an unsigned number. False, with
  // nothing read and `value` untouched, when fewer than `n` bits remain.
  bool Unsigned(unsigned n, uint64_t& value) {
    if (n > 64 || remaining() < n) return false;
    uint64_t v = 0;
    for (unsigned left = n; left > 0;) {
      const size_t byte = at_ >> 3;
      const unsigned used = static_cast<unsigned>(at_ & 7);  // [0, 7]
      const unsigned avail = 8 - used;                       // [1, 8]
      const unsigned take = left < avail ? left : avail;
      const unsigned bits =
          (static_cast<unsigned>(data_[byte]) >> (avail - take)) &
          ((1u << take) - 1);
      v = (v << take) | bits;
      at_ += take;
      left -= take;
    }
    value = v;
    return true;
  }

  // The next `n` bits (n in [1, 64]) as a two's complement number.
  bool Signed(unsigned n, int64_t& value) {
    uint64_t u = 0;
    if (n == 0 || !Unsigned(n, u)) return false;
    const uint64_t sign = uint64_t{1} << (n - 1);
    const uint64_t mask = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    if ((u & sign) == 0) {
      value = static_cast<int64_t>(u);  // [0, 2^(n-1))
    } else {
      // -(2^n - u) without overflow: ~u & mask is in [0, 2^(n-1)).
      value = -static_cast<int64_t>(~u & mask) - 1;
    }
    return true;
  }

  template <typename T>
  bool Field(unsigned n, T& value) {
    uint64_t u = 0;
    if (!Unsigned(n, u)) return false;
    value = static_cast<T>(u);
    return true;
  }

  bool Skip(size_t n) {
    if (remaining() < n) return false;
    at_ += n;
    return true;
  }

  // `count` characters of 8 bits each.
  bool Text(size_t count, std::string& text) {
    if (remaining() / 8 < count) return false;
    text.clear();
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      uint64_t c = 0;
      Unsigned(8, c);
      text.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return true;
  }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t at_ = 0;
};

}  // namespace gnssrec::rtcm3_internal

#endif  // GNSSREC_RTCM3_INTERNAL_BITREADER_H_
