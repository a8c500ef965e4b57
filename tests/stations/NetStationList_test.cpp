// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/stations/NetStationList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gnssrec/core/RecordPtr.h"
#include "support/Bytes.h"

namespace gnssrec {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Load;
using testing::PutLe;
using testing::Store;

RecordPtr<NetStationList> TwoStations() {
  RecordPtr<NetStationList> list(new NetStationList(5, 9));
  list->AddStation(101, "Wtz", 4075580.1, 931853.9, 4801568.2, 17, true);
  list->AddStation(-7, "", -1.5, 0.0, 2.25, -1, false);
  return list;
}

TEST(NetStationList, EmptyListSentinels) {
  NetStationList list;
  EXPECT_EQ(list.GetCount(), 0);
  for (long index : {0L, -1L, 1L}) {
    EXPECT_EQ(list.GetId(index), -1) << index;
    EXPECT_EQ(list.GetName(index), "") << index;
    EXPECT_EQ(list.GetPosX(index), 0.0) << index;
    EXPECT_EQ(list.GetPosY(index), 0.0) << index;
    EXPECT_EQ(list.GetPosZ(index), 0.0) << index;
    EXPECT_EQ(list.GetAntId(index), -1) << index;
    EXPECT_FALSE(list.bUsed(index)) << index;
    EXPECT_FALSE(list.SetActive(index, true)) << index;
  }
  EXPECT_EQ(list.BinarySize(), 22);
  EXPECT_EQ(
      Hex(Store(list)),
      "DD 07 00 00 F8 9C 0B 19 02 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(NetStationList, GettersByIndexAndNegativeIndexOutside) {
  NetStationList list;
  EXPECT_TRUE(list.AddStation(3, "A", 1, 2, 3, 4, true));
  EXPECT_TRUE(list.AddStation(3, "B", 5, 6, 7, 8, false));  // same id twice
  EXPECT_TRUE(list.AddStation(9, "C", 0, 0, 0, 0, true));
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetId(1), 3);
  EXPECT_EQ(list.GetName(1), "B");
  EXPECT_EQ(list.GetPosZ(1), 7.0);
  EXPECT_EQ(list.GetAntId(1), 8);
  EXPECT_FALSE(list.bUsed(1));
  EXPECT_EQ(list.GetId(-1), -1);
  EXPECT_EQ(list.GetId(3), -1);
  EXPECT_TRUE(list.SetActive(1, true));
  EXPECT_TRUE(list.bUsed(1));
}

TEST(NetStationList, IssueOfUseRunsThrough255Values) {
  NetStationList list(0, 254);
  EXPECT_EQ(list.IssueOfUseIncr(), 0);
  EXPECT_EQ(list.IssueOfUseIncr(), 1);
  EXPECT_EQ(list.GetIssueOfUse(), 1);
  NetStationList high(0, 2147483647);  // no overflow on a loaded extreme value
  EXPECT_EQ(high.IssueOfUseIncr(), static_cast<int>(2147483648LL % 255));
}

TEST(NetStationList, CloneAndAssignmentCopyEverything) {
  const RecordPtr<NetStationList> source = TwoStations();
  const RecordPtr<NetStationList> clone(
      static_cast<NetStationList*>(source->Clone()));
  NetStationList assigned(1, 1);
  assigned.AddStation(1, "old", 0, 0, 0, 0, true);
  assigned = *source;
  for (NetStationList* copy : {clone.get(), &assigned}) {
    ASSERT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->GetIssueOfNet(), 5);
    EXPECT_EQ(copy->GetIssueOfUse(), 9);
    for (long i = 0; i < 2; ++i) {
      EXPECT_EQ(copy->GetId(i), source->GetId(i));
      EXPECT_EQ(copy->GetName(i), source->GetName(i));
      EXPECT_EQ(copy->GetPosX(i), source->GetPosX(i));
      EXPECT_EQ(copy->GetPosY(i), source->GetPosY(i));
      EXPECT_EQ(copy->GetPosZ(i), source->GetPosZ(i));
      EXPECT_EQ(copy->GetAntId(i), source->GetAntId(i));
      EXPECT_EQ(copy->bUsed(i), source->bUsed(i));
    }
  }
  clone->SetActive(0, false);
  EXPECT_TRUE(source->bUsed(0));
  NetStationList& same = assigned;
  assigned = same;  // self-assignment keeps the list
  EXPECT_EQ(assigned.GetCount(), 2);
}

TEST(NetStationList, ExactBytesOfOneStation) {
  NetStationList list(1, 2);
  list.AddStation(7, "Graz1", 1.0, -2.0, 0.5, 3, true);
  EXPECT_EQ(list.BinarySize(), 64);
  const Bytes bytes = Store(list);
  EXPECT_EQ(
      Hex(bytes),
      "DD 07 00 00 F8 9C 0B 19 02 00 "  // header
      "01 00 00 00 "                    // one entry
      "07 00 00 00 05 00 00 00 47 72 61 7A 31 "
      "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 E0 3F "
      "03 00 00 00 01 "
      "01 00 00 00 02 00 00 00");
}

TEST(NetStationList, RoundTripAndAppendingLoad) {
  const RecordPtr<NetStationList> source = TwoStations();
  const Bytes bytes = Store(*source);
  EXPECT_EQ(static_cast<long>(bytes.size()), source->BinarySize());

  NetStationList target;
  target.AddStation(55, "first", 0, 0, 0, 0, true);
  uint32_t used = 0;
  EXPECT_EQ(Load(target, bytes, &used), 1);
  EXPECT_EQ(used, bytes.size());
  ASSERT_EQ(target.GetCount(), 3);
  EXPECT_EQ(target.GetId(0), 55);  // the old entry stays first
  EXPECT_EQ(target.GetId(1), 101);
  EXPECT_EQ(target.GetName(1), "Wtz");
  EXPECT_EQ(target.GetPosX(1), 4075580.1);
  EXPECT_EQ(target.GetId(2), -7);
  EXPECT_FALSE(target.bUsed(2));
  EXPECT_EQ(target.GetIssueOfNet(), 5);
  EXPECT_EQ(target.GetIssueOfUse(), 9);
  EXPECT_EQ(Store(target).size(), static_cast<size_t>(target.BinarySize()));
}

Bytes Header(unsigned short version, uint32_t tag = 2013,
             uint32_t crc = 0x190B9CF8u) {
  return testing::RecordHeader(tag, crc, version);
}

TEST(NetStationList, OlderVersions) {
  // Version 1: no used flag, no use counter.
  Bytes v1 = Header(1);
  PutLe(v1, 1, 4);
  PutLe(v1, 42, 4);
  PutLe(v1, 2, 4);
  v1.insert(v1.end(), {'N', 'o'});
  for (int i = 0; i < 24; ++i) v1.push_back(0);
  PutLe(v1, 6, 4);
  PutLe(v1, 77, 4);  // issueOfNet
  NetStationList list(0, 33);
  EXPECT_EQ(Load(list, v1), 1);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetName(0), "No");
  EXPECT_EQ(list.GetAntId(0), 6);
  EXPECT_TRUE(list.bUsed(0));
  EXPECT_EQ(list.GetIssueOfNet(), 77);
  EXPECT_EQ(list.GetIssueOfUse(), 33);

  // Version 0: no body; nothing changes.
  Bytes v0 = Header(0);
  PutLe(v0, 5, 4);
  EXPECT_EQ(Load(list, v0), 1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetIssueOfNet(), 77);
}

TEST(NetStationList, RefusedHeadersChangeNothing) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"checksum of CNmeaRecord", Header(2, 2013, 0x9BE23E2Au)},
      {"version 3", Header(3)},
      {"tag 2014", Header(2, 2014)},
      {"empty", {}},
      {"three bytes", {0xDD, 0x07, 0x00}},
  };
  for (const Case& c : cases) {
    NetStationList list(4, 5);
    list.AddStation(1, "keep", 0, 0, 0, 0, true);
    Bytes bytes = c.bytes;
    PutLe(bytes, 0, 12);
    EXPECT_EQ(Load(list, bytes), 0) << c.what;
    EXPECT_EQ(list.GetCount(), 1) << c.what;
    EXPECT_EQ(list.GetIssueOfNet(), 4) << c.what;
  }
}

TEST(NetStationList, TruncatedArchivesStillLoad) {
  const RecordPtr<NetStationList> source = TwoStations();
  const Bytes full = Store(*source);
  for (size_t cut = 10; cut < full.size(); ++cut) {
    NetStationList list(-1, -2);
    const Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
    EXPECT_EQ(Load(list, part), 1) << "cut at " << cut;
    EXPECT_LE(list.GetCount(), 2) << "cut at " << cut;
  }
  // Cut inside the second entry's coordinates: the first is complete, the
  // second keeps the defaults for what is missing, the counters stay.
  NetStationList list(-1, -2);
  const size_t cut = 14 + (37 + 3) + 4 + 4 + 8;  // id, name length, posX of #2
  EXPECT_EQ(
      Load(list, Bytes(full.begin(), full.begin() + static_cast<long>(cut))),
      1);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetName(0), "Wtz");
  EXPECT_EQ(list.GetPosX(1), -1.5);
  EXPECT_EQ(list.GetPosZ(1), 0.0);
  EXPECT_EQ(list.GetAntId(1), -1);
  EXPECT_TRUE(list.bUsed(1));
  EXPECT_EQ(list.GetIssueOfNet(), -1);
}

TEST(NetStationList, HostileCountsEndInBoundedTimeAndMemory) {
  struct Case {
    const char* what;
    long count;
    long name_length;
    size_t tail;  // bytes after the first entry's name length
  };
  const Case cases[] = {
      {"huge count, nothing after it", 0x7FFFFFFF, -1, 0},
      {"huge count, huge name length, ten bytes", 0x7FFFFFFF, 0x7FFFFFFF, 10},
      {"negative count", -5, -1, 0},
      {"negative name length", 1, -100, 37},
  };
  for (const Case& c : cases) {
    Bytes bytes = Header(2);
    PutLe(bytes, static_cast<uint64_t>(c.count), 4);
    if (c.name_length != -1 || c.tail > 0) {
      PutLe(bytes, 9, 4);  // id
      PutLe(bytes, static_cast<uint64_t>(c.name_length), 4);
      for (size_t i = 0; i < c.tail; ++i) bytes.push_back('x');
    }
    NetStationList list;
    EXPECT_EQ(Load(list, bytes), 1) << c.what;
    EXPECT_LE(list.GetCount(), static_cast<long>(bytes.size())) << c.what;
    EXPECT_LE(list.GetName(0).GetLength(), static_cast<int>(c.tail)) << c.what;
  }
}

TEST(NetStationList, HugeCountWithTooFewBytesForAnyValueEnds) {
  // Version 1 entries end with a 4-byte value: with three bytes left no
  // value of an entry can be read, and the load must stop there.
  for (unsigned short version : {1, 2}) {
    Bytes bytes = Header(version);
    PutLe(bytes, 0x7FFFFFFF, 4);
    bytes.insert(bytes.end(), {1, 2, 3});
    NetStationList list(6, 7);
    EXPECT_EQ(Load(list, bytes), 1) << version;
    EXPECT_LE(list.GetCount(), 3) << version;
    EXPECT_EQ(list.GetIssueOfUse(), 7) << version;
  }
}

// One entry as the archive holds it, written out by hand.
struct Station {
  long id;
  std::string name;
  double x, y, z;
  long antId;
  bool used;
};

// A list of names of every length from 0 to 40: the short copies of every
// width, and names together longer than the room made for them up front.
std::vector<Station> EveryNameLength() {
  std::vector<Station> stations;
  for (int n = 0; n <= 40; ++n) {
    std::string name;
    for (int i = 0; i < n; ++i)
      name.push_back(static_cast<char>('A' + (n + i) % 26));
    stations.push_back(
        {1000 + n, name, 0.5 * n, -1.25 * n, 1e6 + n, n % 7 - 3, n % 3 != 0});
  }
  return stations;
}

Bytes Encode(const std::vector<Station>& stations, unsigned short version,
             uint64_t count) {
  Bytes bytes = Header(version);
  PutLe(bytes, count, 4);
  for (const Station& s : stations) {
    PutLe(bytes, static_cast<uint64_t>(s.id), 4);
    PutLe(bytes, s.name.size(), 4);
    bytes.insert(bytes.end(), s.name.begin(), s.name.end());
    for (double v : {s.x, s.y, s.z}) {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      PutLe(bytes, bits, 8);
    }
    PutLe(bytes, static_cast<uint64_t>(s.antId), 4);
    if (version >= 2) bytes.push_back(s.used ? 1 : 0);
  }
  PutLe(bytes, 12, 4);  // issueOfNet
  if (version >= 2) PutLe(bytes, 34, 4);
  return bytes;
}

void ExpectEntry(NetStationList& list, long index, const Station& s,
                 bool with_used) {
  EXPECT_EQ(list.GetId(index), s.id) << "entry " << index;
  EXPECT_EQ(list.GetName(index).str(), s.name) << "entry " << index;
  EXPECT_EQ(list.GetPosX(index), s.x) << "entry " << index;
  EXPECT_EQ(list.GetPosY(index), s.y) << "entry " << index;
  EXPECT_EQ(list.GetPosZ(index), s.z) << "entry " << index;
  EXPECT_EQ(list.GetAntId(index), s.antId) << "entry " << index;
  EXPECT_EQ(list.bUsed(index), with_used ? s.used : true) << "entry " << index;
}

TEST(NetStationList, NamesOfEveryLengthStoreAndLoadExactly) {
  const std::vector<Station> stations = EveryNameLength();
  NetStationList source(12, 34);
  for (const Station& s : stations) {
    source.AddStation(s.id, s.name.c_str(), s.x, s.y, s.z, s.antId, s.used);
  }
  const Bytes v2 = Encode(stations, 2, stations.size());
  EXPECT_EQ(Hex(Store(source)), Hex(v2));

  for (unsigned short version : {1, 2}) {
    const Bytes bytes = Encode(stations, version, stations.size());
    NetStationList list(-1, -2);
    list.AddStation(7, "held", 1, 2, 3, 4, false);  // loading appends
    uint32_t used = 0;
    EXPECT_EQ(Load(list, bytes, &used), 1) << "version " << version;
    EXPECT_EQ(used, bytes.size()) << "version " << version;
    ASSERT_EQ(list.GetCount(), static_cast<long>(stations.size()) + 1)
        << "version " << version;
    EXPECT_EQ(list.GetName(0), "held");
    for (size_t i = 0; i < stations.size(); ++i) {
      ExpectEntry(list, static_cast<long>(i) + 1, stations[i], version >= 2);
    }
    EXPECT_EQ(list.GetIssueOfNet(), 12) << "version " << version;
    EXPECT_EQ(list.GetIssueOfUse(), version >= 2 ? 34 : -2);
    // The names block holds exactly the entries' names: the size and the
    // bytes stored again match.
    const Bytes again = Store(list);
    EXPECT_EQ(static_cast<long>(again.size()), list.BinarySize());
    NetStationList reloaded;
    EXPECT_EQ(Load(reloaded, again), 1);
    EXPECT_EQ(Hex(Store(reloaded)), Hex(again)) << "version " << version;
  }
}

TEST(NetStationList, CutShortListsKeepWholeEntriesAndPrefixes) {
  const std::vector<Station> stations = EveryNameLength();
  for (unsigned short version : {2, 1}) {
    const size_t fixed = version >= 2 ? 37 : 36;  // an entry besides its name
    const Bytes full = Encode(stations, version, stations.size());
    for (size_t cut = 14; cut < full.size(); ++cut) {
      const Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
      NetStationList list(-1, -2);
      ASSERT_EQ(Load(list, part), 1)
          << "version " << version << " cut at " << cut;
      // Entries wholly inside the cut load as stored; the first one cut
      // through holds a prefix of its name.
      size_t at = 14;
      long whole = 0;
      while (whole < static_cast<long>(stations.size()) &&
             at + fixed + stations[static_cast<size_t>(whole)].name.size() <=
                 cut) {
        at += fixed + stations[static_cast<size_t>(whole)].name.size();
        ++whole;
      }
      // Each entry after those holds at least one of the bytes left (past the
      // last entry they belong to the counters). An entry cut through is kept
      // when one of its values is there: in version 1 the narrowest is 4
      // bytes, in version 2 the used byte.
      const size_t narrowest = version >= 2 ? 1 : 4;
      const bool cut_through =
          whole < static_cast<long>(stations.size()) && cut - at >= narrowest;
      ASSERT_GE(list.GetCount(), whole + (cut_through ? 1 : 0))
          << "version " << version << " cut at " << cut;
      ASSERT_LE(list.GetCount(), whole + static_cast<long>(cut - at))
          << "version " << version << " cut at " << cut;
      for (long i = 0; i < whole; ++i) {
        ExpectEntry(list, i, stations[static_cast<size_t>(i)], version >= 2);
      }
      if (cut_through) {
        const std::string& name = stations[static_cast<size_t>(whole)].name;
        const std::string got = list.GetName(whole).str();
        EXPECT_EQ(got, name.substr(0, got.size()))
            << "version " << version << " cut at " << cut;
      }
      EXPECT_EQ(static_cast<long>(Store(list).size()), list.BinarySize())
          << "version " << version << " cut at " << cut;
    }
  }
}

// Names around every multiple of 16 up to 300 bytes, then enough long names
// that the room made for names up front runs out several times while a run
// of entries is read: every entry and every name byte must come out as
// stored, also behind a list that already holds entries.
TEST(NetStationList, LongNamesAndARegrownNameBlockLoadExactly) {
  std::vector<Station> stations;
  std::vector<size_t> lengths;
  for (size_t n = 16; n <= 256; n += 16)
    lengths.insert(lengths.end(), {n - 1, n, n + 1});
  lengths.push_back(300);
  for (int i = 0; i < 600; ++i) lengths.push_back(100 + i % 7);
  for (size_t k = 0; k < lengths.size(); ++k) {
    std::string name;
    for (size_t i = 0; i < lengths[k]; ++i)
      name.push_back(static_cast<char>(' ' + (k * 7 + i) % 95));
    const double d = static_cast<double>(k);
    stations.push_back({static_cast<long>(k) - 50, name, d * 0.25, -d, 1e7 - d,
                        static_cast<long>(k % 11), k % 4 != 1});
  }
  for (unsigned short version : {1, 2}) {
    const Bytes bytes = Encode(stations, version, stations.size());
    NetStationList list(-1, -2);
    list.AddStation(7, "held", 1, 2, 3, 4, false);
    uint32_t used = 0;
    EXPECT_EQ(Load(list, bytes, &used), 1) << "version " << version;
    EXPECT_EQ(used, bytes.size()) << "version " << version;
    ASSERT_EQ(list.GetCount(), static_cast<long>(stations.size()) + 1)
        << "version " << version;
    EXPECT_EQ(list.GetName(0), "held");
    EXPECT_FALSE(list.bUsed(0));
    for (size_t i = 0; i < stations.size(); ++i) {
      ExpectEntry(list, static_cast<long>(i) + 1, stations[i], version >= 2);
    }
    // Stored again, the list is the held entry followed by the loaded ones.
    NetStationList expected(12, version >= 2 ? 34 : -2);
    expected.AddStation(7, "held", 1, 2, 3, 4, false);
    for (const Station& s : stations) {
      expected.AddStation(
          s.id, CString(s.name.data(), static_cast<int>(s.name.size())), s.x,
          s.y, s.z, s.antId, version >= 2 ? s.used : true);
    }
    EXPECT_EQ(list.BinarySize(), expected.BinarySize())
        << "version " << version;
    EXPECT_EQ(Hex(Store(list)), Hex(Store(expected))) << "version " << version;
  }
}

// An entry that cannot be taken whole in the middle of a list (a negative
// name length, which reads as no name) is read value by value, and the
// entries after it still load as stored.
TEST(NetStationList, AnEntryReadValueByValueInsideARun) {
  std::vector<Station> stations = EveryNameLength();
  const size_t odd = 20;
  stations[odd].name.clear();
  for (unsigned short version : {1, 2}) {
    const size_t fixed = version >= 2 ? 37 : 36;
    Bytes bytes = Encode(stations, version, stations.size());
    size_t at = 14;
    for (size_t i = 0; i < odd; ++i) at += fixed + stations[i].name.size();
    for (uint32_t length : {0x80000000u, 0xFFFFFFFFu, 0xFFFFFF00u}) {
      for (int b = 0; b < 4; ++b) {
        bytes[at + 4 + static_cast<size_t>(b)] =
            static_cast<unsigned char>(length >> (8 * b));
      }
      NetStationList list(-1, -2);
      uint32_t used = 0;
      EXPECT_EQ(Load(list, bytes, &used), 1) << "length " << length;
      EXPECT_EQ(used, bytes.size()) << "length " << length;
      ASSERT_EQ(list.GetCount(), static_cast<long>(stations.size()))
          << "version " << version << " length " << length;
      for (size_t i = 0; i < stations.size(); ++i) {
        ExpectEntry(list, static_cast<long>(i), stations[i], version >= 2);
      }
      EXPECT_EQ(list.GetIssueOfNet(), 12);
      EXPECT_EQ(static_cast<long>(Store(list).size()), list.BinarySize());
    }
  }
}

TEST(NetStationList, CountsAboveTheEntriesThereLoadWhatIsThere) {
  // The stored entries, then counts that claim more: the counters' bytes
  // are then read as the start of one more entry (id 12, name length 34
  // with nothing behind it).
  const std::vector<Station> stations = EveryNameLength();
  for (uint64_t count : {stations.size() + 1, uint64_t{0x7FFFFFFF}}) {
    const Bytes bytes = Encode(stations, 2, count);
    NetStationList list(-1, -2);
    uint32_t used = 0;
    EXPECT_EQ(Load(list, bytes, &used), 1) << "count " << count;
    EXPECT_EQ(used, bytes.size()) << "count " << count;
    ASSERT_EQ(list.GetCount(), static_cast<long>(stations.size()) + 1)
        << "count " << count;
    for (size_t i = 0; i < stations.size(); ++i) {
      ExpectEntry(list, static_cast<long>(i), stations[i], true);
    }
    const long last = static_cast<long>(stations.size());
    EXPECT_EQ(list.GetId(last), 12);
    EXPECT_EQ(list.GetName(last), "");
    EXPECT_EQ(list.GetAntId(last), -1);
    EXPECT_EQ(list.GetIssueOfNet(), -1);
    EXPECT_EQ(static_cast<long>(Store(list).size()), list.BinarySize());
  }
}

TEST(NetStationList, StoreIntoASmallBufferDropsWhatDoesNotFit) {
  const RecordPtr<NetStationList> source = TwoStations();
  const Bytes bytes = Store(*source, 30);
  EXPECT_LE(bytes.size(), 30u);
  EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 10)),
            "DD 07 00 00 F8 9C 0B 19 02 00");
}

}  // namespace
}  // namespace gnssrec
