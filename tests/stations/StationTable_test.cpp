// SPDX-License-Identifier: BSD-2-Clause
// The station list's bulk paths against the archive's value-by-value rule:
// every byte stored and every value, name byte, cursor and completeness
// loaded must be what reading and writing one value at a time gives.
#include "gnssrec/stations/internal/StationTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gnssrec/core/internal/RecordIO.h"
#include "support/Bytes.h"

namespace gnssrec::internal {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::PutLe;

struct Plain {
  int32_t id = -1;
  std::string name;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t antId = -1;
  bool used = true;
  bool operator==(const Plain& o) const {
    return id == o.id && name == o.name && x == o.x && y == o.y && z == o.z &&
           antId == o.antId && used == o.used;
  }
};

std::ostream& operator<<(std::ostream& os, const Plain& p) {
  return os << "{" << p.id << " '" << p.name << "' " << p.x << " " << p.y << " "
            << p.z << " " << p.antId << " " << p.used << "}";
}

// Names of 0 to 40 characters and long ones, then names whose lengths
// repeat (runs of one length, two lengths taking turns), every field
// different.
std::vector<Plain> Stations() {
  constexpr int kLengths[] = {100, 300, 300, 9, 9, 4, 9, 4, 4, 0, 0};
  std::vector<Plain> out;
  for (int n = 0; n <= 51; ++n) {
    Plain p;
    p.id = 1000 * n - 7;
    const int length = n <= 40 ? n : kLengths[n - 41];
    for (int i = 0; i < length; ++i)
      p.name.push_back(static_cast<char>('!' + (n + i) % 90));
    p.x = 0.5 * n;
    p.y = -1.25 * n;
    p.z = 1e6 + n;
    p.antId = n % 7 - 3;
    p.used = n % 3 != 0;
    out.push_back(p);
  }
  return out;
}

void Fill(const std::vector<Plain>& from, StationEntries& stations,
          StationBytes& bytes) {
  for (const Plain& p : from) {
    AppendStation(stations, bytes,
                  StationValues{p.id, p.name, p.x, p.y, p.z, p.antId, p.used});
  }
}

std::vector<Plain> Read(const StationEntries& stations,
                        const StationBytes& bytes) {
  std::vector<Plain> out;
  for (const StationEntry& e : stations) {
    const StationValues v = ValuesOf(bytes, e);
    out.push_back(
        {v.id, std::string(v.name), v.posX, v.posY, v.posZ, v.antId, v.used});
  }
  return out;
}

// The entries of `version` as the archive's own operators write them.
Bytes ValueByValueStore(const std::vector<Plain>& stations, uint16_t version) {
  Bytes bytes(1 << 16);
  SOArchive ar(bytes.data(), static_cast<uint32_t>(bytes.size()),
               SOArchive::kStoring);
  for (const Plain& p : stations) {
    ar << static_cast<long>(p.id);
    StoreText(ar, p.name);
    ar << p.x << p.y << p.z << static_cast<long>(p.antId);
    if (version >= 2) ar << p.used;
  }
  bytes.resize(ar.Used());
  return bytes;
}

// Loading as the archive's rule has it, one value at a time: each entry
// starts from the defaults, and loading stops at an entry that reads nothing.
template <typename Reader>
std::vector<Plain> ValueByValueLoad(Reader& in, uint16_t version, long count) {
  std::vector<Plain> out;
  for (long i = 0; i < count && in.Remaining() > 0; ++i) {
    const unsigned char* const start = in.position();
    Plain p;
    int id = p.id, antId = p.antId;
    CString name;
    in >> id;
    LoadText(in, name);
    in >> p.x >> p.y >> p.z >> antId;
    if (version >= 2) in >> p.used;
    if (in.position() == start) break;
    p.id = id;
    p.antId = antId;
    p.name = name.str();
    out.push_back(p);
  }
  return out;
}

TEST(StationTable, BulkStoreWritesTheValueByValueBytes) {
  const std::vector<Plain> stations = Stations();
  StationEntries entries;
  StationBytes bytes;
  Fill(stations, entries, bytes);
  ASSERT_EQ(Read(entries, bytes), stations);
  const Bytes expected = ValueByValueStore(stations, 2);

  // Straight into a buffer known to be large enough.
  Bytes span(expected.size() + 3, 0xEE);
  SpanWriter writer(span.data());
  StoreStations(writer, entries, bytes);
  EXPECT_EQ(static_cast<size_t>(writer.position() - span.data()),
            expected.size());
  EXPECT_EQ(Hex(span), Hex(expected) + " EE EE EE");

  // Checked value by value, into an archive that holds all, then one that
  // ends before the last entry's antId: the values that do not fit are
  // dropped.
  for (size_t room : {expected.size(), expected.size() - 5}) {
    Bytes checked(room, 0xEE);
    SOArchive ar(checked.data(), static_cast<uint32_t>(room),
                 SOArchive::kStoring);
    StoreStations(ar, entries, bytes);
    checked.resize(ar.Used());
    EXPECT_EQ(Hex(checked),
              Hex(Bytes(expected.begin(),
                        expected.begin() + static_cast<long>(ar.Used()))))
        << "room " << room;
    // The last 5 bytes are antId and used: both dropped whole.
    EXPECT_EQ(ar.Used(), room) << "room " << room;
  }
}

// Every cut of the stored entries, with counts at, below and above the
// entries there, one entry whose name length reads as negative and one whose
// used byte is neither 0 nor 1: the bulk load appends what the value-by-value
// rule reads and leaves the cursor and the completeness where it does,
// behind entries already held, and the block then holds what storing the
// loaded values one by one writes.
TEST(StationTable, BulkLoadReadsWhatValueByValueReads) {
  const std::vector<Plain> stations = Stations();
  for (uint16_t version : {1, 2}) {
    const size_t fixed = version >= 2 ? 37 : 36;
    Bytes full = ValueByValueStore(stations, version);
    Bytes odd = full;  // the name length of entry 3 is 0xFFFFFFFF
    const size_t at = 3 * fixed + 0 + 1 + 2 + 4;
    ASSERT_EQ(odd[at], 3u);
    for (int b = 0; b < 4; ++b) odd[at + static_cast<size_t>(b)] = 0xFF;
    Bytes loose = full;  // the used byte of entry 5 is 0x80
    if (version >= 2) {
      size_t used_at = 8 + stations[5].name.size() + 28;
      for (size_t i = 0; i < 5; ++i) used_at += fixed + stations[i].name.size();
      ASSERT_EQ(loose[used_at], 1u);
      loose[used_at] = 0x80;
    }
    for (const Bytes* bytes : {&full, &odd, &loose}) {
      for (long count :
           {0L, 5L, static_cast<long>(stations.size()), 0x7FFFFFFFL}) {
        for (size_t cut = 0; cut <= bytes->size(); ++cut) {
          SCOPED_TRACE("version " + std::to_string(version) + " count " +
                       std::to_string(count) + " cut " + std::to_string(cut) +
                       (bytes == &odd     ? " negative length"
                        : bytes == &loose ? " used byte 0x80"
                                          : ""));
          const auto copy = std::make_unique<unsigned char[]>(cut + 1);
          std::memcpy(copy.get(), bytes->data(), cut);
          SOArchive ar(copy.get(), static_cast<uint32_t>(cut),
                       SOArchive::kLoading);
          CheckedSpanReader want_in(ar);
          const std::vector<Plain> want =
              ValueByValueLoad(want_in, version, count);

          StationEntries entries;
          StationBytes block;
          Fill({Plain{7, "held", 1, 2, 3, 4, false}}, entries, block);
          CheckedSpanReader in(ar);
          LoadStations(in, version, count, entries, block);
          const std::vector<Plain> got = Read(entries, block);
          ASSERT_EQ(got.size(), want.size() + 1);
          EXPECT_EQ(got[0].name, "held");
          for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got[i + 1], want[i]) << "entry " << i;
          EXPECT_EQ(in.position(), want_in.position());
          EXPECT_EQ(in.complete(), want_in.complete());
          const auto* data =
              reinterpret_cast<const unsigned char*>(block.data());
          EXPECT_EQ(Hex(Bytes(data, data + block.size())),
                    Hex(ValueByValueStore(got, 2)));
        }
      }
    }
  }
}

}  // namespace
}  // namespace gnssrec::internal
