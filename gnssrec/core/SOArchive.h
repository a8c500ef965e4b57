// SPDX-License-Identifier: BSD-2-Clause
// SOArchive: the flat byte buffer records are stored into and loaded from.
//
// The host sets the four fields and passes the archive to Serialize. Every
// primitive moves as its raw little-endian bytes, with no padding, type
// marker or length: char and bool 1 byte, unsigned short 2, int, long and
// unsigned long 4 (whatever the width of a C++ long), double 8. Each
// operation decides by itself: it moves nothing when the archive is in the
// other mode, when buffer or cursor is null, or when the value does not fit
// between cursor and buffer + size; a value that did not fit leaves the
// cursor, and a loaded target, unchanged, while a later, narrower value may
// still fit. There is no error state.
#ifndef GNSSREC_CORE_SOARCHIVE_H_
#define GNSSREC_CORE_SOARCHIVE_H_

#include <cstddef>
#include <cstdint>

#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API SOArchive {
 public:
  static constexpr int kLoading = 0;
  static constexpr int kStoring = 1;

  // The four fields, in this order, as hosts set them.
  unsigned char* buffer = nullptr;  // first byte of the caller's buffer
  uint32_t size = 0;                // bytes available in buffer
  unsigned char* cursor = nullptr;  // next byte to store or load
  int32_t mode = kLoading;          // 1 storing, 0 loading

  SOArchive() = default;
  // An archive over `bytes` of `data`, its cursor at the first byte.
  SOArchive(void* data, uint32_t bytes, int32_t archive_mode)
      : buffer(static_cast<unsigned char*>(data)),
        size(bytes),
        cursor(static_cast<unsigned char*>(data)),
        mode(archive_mode) {}
  // A loading archive over read-only bytes; loading never writes to them.
  static SOArchive ForLoading(const void* data, uint32_t bytes) {
    return SOArchive(const_cast<void*>(data), bytes, kLoading);
  }

  SOArchive& operator<<(char value);
  SOArchive& operator<<(bool value);
  SOArchive& operator<<(int value);
  SOArchive& operator<<(long value);           // the low 4 bytes
  SOArchive& operator<<(unsigned long value);  // the low 4 bytes
  SOArchive& operator<<(unsigned short value);
  SOArchive& operator<<(double value);
  // Conveniences for fixed-width fields: 1 and 4 bytes.
  SOArchive& operator<<(unsigned char value);
  SOArchive& operator<<(unsigned int value);

  SOArchive& operator>>(char& value);
  SOArchive& operator>>(bool& value);  // 0 is false, any other byte true
  SOArchive& operator>>(int& value);
  SOArchive& operator>>(long& value);           // 4 bytes, sign-extended
  SOArchive& operator>>(unsigned long& value);  // 4 bytes
  SOArchive& operator>>(unsigned short& value);
  SOArchive& operator>>(double& value);
  SOArchive& operator>>(unsigned char& value);
  SOArchive& operator>>(unsigned int& value);

  // Loads tag, checksum and version, in that order. Always returns 1: the
  // result says nothing about whether the values could be read (those that
  // could not keep their values).
  int ReadHeader(unsigned long& tag, unsigned long& checksum,
                 unsigned short& version);

  // Bytes between cursor and buffer + size; 0 when either pointer is null or
  // the cursor lies outside the buffer.
  uint32_t Remaining() const;
  // Bytes between buffer and cursor; 0 when either pointer is null or the
  // cursor lies outside the buffer.
  uint32_t Used() const;

 private:
  void Put(const void* bytes, size_t n);
  bool Get(void* bytes, size_t n);
};

// The class checksum of the record header: a 32-bit CRC, most significant
// bit first, generator polynomial 0x0104C981, register starting at
// 0xFFFFFFFF, no reflection, no final exclusive-or, over `length` bytes.
GNSSREC_API unsigned long NameCrc(const unsigned char* text, unsigned length);
// Runs the CRC register `crc` over `length` bytes, in place; returns its new
// value (unchanged for length 0).
GNSSREC_API unsigned long UpdateCrc(unsigned long& crc,
                                    const unsigned char* data, unsigned length);

}  // namespace gnssrec

#endif  // GNSSREC_CORE_SOARCHIVE_H_
