// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/core/SOArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "gnssrec/core/internal/RecordIO.h"
#include "support/Bytes.h"

namespace gnssrec {
namespace {

using testing::Bytes;
using testing::Hex;

// Checks the archive's byte format and its limits, from single values up to headers, texts and
// class-name checksums. StoreOne and LoadOne push one value through a fresh archive, so the
// primitive tests compare plain bytes and values. The bounds tests keep one archive across several
// calls, because what matters there is where the cursor stands after a refused transfer. Later
// tests run the internal span reader and writer beside the archive's own operators and expect
// equal results. The checksum tests pin the numbers that the record headers carry.
template <typename T>
Bytes StoreOne(T value) {
  unsigned char buf[16];
  // With 0xEE as filler, a byte that Used() counts but the store never wrote shows up in the hex
  // text.
  std::memset(buf, 0xEE, sizeof buf);
  SOArchive ar(buf, sizeof buf, SOArchive::kStoring);
  ar << value;
  return Bytes(buf, buf + ar.Used());
}

// Works on a copy because the archive takes a pointer to writable bytes. When nothing can be
// loaded the caller's initial value comes back, so pick one that differs from the expected result.
template <typename T>
T LoadOne(const Bytes& bytes, T initial) {
  Bytes copy = bytes;
  SOArchive ar(copy.data(), static_cast<uint32_t>(copy.size()),
               SOArchive::kLoading);
  T value = initial;
  ar >> value;
  return value;
}

TEST(SOArchivePrimitives, EncodeLittleEndianAtTheArchiveWidths) {
  EXPECT_EQ(Hex(StoreOne('A')), "41");
  EXPECT_EQ(Hex(StoreOne(true)), "01");
  EXPECT_EQ(Hex(StoreOne(false)), "00");
  EXPECT_EQ(Hex(StoreOne(-2)), "FE FF FF FF");
  // A C++ long is wider than the archive's: its low 4 bytes are stored.
  EXPECT_EQ(Hex(StoreOne(0x1122334455667788L)), "88 77 66 55");
  EXPECT_EQ(Hex(StoreOne(-1L)), "FF FF FF FF");
  EXPECT_EQ(Hex(StoreOne(2013UL)), "DD 07 00 00");
  EXPECT_EQ(Hex(StoreOne(static_cast<unsigned short>(0x0302))), "02 03");
  // 1.0 is 0x3FF0000000000000 as an IEEE 754 double, so its two non-zero bytes come last.
  EXPECT_EQ(Hex(StoreOne(1.0)), "00 00 00 00 00 00 F0 3F");
}

TEST(SOArchivePrimitives, LoadDecodesAndWidens) {
  // The same four-byte width widens by the target's type: a long extends the sign and gives -2,
  // while an unsigned long fills with zeros, so four FF bytes give 4294967295.
  EXPECT_EQ(LoadOne<long>({0xFE, 0xFF, 0xFF, 0xFF}, 0), -2L);
  EXPECT_EQ(LoadOne<unsigned long>({0xFF, 0xFF, 0xFF, 0xFF}, 0), 4294967295UL);
  EXPECT_EQ(LoadOne<int>({0x00, 0x00, 0x00, 0x80}, 0),
            std::numeric_limits<int>::min());
  EXPECT_EQ(LoadOne<unsigned short>({0x34, 0x12}, 0), 0x1234);
  EXPECT_TRUE(LoadOne<bool>({0x02}, false));  // any byte but 0 is true
  EXPECT_FALSE(LoadOne<bool>({0x00}, true));
  EXPECT_EQ(LoadOne<double>({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 0.0), 1.0);
  EXPECT_EQ(LoadOne<char>({0x7A}, 'x'), 'z');
}

TEST(SOArchiveBounds, AValueThatDoesNotFitMovesNothingButANarrowerOneMay) {
  unsigned char buf[7] = {};
  SOArchive ar(buf, sizeof buf, SOArchive::kStoring);
  // A refused value must not be stored in part, and it does not block the archive: the one-byte
  // bool after it still goes to byte 0.
  ar << 1.5;  // 8 bytes into 7
  EXPECT_EQ(ar.cursor, buf);
  ar << true;
  EXPECT_EQ(ar.Used(), 1u);
  EXPECT_EQ(buf[0], 1);
  ar << 7 << 9;  // the first int fits (bytes 1..4), the second does not
  EXPECT_EQ(ar.Used(), 5u);
  // Two bytes are left after the refused int, exactly the width of a short, so the buffer ends up
  // full at 7.
  ar << static_cast<unsigned short>(3);
  EXPECT_EQ(ar.Used(), 7u);
  EXPECT_EQ(ar.Remaining(), 0u);
}

TEST(SOArchiveBounds, ShortLoadLeavesTheTargetAndCursor) {
  unsigned char buf[3] = {1, 2, 3};
  SOArchive ar(buf, sizeof buf, SOArchive::kLoading);
  int value = 42;
  ar >> value;
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ar.cursor, buf);
  unsigned short half = 0;
  // The refused int consumed nothing, so the short is read from the first two bytes, 01 02, giving
  // 0x0201.
  ar >> half;
  EXPECT_EQ(half, 0x0201);
}

TEST(SOArchiveBounds, WrongModeNullPointersAndStrayCursorsMoveNothing) {
  unsigned char buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Each case holds its own archive by value, so a cursor set by hand travels with the copy, while
  // all of them share buf.
  struct Case {
    const char* what;
    SOArchive ar;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"load in storing mode", SOArchive(buf, 8, SOArchive::kStoring)});
  cases.push_back({"null buffer", SOArchive(nullptr, 8, SOArchive::kLoading)});
  SOArchive no_cursor(buf, 8, SOArchive::kLoading);
  no_cursor.cursor = nullptr;
  cases.push_back({"null cursor", no_cursor});
  SOArchive past(buf, 8, SOArchive::kLoading);
  past.cursor = buf + 8;
  cases.push_back({"cursor at the end", past});
  // The four bytes below this archive's start still belong to buf, so a wrongly accepted load
  // would show as a changed value, not as a stray memory access.
  SOArchive before(buf + 4, 4, SOArchive::kLoading);
  before.cursor = buf;  // before the buffer: never a valid position
  cases.push_back({"cursor before the buffer", before});
  for (Case& c : cases) {
    unsigned char* start = c.ar.cursor;
    int value = 5;
    c.ar >> value;
    EXPECT_EQ(value, 5) << c.what;
    EXPECT_EQ(c.ar.cursor, start) << c.what;
  }
  // A store in loading mode or into an odd mode writes nothing either.
  for (int mode : {SOArchive::kLoading, 2, -1}) {
    SOArchive ar(buf, 8, mode);
    ar << 0;
    EXPECT_EQ(ar.cursor, buf) << "mode " << mode;
  }
  // The stores above wrote 0, so a 9 here shows that none of them reached the buffer.
  EXPECT_EQ(buf[0], 9);
}

TEST(SOArchiveHeader, ReadHeaderAlwaysReturnsOne) {
  // Ten bytes: a four-byte tag (0x07DD is 2013), a four-byte checksum and a two-byte version, each
  // lowest byte first.
  unsigned char buf[10] = {0xDD, 0x07, 0, 0, 0xF8, 0x9C, 0x0B, 0x19, 2, 0};
  SOArchive ar(buf, sizeof buf, SOArchive::kLoading);
  unsigned long tag = 0, crc = 0;
  unsigned short version = 0;
  EXPECT_EQ(ar.ReadHeader(tag, crc, version), 1);
  EXPECT_EQ(tag, 2013u);
  EXPECT_EQ(crc, 0x190B9CF8u);
  EXPECT_EQ(version, 2);
  unsigned long t2 = 77;
  // The return value is 1 even with nothing read, so a caller can notice a missing header only by
  // its unchanged variables.
  EXPECT_EQ(ar.ReadHeader(t2, crc, version), 1);  // nothing left
  EXPECT_EQ(t2, 77u);
}

TEST(SOArchiveHeader, LoadHeaderChecksTagChecksumAndVersion) {
  const internal::HeaderKind kind{2013, 0x190B9CF8u, 2, 2};
  struct Case {
    const char* what;
    Bytes bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"own header", {0xDD, 7, 0, 0, 0xF8, 0x9C, 0x0B, 0x19, 2, 0}, true},
      {"older version", {0xDD, 7, 0, 0, 0xF8, 0x9C, 0x0B, 0x19, 0, 0}, true},
      {"newer version", {0xDD, 7, 0, 0, 0xF8, 0x9C, 0x0B, 0x19, 3, 0}, false},
      {"other checksum", {0xDD, 7, 0, 0, 0x2A, 0x3E, 0xE2, 0x9B, 2, 0}, false},
      {"other tag", {0xDE, 7, 0, 0, 0xF8, 0x9C, 0x0B, 0x19, 2, 0}, false},
      {"cut short", {0xDD, 7, 0}, false},
      {"no version", {0xDD, 7, 0, 0, 0xF8, 0x9C, 0x0B, 0x19}, true},
  };
  for (const Case& c : cases) {
    Bytes copy = c.bytes;
    SOArchive ar(copy.data(), static_cast<uint32_t>(copy.size()),
                 SOArchive::kLoading);
    // 99 is above the accepted version 2, so the "no version" case passes only if the check does
    // not rest on the caller's starting value.
    uint16_t version = 99;
    internal::SpanReader in(ar);
    EXPECT_EQ(internal::LoadHeader(in, kind, version), c.accepted) << c.what;
  }
}

TEST(SOArchiveText, HostileLengthStopsAtTheArchiveEnd) {
  Bytes bytes;
  // The length field claims 2147483647 characters, but only three follow.
  testing::PutLe(bytes, 0x7FFFFFFF, 4);
  bytes.insert(bytes.end(), {'a', 'b', 'c'});
  SOArchive ar(bytes.data(), static_cast<uint32_t>(bytes.size()),
               SOArchive::kLoading);
  CString text("x");
  internal::SpanReader in(ar);
  internal::LoadText(in, text);
  // The reader keeps its own position; the archive's Remaining() reflects the load only after this
  // call.
  in.CommitTo(ar);
  // The loaded characters are appended to the text already there, hence the leading x.
  EXPECT_EQ(text, "xabc");
  EXPECT_EQ(ar.Remaining(), 0u);
}

// The record loaders read through SpanReader and store through SpanWriter:
// both must move exactly what the archive's own operators move.
TEST(SOArchiveSpans, ReaderAndWriterFollowTheArchiveRules) {
  // The five values need 8 + 4 + 2 + 1 + 4 = 19 bytes, so at every size up to 11 something is
  // refused. With 7 bytes the double is skipped, then the int, short and bool use all 7.
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (size_t size = 0; size <= bytes.size(); ++size) {
    Bytes a(bytes.begin(), bytes.begin() + static_cast<long>(size));
    Bytes b = a;
    SOArchive ar(a.data(), static_cast<uint32_t>(a.size()),
                 SOArchive::kLoading);
    SOArchive br(b.data(), static_cast<uint32_t>(b.size()),
                 SOArchive::kLoading);
    internal::SpanReader in(br);
    double d1 = -1, d2 = -1;
    int i1 = -1, i2 = -1;
    unsigned short s1 = 9, s2 = 9;
    bool f1 = false, f2 = false;
    long l1 = -1, l2 = -1;
    ar >> d1 >> i1 >> s1 >> f1 >> l1;
    in >> d2 >> i2 >> s2 >> f2 >> l2;
    in.CommitTo(br);
    EXPECT_EQ(d1, d2) << size;
    EXPECT_EQ(i1, i2) << size;
    EXPECT_EQ(s1, s2) << size;
    EXPECT_EQ(f1, f2) << size;
    EXPECT_EQ(l1, l2) << size;
    EXPECT_EQ(ar.Used(), br.Used()) << size;
  }
  unsigned char direct[32] = {}, spanned[32] = {};
  SOArchive out(direct, sizeof direct, SOArchive::kStoring);
  internal::SpanWriter w(spanned);
  out << 'c' << true << -5 << 0x123456789L << 4000000000UL
      << static_cast<unsigned short>(7) << 2.5;
  w << 'c' << true << -5 << 0x123456789L << 4000000000UL
    << static_cast<unsigned short>(7) << 2.5;
  // Both must have advanced 1 + 1 + 4 + 4 + 4 + 2 + 8 = 24 bytes.
  EXPECT_EQ(static_cast<size_t>(w.position() - spanned), out.Used());
  // Comparing all 32 bytes also covers the zeroed tail, where a write past the counted end by only
  // one of them would show.
  EXPECT_EQ(Hex(Bytes(direct, direct + 32)), Hex(Bytes(spanned, spanned + 32)));
}

TEST(ClassChecksum, TableAndKnownChecksums) {
  const auto crc = [](const char* s) {
    return NameCrc(reinterpret_cast<const unsigned char*>(s),
                   static_cast<unsigned>(std::strlen(s)));
  };
  EXPECT_EQ(internal::kCrcTable[0], 0u);
  EXPECT_EQ(internal::kCrcTable[1], 0x0104C981u);
  EXPECT_EQ(internal::kCrcTable[128], 0x8264C080u);
  EXPECT_EQ(internal::kCrcTable[255], 0xFCBB387Fu);
  // No bytes leave the starting register of all ones as the result, so no final inversion is
  // applied.
  EXPECT_EQ(crc(""), 0xFFFFFFFFu);
  EXPECT_EQ(crc("abc"), 0xD111C409u);
  // The header tests above carry this value as F8 9C 0B 19. It depends on the exact spelling of
  // the name, and a header with another checksum is refused.
  EXPECT_EQ(crc("NetStationList"), 0x190B9CF8u);
  EXPECT_EQ(crc("CNmeaRecord"), 0x9BE23E2Au);
  EXPECT_EQ(crc("CRtcmOnlineStatus"), 0x2E9CB6A9u);
  EXPECT_EQ(crc("CVRPStatus"), 0x60EF5B34u);
  // Bytes are taken unsigned.
  const unsigned char high[] = {0xFF};
  unsigned long reg = 0xFFFFFFFFu;
  // The register's top byte FF combined with the input FF selects table entry 0, which is 0, so
  // the result is 0xFFFFFF00. The mask drops the bits that a 64-bit unsigned long keeps above 32.
  EXPECT_EQ(UpdateCrc(reg, high, 1),
            (0xFFFFFFFFul << 8 & 0xFFFFFFFFul) ^ internal::kCrcTable[0]);
}

TEST(ClassChecksum, UpdateRunsInPlaceAndChains) {
  const unsigned char text[] = {'C', 'V', 'R', 'P', 'S',
                                't', 'a', 't', 'u', 's'};
  unsigned long reg = 0xFFFFFFFFu;
  EXPECT_EQ(UpdateCrc(reg, text, 0), 0xFFFFFFFFu);
  // The result is ignored on purpose: reg itself now holds the state after "CVRP", and the next
  // call continues with "Status" to reach the checksum of the whole name.
  UpdateCrc(reg, text, 4);
  EXPECT_EQ(UpdateCrc(reg, text + 4, 6), 0x60EF5B34u);
  EXPECT_EQ(reg, 0x60EF5B34u);
}

}  // namespace
}  // namespace gnssrec
