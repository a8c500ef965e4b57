// SPDX-License-Identifier: BSD-2-Clause
// CRC-24Q, the check of every RTCM 3 frame (polynomial 0x1864CFB, initial
// value 0, no reflection, no final XOR), with its tables computed at compile
// time. The register is kept in the top 24 bits of 32, so that eight bytes
// are folded in per step through eight tables ("slicing by 8").
#ifndef GNSSREC_RTCM3_INTERNAL_CRC24Q_H_
#define GNSSREC_RTCM3_INTERNAL_CRC24Q_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace gnssrec::rtcm3_internal {

// The polynomial without its x^24 term, shifted to the top of 32 bits.
constexpr uint32_t kCrc24qTop = 0x864CFBu << 8;

using Crc24qTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Crc24qTables MakeCrc24qTables() {
  Crc24qTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t reg = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 0x80000000u) != 0 ? (reg << 1) ^ kCrc24qTop : reg << 1;
    }
    t[0][i] = reg;
  }
  // t[k][i]: byte i followed by k zero bytes.
  for (size_t k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t prev = t[k - 1][i];
      t[k][i] = (prev << 8) ^ t[0][prev >> 24];
    }
  }
  return t;
}

inline constexpr Crc24qTables kCrc24q = MakeCrc24qTables();

// The CRC of `size` bytes. Over a whole frame (its three CRC bytes
// included) it is 0 exactly when the frame is intact.
constexpr uint32_t Crc24q(const uint8_t* data, size_t size) {
  uint32_t reg = 0;  // the CRC in bits 31..8
  size_t i = 0;
  for (; size - i >= 8; i += 8) {
    const uint32_t a =
        reg ^ (uint32_t{data[i]} << 24 | uint32_t{data[i + 1]} << 16 |
               uint32_t{data[i + 2]} << 8 | data[i + 3]);
    reg = kCrc24q[7][a >> 24] ^ kCrc24q[6][(a >> 16) & 0xFF] ^
          kCrc24q[5][(a >> 8) & 0xFF] ^ kCrc24q[4][a & 0xFF] ^
          kCrc24q[3][data[i + 4]] ^ kCrc24q[2][data[i + 5]] ^
          kCrc24q[1][data[i + 6]] ^ kCrc24q[0][data[i + 7]];
  }
  for (; i < size; ++i) {
    reg = (reg << 8) ^ kCrc24q[0][(reg >> 24) ^ data[i]];
  }
  return reg >> 8;
}

// The empty frame D3 00 00 and its CRC 47 EA 4B, by both paths.
constexpr uint8_t kEmptyFrame[] = {0xD3, 0x00, 0x00, 0x47, 0xEA, 0x4B};
static_assert(Crc24q(kEmptyFrame, 3) == 0x47EA4Bu);
static_assert(Crc24q(kEmptyFrame, 6) == 0);

}  // namespace gnssrec::rtcm3_internal

#endif  // GNSSREC_RTCM3_INTERNAL_CRC24Q_H_
