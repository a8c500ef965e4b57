// SPDX-License-Identifier: BSD-2-Clause
// The word tests against a byte-by-byte reading: every byte value at every
// place of the word, among neighbours that could carry into it.
#include "gnssrec/internal/ByteWords.h"

#include <gtest/gtest.h>

namespace gnssrec::internal {
namespace {

uint64_t Mark(int place) { return uint64_t{0x80} << (8 * place); }

TEST(ByteWords, EveryByteAtEveryPlaceIsMarkedAlone) {
  for (unsigned background :
       {0x00u, 0x01u, 0x1Fu, 0x2Cu, 0x7Fu, 0x80u, 0xFFu}) {
    for (int place = 0; place < 8; ++place) {
      for (unsigned b = 0; b < 256; ++b) {
        uint64_t word = kEachByte * background;
        word &= ~(uint64_t{0xFF} << (8 * place));
        word |= uint64_t{b} << (8 * place);
        // What each test should mark: the bytes, one by one.
        uint64_t high = 0, below20 = 0, below80 = 0, commas = 0, dels = 0;
        for (int k = 0; k < 8; ++k) {
          const unsigned v = k == place ? b : background;
          if (v >= 0x80) high |= Mark(k);
          if (v < 0x20) below20 |= Mark(k);
          if (v < 0x80) below80 |= Mark(k);
          if (v == ',') commas |= Mark(k);
          if (v == 0x7F) dels |= Mark(k);
        }
        SCOPED_TRACE(::testing::Message() << std::hex << "word " << word);
        ASSERT_EQ(HighBytes(word), high);
        ASSERT_EQ(BytesBelow(word, 0x20), below20);
        ASSERT_EQ(BytesBelow(word, 0x80), below80);
        ASSERT_EQ(MatchingBytes(word, ','), commas);
        ASSERT_EQ(MatchingBytes(word, 0x7F), dels);
        // The any-tests: non-zero exactly when a byte is found.
        ASSERT_EQ(AnyByteBelow(word, 0x20) != 0, below20 != 0);
        ASSERT_EQ(AnyByteBelow(word, 0x80) != 0, below80 != 0);
        ASSERT_EQ(AnyMatchingByte(word, ',') != 0, commas != 0);
        ASSERT_EQ(AnyMatchingByte(word, 0x7F) != 0, dels != 0);
        ASSERT_EQ(CountBytes(commas),
                  static_cast<uint32_t>(__builtin_popcountll(commas)));
        if (commas != 0) {
          ASSERT_EQ(LowestByte(commas),
                    static_cast<uint32_t>(__builtin_ctzll(commas)) / 8u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace gnssrec::internal
