// SPDX-License-Identifier: BSD-2-Clause
// Eight bytes of a text tested at once.
//
// A word holds eight bytes of a text, byte k in bits 8k to 8k+7 (a
// little-endian load). The exact tests mark the bytes they find with their
// high bit (bit 8k+7) and set no other bit, whatever the other bytes hold, so
// that marks can be combined, counted and located; the Any tests only tell
// whether there is such a byte, for less work. A caller that only asks
// whether there is one may load the word in either byte order.
#ifndef GNSSREC_INTERNAL_BYTEWORDS_H_
#define GNSSREC_INTERNAL_BYTEWORDS_H_

#include <cstdint>

namespace gnssrec::internal {

constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHighBits = ~kLow7;

// Marks the bytes equal to `c`.
constexpr uint64_t MatchingBytes(uint64_t word, char c) {
  const uint64_t t = word ^ (kEachByte * static_cast<unsigned char>(c));
  // A byte of t is zero exactly when its low seven bits carry nothing into
  // the high bit and its own high bit is clear.
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// Marks the bytes from 0x80 to 0xFF.
constexpr uint64_t HighBytes(uint64_t word) { return word & kHighBits; }

// Marks the bytes below `limit`, for a limit from 1 to 0x80.
constexpr uint64_t BytesBelow(uint64_t word, unsigned char limit) {
  // A byte of 0x80 or more is not below. For the others, 0x80 - limit added
  // to the low seven bits ([0, 0xFE], no carry out of the byte) sets the high
  // bit exactly when the byte is at least `limit`.
  const uint64_t at_least =
      ((word & kLow7) + kEachByte * static_cast<uint64_t>(0x80 - limit)) | word;
  return ~at_least & kHighBits;
}

// Cheaper tests for a caller that only asks whether the word holds such a
// byte at all: the result is non-zero exactly when it does, whatever the
// other bytes hold, but a borrow may also mark bytes above a found one, so
// these marks are not to be counted or located.
constexpr uint64_t AnyByteBelow(uint64_t word, unsigned char limit) {
  // For a limit from 1 to 0x80.
  return (word - kEachByte * limit) & ~word & kHighBits;
}
constexpr uint64_t AnyMatchingByte(uint64_t word, char c) {
  return AnyByteBelow(word ^ (kEachByte * static_cast<unsigned char>(c)), 1);
}

// How many bytes of a result are marked: [0, 8].
constexpr uint32_t CountBytes(uint64_t marks) {
  return static_cast<uint32_t>(((marks >> 7) * kEachByte) >> 56);
}

// The number of the lowest marked byte of a non-zero result: [0, 7]. Its
// lone bit 8k+7, moved to 8k, shifts the byte holding k to the top.
constexpr uint32_t LowestByte(uint64_t marks) {
  const uint64_t lowest = (marks & (~marks + 1)) >> 7;  // 2^(8k)
  return static_cast<uint32_t>((lowest * 0x0001020304050607ull) >> 56);
}

static_assert(MatchingBytes(0x2C00002C2A2C4100ull, ',') ==
              0x8000008000800000ull);
static_assert(MatchingBytes(0x2D2B2CAC00ull, ',') == 0x800000ull);
static_assert(MatchingBytes(0xFFAC2C7F0080ull, '\x80') == 0x80ull);
static_assert(HighBytes(0x7F80FF0001ull) == 0x80800000ull);
static_assert(BytesBelow(0x0020FF1F80007F01ull, 0x20) == 0x8000008000800080ull);
static_assert(BytesBelow(0x7F80ull, 0x80) == 0x8080808080808000ull);
static_assert(AnyByteBelow(0x2020202020202020ull, 0x20) == 0);
static_assert(AnyByteBelow(0x2020201F20202020ull, 0x20) != 0);
static_assert(AnyByteBelow(0xFFFFFFFFFFFFFF80ull, 0x80) == 0);
static_assert(AnyMatchingByte(0x0101010101010101ull, 0) == 0);
static_assert(AnyMatchingByte(0x2C2C2C2C2C2C222Cull, '"') != 0);
static_assert(CountBytes(0x8000008000800000ull) == 3);
static_assert(LowestByte(0x8000008000800000ull) == 2);
static_assert(LowestByte(0x80ull) == 0 &&
              LowestByte(0x8000000000000000ull) == 7);

}  // namespace gnssrec::internal

#endif  // GNSSREC_INTERNAL_BYTEWORDS_H_
