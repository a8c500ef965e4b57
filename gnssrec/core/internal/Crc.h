// SPDX-License-Identifier: BSD-2-Clause
// The class-checksum CRC, computed at compile time: the table is a constant,
// built before any use and without any race between threads.
#ifndef GNSSREC_CORE_INTERNAL_CRC_H_
#define GNSSREC_CORE_INTERNAL_CRC_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace gnssrec::internal {

// Computes the class checksum one byte at a time with a 256-entry table, which MakeCrcTable
// derives from the polynomial. CrcUpdate advances a register over the bytes, and ClassChecksum
// runs it from kCrcInitial.
constexpr uint32_t kCrcPolynomial = 0x0104C981u;
constexpr uint32_t kCrcInitial = 0xFFFFFFFFu;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t reg = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      // Entry 1 starts as 0x01000000; seven shifts bring its bit to the top and the eighth
      // replaces it with the polynomial, 0x0104C981.
      reg = (reg & 0x80000000u) != 0 ? (reg << 1) ^ kCrcPolynomial : reg << 1;
    }
    table[i] = reg;
  }
  return table;
}

inline constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr uint32_t CrcUpdate(uint32_t crc, std::string_view bytes) {
  for (char c : bytes) {
    const uint32_t b = static_cast<unsigned char>(c);
    // The top register byte selects the entry together with the input: from 0xFFFFFFFF, 'a' (0x61)
    // uses entry 0x9E.
    crc = (crc << 8) ^ kCrcTable[(b ^ (crc >> 24)) & 0xFFu];
  }
  return crc;
}

constexpr uint32_t ClassChecksum(std::string_view name) {
  return CrcUpdate(kCrcInitial, name);
}

// Stored headers carry these checksums, so a change to the algorithm must stop the build here.
static_assert(kCrcTable[1] == 0x0104C981u);
static_assert(kCrcTable[128] == 0x8264C080u);
static_assert(kCrcTable[255] == 0xFCBB387Fu);
static_assert(ClassChecksum("") == 0xFFFFFFFFu);
static_assert(ClassChecksum("abc") == 0xD111C409u);
static_assert(ClassChecksum("NetStationList") == 0x190B9CF8u);
static_assert(ClassChecksum("CNmeaRecord") == 0x9BE23E2Au);
static_assert(ClassChecksum("CRtcmOnlineStatus") == 0x2E9CB6A9u);
static_assert(ClassChecksum("CVRPStatus") == 0x60EF5B34u);

}  // namespace gnssrec::internal

#endif  // GNSSREC_CORE_INTERNAL_CRC_H_
