// SPDX-License-Identifier: BSD-2-Clause
// Byte-buffer helpers for archive tests.
#ifndef GNSSREC_TESTS_SUPPORT_BYTES_H_
#define GNSSREC_TESTS_SUPPORT_BYTES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/core/SOArchive.h"

namespace gnssrec::testing {

using Bytes = std::vector<unsigned char>;

// Stores `record` into a buffer of `capacity` bytes (default: its
// BinarySize) and returns the bytes written.
inline Bytes Store(NotifyData& record, long capacity = -1) {
  if (capacity < 0) capacity = record.BinarySize();
  Bytes buffer(static_cast<size_t>(capacity) + 1, 0xEE);
  SOArchive ar(buffer.data(), static_cast<uint32_t>(capacity),
               SOArchive::kStoring);
  EXPECT_EQ(record.Serialize(ar), 1);
  buffer.resize(ar.Used());
  return buffer;
}

// Loads `bytes` into `record` from an exact-size heap copy (so that any read
// past the end is caught by the address sanitizer).
inline int Load(NotifyData& record, const Bytes& bytes,
                uint32_t* used = nullptr) {
  auto* copy = new unsigned char[bytes.empty() ? 1 : bytes.size()];
  std::copy(bytes.begin(), bytes.end(), copy);
  SOArchive ar(copy, static_cast<uint32_t>(bytes.size()), SOArchive::kLoading);
  const int result = record.Serialize(ar);
  if (used != nullptr) *used = ar.Used();
  delete[] copy;
  return result;
}

inline std::string Hex(const Bytes& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

inline void PutLe(Bytes& out, uint64_t value, int width) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(width));
  for (int i = 0; i < width && i < 8; ++i) {
    out[at + static_cast<size_t>(i)] =
        static_cast<unsigned char>(value >> (8 * i));
  }
}

inline Bytes Le(uint64_t value, int width) {
  Bytes b;
  PutLe(b, value, width);
  return b;
}

// A text as the archive holds it: a 4-byte length, then the characters.
inline Bytes Text(const std::string& s) {
  Bytes b;
  b.reserve(4 + s.size());
  PutLe(b, s.size(), 4);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A record header: tag, class checksum, version.
inline Bytes RecordHeader(uint32_t tag, uint32_t checksum, uint16_t version) {
  Bytes b;
  PutLe(b, tag, 4);
  PutLe(b, checksum, 4);
  PutLe(b, version, 2);
  return b;
}

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_BYTES_H_
