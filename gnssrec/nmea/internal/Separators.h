// SPDX-License-Identifier: BSD-2-Clause
// The field separators of a sentence sixteen bytes at a time: bit k of a
// mask stands for byte k. With SSE2 (every x86-64) a compare and a movemask
// each; elsewhere two words of byte tests, their marks gathered into bits.
#ifndef GNSSREC_NMEA_INTERNAL_SEPARATORS_H_
#define GNSSREC_NMEA_INTERNAL_SEPARATORS_H_

#include <cstdint>

#include "gnssrec/core/internal/RecordIO.h"
#include "gnssrec/internal/ByteWords.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gnssrec::internal {

struct SeparatorMasks {
  uint32_t separators = 0;  // ',' and '*'
  uint32_t commas = 0;      // ',' alone
};

// The exact marks of a byte test (bit 8k + 7 for byte k) as bits 0 to 7.
// Every mark, moved to bit 8k, is multiplied into bit 56 + k; the products
// land on distinct bits, so nothing carries.
constexpr uint32_t GatherMarks(uint64_t marks) {
  return static_cast<uint32_t>(((marks >> 7) * 0x0102040810204080ull) >> 56);
}

// The bits set in a mask, without a call: x86-64 has no popcount
// instruction before the POPCNT extension, and the compiler's builtin then
// calls a library routine.
constexpr uint32_t CountBits(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

inline SeparatorMasks SeparatorsPortable(const unsigned char* p) {
  SeparatorMasks out;
  for (int half = 0; half < 2; ++half) {
    const uint64_t word = DecodeLe<uint64_t>(p + 8 * half);
    const uint64_t commas = MatchingBytes(word, ',');
    const uint64_t stars = MatchingBytes(word, '*');
    out.commas |= GatherMarks(commas) << (8 * half);
    out.separators |= GatherMarks(commas | stars) << (8 * half);
  }
  return out;
}

#if defined(__SSE2__)
inline SeparatorMasks SeparatorsSse2(const unsigned char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i commas = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(','));
  const __m128i stars = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('*'));
  SeparatorMasks out;
  out.commas = static_cast<uint32_t>(_mm_movemask_epi8(commas));
  out.separators =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(commas, stars)));
  return out;
}
#endif

inline SeparatorMasks Separators16(const unsigned char* p) {
#if defined(__SSE2__)
  return SeparatorsSse2(p);
#else
  return SeparatorsPortable(p);
#endif
}

static_assert(GatherMarks(0x8000008000800080ull) == 0x95u);
static_assert(GatherMarks(0x8080808080808080ull) == 0xFFu);
static_assert(GatherMarks(0) == 0);
static_assert(CountBits(0) == 0 && CountBits(~0ull) == 64 &&
              CountBits(0x8000000080010300ull) == 5);

}  // namespace gnssrec::internal

#endif  // GNSSREC_NMEA_INTERNAL_SEPARATORS_H_
