// CRC-24Q, the check of every RTCM 3 frame (polynomial 0x1864CFB, initial
// value 0, no reflection, no final XOR), with its table computed at compile
// time.
#ifndef GNSSREC_RTCM3_INTERNAL_CRC24Q_H_
#define GNSSREC_RTCM3_INTERNAL_CRC24Q_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace gnssrec::rtcm3_internal {

constexpr uint32_t kCrc24qPolynomial = 0x1864CFBu;

constexpr std::array<uint32_t, 256> MakeCrc24qTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t reg = i << 16;  // [0, 2^24)
    for (int bit = 0; bit < 8; ++bit) {
      reg <<= 1;
      if ((reg & 0x1000000u) != 0) reg ^= kCrc24qPolynomial;
    }
    table[i] = reg & 0xFFFFFFu;
  }
  return table;
}

inline constexpr std::array<uint32_t, 256> kCrc24qTable = MakeCrc24qTable();

// The CRC of `size` bytes, continuing from `crc`. Over a whole frame (its
// three CRC bytes included) it is 0 exactly when the frame is intact.
constexpr uint32_t Crc24q(const uint8_t* data, size_t size, uint32_t crc = 0) {
  for (size_t i = 0; i < size; ++i) {
    crc = ((crc << 8) & 0xFFFFFFu) ^
          kCrc24qTable[((crc >> 16) ^ data[i]) & 0xFFu];
  }
  return crc;
}

// The empty frame D3 00 00 and its CRC 47 EA 4B.
constexpr uint8_t kEmptyFrame[] = {0xD3, 0x00, 0x00};
static_assert(Crc24q(kEmptyFrame, 3) == 0x47EA4Bu);

}  // namespace gnssrec::rtcm3_internal

#endif  // GNSSREC_RTCM3_INTERNAL_CRC24Q_H_
