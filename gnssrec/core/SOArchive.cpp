// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/core/SOArchive.h"

#include <cstring>
#include <string>

#include "gnssrec/core/internal/Crc.h"
#include "gnssrec/core/internal/RecordIO.h"

namespace gnssrec {

using internal::DecodeLe;
using internal::EncodeLe;

// Moves values between the host's flat buffer and variables in little-endian order, and computes
// class checksums. Storing operators pass their bytes to Put and loading operators fetch theirs
// with Get; both check mode and Remaining first, then copy and advance the public cursor. A
// loading operator changes its target only when Get succeeds. Remaining and Used compare addresses
// as integers, so a cursor set before the buffer or past its end gives 0 instead of a wrapped
// difference. The templates at the end load headers and length-prefixed text through span readers.
uint32_t SOArchive::Remaining() const {
  if (buffer == nullptr || cursor == nullptr) return 0;
  const auto begin = reinterpret_cast<uintptr_t>(buffer);
  const auto at = reinterpret_cast<uintptr_t>(cursor);
  if (at < begin) return 0;
  const uintptr_t used = at - begin;
  return used > size ? 0 : static_cast<uint32_t>(size - used);
}

uint32_t SOArchive::Used() const {
  if (buffer == nullptr || cursor == nullptr) return 0;
  const auto begin = reinterpret_cast<uintptr_t>(buffer);
  const auto at = reinterpret_cast<uintptr_t>(cursor);
  if (at < begin || at - begin > size) return 0;
  return static_cast<uint32_t>(at - begin);
}

// All or nothing: with size 10 and the cursor at offset 8, a 4-byte value is dropped whole, yet a
// following 2-byte value is stored at offset 8.
void SOArchive::Put(const void* bytes, size_t n) {
  if (mode != kStoring || Remaining() < n) return;
  std::memcpy(cursor, bytes, n);
  cursor += n;
}

bool SOArchive::Get(void* bytes, size_t n) {
  if (mode != kLoading || Remaining() < n) return false;
  std::memcpy(bytes, cursor, n);
  cursor += n;
  return true;
}

SOArchive& SOArchive::operator<<(char value) {
  Put(&value, 1);
  return *this;
}
SOArchive& SOArchive::operator<<(unsigned char value) {
  Put(&value, 1);
  return *this;
}
SOArchive& SOArchive::operator<<(bool value) {
  const unsigned char byte = value ? 1 : 0;
  Put(&byte, 1);
  return *this;
}
SOArchive& SOArchive::operator<<(int value) {
  return *this << static_cast<unsigned int>(value);
}
// Going through unsigned long keeps the low 32 bits where long has 8 bytes: 0x100000005 is stored
// as 05 00 00 00, and -1 as FF FF FF FF.
SOArchive& SOArchive::operator<<(long value) {
  return *this << static_cast<unsigned int>(static_cast<unsigned long>(value));
}
SOArchive& SOArchive::operator<<(unsigned long value) {
  return *this << static_cast<unsigned int>(value);
}
SOArchive& SOArchive::operator<<(unsigned int value) {
  unsigned char bytes[4];
  EncodeLe<uint32_t>(value, bytes);
  Put(bytes, 4);
  return *this;
}
SOArchive& SOArchive::operator<<(unsigned short value) {
  unsigned char bytes[2];
  EncodeLe<uint16_t>(value, bytes);
  Put(bytes, 2);
  return *this;
}
// The bits are copied into an integer so that EncodeLe fixes the byte order whatever the host's:
// 1.0 becomes 00 00 00 00 00 00 F0 3F.
SOArchive& SOArchive::operator<<(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  unsigned char bytes[8];
  EncodeLe<uint64_t>(bits, bytes);
  Put(bytes, 8);
  return *this;
}

SOArchive& SOArchive::operator>>(char& value) {
  Get(&value, 1);
  return *this;
}
SOArchive& SOArchive::operator>>(unsigned char& value) {
  Get(&value, 1);
  return *this;
}
SOArchive& SOArchive::operator>>(bool& value) {
  // Read into a plain byte first, because a bool must not hold a bit pattern such as 2.
  unsigned char byte;
  if (Get(&byte, 1)) value = byte != 0;
  return *this;
}
SOArchive& SOArchive::operator>>(unsigned int& value) {
  unsigned char bytes[4];
  if (Get(bytes, 4)) value = DecodeLe<uint32_t>(bytes);
  return *this;
}
SOArchive& SOArchive::operator>>(int& value) {
  unsigned char bytes[4];
  if (Get(bytes, 4)) value = static_cast<int32_t>(DecodeLe<uint32_t>(bytes));
  return *this;
}
SOArchive& SOArchive::operator>>(long& value) {
  unsigned char bytes[4];
  if (Get(bytes, 4)) {
    // The step through int32_t carries the sign into a wider long: FF FF FF FF loads as -1, while
    // the unsigned long overload gives 4294967295.
    value = static_cast<int32_t>(DecodeLe<uint32_t>(bytes));
  }
  return *this;
}
SOArchive& SOArchive::operator>>(unsigned long& value) {
  unsigned char bytes[4];
  if (Get(bytes, 4)) value = DecodeLe<uint32_t>(bytes);
  return *this;
}
SOArchive& SOArchive::operator>>(unsigned short& value) {
  unsigned char bytes[2];
  if (Get(bytes, 2)) value = DecodeLe<uint16_t>(bytes);
  return *this;
}
SOArchive& SOArchive::operator>>(double& value) {
  unsigned char bytes[8];
  if (Get(bytes, 8)) {
    const uint64_t bits = DecodeLe<uint64_t>(bytes);
    std::memcpy(&value, &bits, sizeof value);
  }
  return *this;
}

// Each field is checked separately. With 6 bytes left, the tag takes 4, the checksum does not fit,
// and the version takes the remaining 2, so callers must compare the values.
int SOArchive::ReadHeader(unsigned long& tag, unsigned long& checksum,
                          unsigned short& version) {
  *this >> tag >> checksum >> version;
  return 1;
}

unsigned long NameCrc(const unsigned char* text, unsigned length) {
  unsigned long crc = internal::kCrcInitial;
  return UpdateCrc(crc, text, length);
}

// Text can be fed in pieces: "ab" and then "c" leave the same register as "abc". The register must
// start at kCrcInitial to match NameCrc.
unsigned long UpdateCrc(unsigned long& crc, const unsigned char* data,
                        unsigned length) {
  if (data == nullptr || length == 0) return crc;
  crc = internal::CrcUpdate(
      static_cast<uint32_t>(crc),
      std::string_view(reinterpret_cast<const char*>(data), length));
  return crc;
}

}  // namespace gnssrec

namespace gnssrec::internal {

template <typename Reader>
bool LoadHeader(Reader& in, const HeaderKind& kind, uint16_t& version) {
  unsigned long tag = 0;
  unsigned long checksum = 0;
  unsigned short read_version = 0;
  in >> tag >> checksum >> read_version;
  if (tag != kind.tag || checksum != kind.checksum ||
      read_version > kind.version_read) {
    return false;
  }
  // Set only after all three checks pass, so a refused header leaves the caller's version as it
  // was.
  version = read_version;
  return true;
}

template <typename Reader>
void LoadText(Reader& in, CString& text) {
  int length = 0;
  in >> length;
  if (length <= 0) return;
  const unsigned char* data = nullptr;
  const uint32_t n = in.Take(static_cast<uint32_t>(length), data);
  // Appends to what the text already holds, so a caller wanting a replacement must empty it first.
  // The count is what Take returned, not the stored length.
  if (n > 0) text.Append(reinterpret_cast<const char*>(data), n);
}

// The template bodies are visible only in this source file, so another reader type needs its own
// instantiation here to link.
template bool LoadHeader(SpanReader&, const HeaderKind&, uint16_t&);
template bool LoadHeader(CheckedSpanReader&, const HeaderKind&, uint16_t&);
template void LoadText(SpanReader&, CString&);
template void LoadText(CheckedSpanReader&, CString&);

}  // namespace gnssrec::internal
