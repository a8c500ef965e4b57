// SPDX-License-Identifier: BSD-2-Clause
// The separator masks of sixteen bytes against a byte-by-byte reading, for
// every way of making them this build has: every byte value at every place
// among neighbours that are separators, near them, or high bytes.
#include "gnssrec/nmea/internal/Separators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace gnssrec::internal {
namespace {

using MaskFunction = SeparatorMasks (*)(const unsigned char*);

std::vector<MaskFunction> Ways() {
  std::vector<MaskFunction> ways = {&SeparatorsPortable, &Separators16};
#if defined(__SSE2__)
  ways.push_back(&SeparatorsSse2);
#endif
  return ways;
}

TEST(NmeaSeparators, EveryByteAtEveryPlace) {
  for (MaskFunction way : Ways()) {
    for (unsigned background :
         {0x00u, 0x2Bu, 0x2Cu, 0x2Au, 0x2Du, 0xACu, 0xAAu, 0xFFu}) {
      for (int place = 0; place < 16; ++place) {
        for (unsigned b = 0; b < 256; ++b) {
          unsigned char bytes[16];
          std::memset(bytes, static_cast<int>(background), sizeof bytes);
          bytes[place] = static_cast<unsigned char>(b);
          SeparatorMasks want;
          for (int k = 0; k < 16; ++k) {
            if (bytes[k] == ',') want.commas |= 1u << k;
            if (bytes[k] == ',' || bytes[k] == '*') want.separators |= 1u << k;
          }
          const SeparatorMasks got = way(bytes);
          ASSERT_EQ(got.commas, want.commas)
              << "background " << background << ", " << b << " at " << place;
          ASSERT_EQ(got.separators, want.separators)
              << "background " << background << ", " << b << " at " << place;
        }
      }
    }
  }
}

TEST(NmeaSeparators, CountBitsOfEveryWidth) {
  uint64_t x = 0;
  for (uint32_t n = 0; n <= 64; ++n) {
    ASSERT_EQ(CountBits(x), n);
    ASSERT_EQ(CountBits(~x), 64 - n);
    x = (x << 1) | 1;
  }
  EXPECT_EQ(CountBits(0x8000000000000001ull), 2u);
  EXPECT_EQ(CountBits(0x00F0000F00000F00ull), 12u);
}

}  // namespace
}  // namespace gnssrec::internal
