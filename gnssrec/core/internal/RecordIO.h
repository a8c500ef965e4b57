// SPDX-License-Identifier: BSD-2-Clause
// The record-header protocol and the archive's text encoding, shared by every
// serializable record, with the two sides they run on:
//  - storing writes through a sink: the SOArchive itself (every value
//    checked against the buffer, for a buffer that may be too small) or a
//    SpanWriter once the whole record is known to fit;
//  - loading reads through a SpanReader over the archive's remaining bytes,
//    with the archive's rule for every value: a value that does not fit is
//    not read and its target keeps its value, while a later, narrower value
//    may still be read.
// Both produce exactly the bytes and values the archive's own operators do.
#ifndef GNSSREC_CORE_INTERNAL_RECORDIO_H_
#define GNSSREC_CORE_INTERNAL_RECORDIO_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "gnssrec/core/SOArchive.h"
#include "gnssrec/core/internal/Crc.h"
#include "gnssrec/platform/CString.h"

namespace gnssrec::internal {

// What identifies a serializable class in the 10-byte record header.
struct HeaderKind {
  uint32_t tag;
  uint32_t checksum;         // ClassChecksum of the class name
  uint16_t version_written;  // version of the body that storing writes
  uint16_t version_read;     // highest version loading accepts
};

// The header of class `Record`, from its kClassName, kTag and kVersion.
template <typename Record>
constexpr HeaderKind HeaderOf() {
  return HeaderKind{static_cast<uint32_t>(Record::kTag),
                    ClassChecksum(Record::kClassName),
                    static_cast<uint16_t>(Record::kVersion),
                    static_cast<uint16_t>(Record::kVersion)};
}

constexpr uint32_t kHeaderSize = 10;

// Little-endian encoding of the archive, whatever the host's byte order: a
// plain copy on little-endian hosts, byte by byte elsewhere.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndianHost = true;
#else
constexpr bool kLittleEndianHost = false;
#endif

template <typename U>
inline void EncodeLe(U value, unsigned char* out) {
  if constexpr (kLittleEndianHost) {
    std::memcpy(out, &value, sizeof value);
  } else {
    for (size_t i = 0; i < sizeof(U); ++i) {
      out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
  }
}

template <typename U>
inline U DecodeLe(const unsigned char* in) {
  U value = 0;
  if constexpr (kLittleEndianHost) {
    std::memcpy(&value, in, sizeof value);
  } else {
    for (size_t i = 0; i < sizeof(U); ++i) {
      value = static_cast<U>(value | (static_cast<U>(in[i]) << (8 * i)));
    }
  }
  return value;
}

// Copies `n` bytes between buffers that do not overlap. Runs of up to 16
// bytes (the names and short texts of records) are copied inline, without a
// call.
inline void CopyBytes(void* to, const void* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
    std::memcpy(d, &head, 8);
    std::memcpy(d + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + n - 4, 4);
    std::memcpy(d, &head, 4);
    std::memcpy(d + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  } else if (n > 16) {
    std::memcpy(d, s, n);
  }
}

// Writes values to a buffer the caller has checked to be large enough.
class SpanWriter {
 public:
  explicit SpanWriter(unsigned char* at) : at_(at) {}
  unsigned char* position() const { return at_; }

  SpanWriter& operator<<(char v) { return Byte(static_cast<unsigned char>(v)); }
  SpanWriter& operator<<(unsigned char v) { return Byte(v); }
  SpanWriter& operator<<(bool v) { return Byte(v ? 1 : 0); }
  SpanWriter& operator<<(int v) {
    return Le<uint32_t>(static_cast<uint32_t>(v));
  }
  SpanWriter& operator<<(unsigned int v) { return Le<uint32_t>(v); }
  SpanWriter& operator<<(long v) {
    return Le<uint32_t>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
  }
  SpanWriter& operator<<(unsigned long v) {
    return Le<uint32_t>(static_cast<uint32_t>(v));
  }
  SpanWriter& operator<<(unsigned short v) { return Le<uint16_t>(v); }
  SpanWriter& operator<<(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return Le<uint64_t>(bits);
  }
  void Bytes(const char* data, size_t n) {
    CopyBytes(at_, data, n);
    at_ += n;
  }
  // Moves past `n` bytes the caller wrote at position().
  void Advance(size_t n) { at_ += n; }

 private:
  SpanWriter& Byte(unsigned char v) {
    *at_++ = v;
    return *this;
  }
  template <typename U>
  SpanWriter& Le(U v) {
    EncodeLe(v, at_);
    at_ += sizeof(U);
    return *this;
  }

  unsigned char* at_;
};

// Whether a reader saw every value it was asked for; nothing at all for a
// reader that does not track.
template <bool kTrack>
class ReadTracking {
 public:
  bool complete() const { return true; }

 protected:
  void NoteShort() {}
};
template <>
class ReadTracking<true> {
 public:
  // False once a value or a run of bytes was wanted that the archive no
  // longer held, so the layout being read was not complete.
  bool complete() const { return complete_; }

 protected:
  void NoteShort() { complete_ = false; }

 private:
  bool complete_ = true;
};

// Reads values from the bytes between an archive's cursor and its end. With
// kTrack it also notes whether every value wanted was there (complete());
// without, complete() stays true and reading costs nothing more.
template <bool kTrack>
class BasicSpanReader : public ReadTracking<kTrack> {
 public:
  // Over the archive's remaining bytes (none when it is not loading or its
  // pointers do not lie in the buffer).
  explicit BasicSpanReader(const SOArchive& archive)
      : at_(archive.mode == SOArchive::kLoading ? archive.cursor : nullptr),
        end_(at_ != nullptr ? at_ + archive.Remaining() : nullptr) {}

  uint32_t Remaining() const { return static_cast<uint32_t>(end_ - at_); }
  const unsigned char* position() const { return at_; }
  // Moves the archive's cursor to where reading stopped.
  void CommitTo(SOArchive& archive) const {
    if (at_ != nullptr) archive.cursor = const_cast<unsigned char*>(at_);
  }

  BasicSpanReader& operator>>(char& v) { return Byte(v); }
  BasicSpanReader& operator>>(unsigned char& v) { return Byte(v); }
  BasicSpanReader& operator>>(bool& v) {
    if (Has(1)) v = *at_++ != 0;
    return *this;
  }
  BasicSpanReader& operator>>(int& v) {
    if (Has(4)) v = static_cast<int32_t>(Le<uint32_t>());
    return *this;
  }
  BasicSpanReader& operator>>(unsigned int& v) {
    if (Has(4)) v = Le<uint32_t>();
    return *this;
  }
  BasicSpanReader& operator>>(long& v) {
    if (Has(4)) v = static_cast<int32_t>(Le<uint32_t>());
    return *this;
  }
  BasicSpanReader& operator>>(unsigned long& v) {
    if (Has(4)) v = Le<uint32_t>();
    return *this;
  }
  BasicSpanReader& operator>>(unsigned short& v) {
    if (Has(2)) v = Le<uint16_t>();
    return *this;
  }
  BasicSpanReader& operator>>(double& v) {
    if (Has(8)) {
      const uint64_t bits = Le<uint64_t>();
      std::memcpy(&v, &bits, sizeof v);
    }
    return *this;
  }
  // Up to `n` raw bytes (fewer when the archive ends); returns how many.
  uint32_t Take(uint32_t n, const unsigned char*& data) {
    if (!Has(n)) n = Remaining();
    data = at_;
    at_ += n;
    return n;
  }

 private:
  // Whether `n` more bytes are there; notes the shortfall when not.
  bool Has(uint32_t n) {
    if (Remaining() >= n) return true;
    this->NoteShort();
    return false;
  }
  template <typename T>
  BasicSpanReader& Byte(T& v) {
    if (Has(1)) v = static_cast<T>(*at_++);
    return *this;
  }
  template <typename U>
  U Le() {
    const U v = DecodeLe<U>(at_);
    at_ += sizeof(U);
    return v;
  }

  const unsigned char* at_;
  const unsigned char* end_;
};

using SpanReader = BasicSpanReader<false>;
using CheckedSpanReader = BasicSpanReader<true>;

// Stores tag, checksum and the written version.
template <typename Sink>
void StoreHeader(Sink& out, const HeaderKind& kind) {
  out << static_cast<unsigned long>(kind.tag)
      << static_cast<unsigned long>(kind.checksum)
      << static_cast<unsigned short>(kind.version_written);
}

// Loads tag, checksum and version (each starting from 0, so that a header cut
// short matches nothing). Returns true and sets `version` when the header
// belongs to `kind` and its version is not newer than it reads.
template <typename Reader>
bool LoadHeader(Reader& in, const HeaderKind& kind, uint16_t& version);

// Stores a text: its length as a 4-byte int, then one byte per character.
inline void StoreText(SpanWriter& out, std::string_view text) {
  out << static_cast<int>(text.size());
  out.Bytes(text.data(), text.size());
}
inline void StoreText(SOArchive& out, std::string_view text) {
  out << static_cast<int>(text.size());
  for (char c : text) out << c;
}

// Loads a text stored by StoreText and appends its characters to `text`. A
// length of 0 or less appends nothing. A length beyond the bytes left in the
// archive appends the bytes that are there and stops at the archive's end, so
// a hostile length costs no more than the archive holds.
template <typename Reader>
void LoadText(Reader& in, CString& text);

// Runs `body(sink)` on the archive: straight into the buffer when the
// `size` bytes fit, else value by value through the archive's own checks.
template <typename Body>
void StoreRecord(SOArchive& archive, long size, Body&& body) {
  if (archive.mode == SOArchive::kStoring && size >= 0 &&
      archive.Remaining() >= static_cast<unsigned long>(size)) {
    SpanWriter out(archive.cursor);
    body(out);
    archive.cursor = out.position();
  } else {
    body(archive);
  }
}

// Loads up to `count` entries, each with `entry()` (which reads it in place)
// while bytes are left, and stops at the first entry of which not one byte
// was there: `discard()` removes that one. So every kept entry holds at least
// one byte of the archive and a hostile count ends with the archive.
template <typename Reader, typename Count, typename Entry, typename Discard>
void LoadEntries(Reader& in, Count count, Entry&& entry, Discard&& discard) {
  for (Count i = 0; i < count && in.Remaining() > 0; ++i) {
    const unsigned char* const start = in.position();
    entry();
    if (in.position() == start) {
      discard();
      return;
    }
  }
}

// The archive protocol of one record class, written once. Storing writes
// the header of `kind`, then `store(sink)`: straight into the buffer when the
// `size()` bytes fit, else value by value through the archive's checks; it
// returns 1. Loading reads the header (the cursor moves by the header bytes
// that were there) and returns 0 when it names another class or a newer
// version; else it runs `load(reader, version)` (a generic lambda), moves the
// cursor to where reading stopped and returns 1.
//
// kLoadOnly asks for a load that also tells, in `*complete`, whether every
// value of the loaded version's layout was in the bytes (false for a refused
// header); an archive that is not loading then gives 0, nothing moved and
// `*complete` false. Without it `complete` is not used and reading costs
// nothing more than it would alone.
template <bool kLoadOnly, typename Size, typename Store, typename Load>
int SerializeRecord(SOArchive& archive, const HeaderKind& kind, Size&& size,
                    Store&& store, Load&& load, bool* complete) {
  if (archive.mode != SOArchive::kLoading) {
    if constexpr (kLoadOnly) {
      *complete = false;
      return 0;
    } else {
      StoreRecord(archive, size(), [&](auto& out) {
        StoreHeader(out, kind);
        store(out);
      });
      return 1;
    }
  }
  using Reader = std::conditional_t<kLoadOnly, CheckedSpanReader, SpanReader>;
  Reader in(archive);
  uint16_t version = 0;
  const bool ours = LoadHeader(in, kind, version);
  if (ours) load(in, version);
  in.CommitTo(archive);
  if constexpr (kLoadOnly) *complete = ours && in.complete();
  return ours ? 1 : 0;
}

}  // namespace gnssrec::internal

#endif  // GNSSREC_CORE_INTERNAL_RECORDIO_H_
