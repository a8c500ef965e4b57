#include "gnssrec/stations/NetStationList.h"

#include <gtest/gtest.h>

#include "support/Bytes.h"

namespace gnssrec {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Load;
using testing::PutLe;
using testing::Store;

NetStationList* TwoStations() {
  auto* list = new NetStationList(5, 9);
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
  NetStationList* source = TwoStations();
  auto* clone = static_cast<NetStationList*>(source->Clone());
  NetStationList assigned(1, 1);
  assigned.AddStation(1, "old", 0, 0, 0, 0, true);
  assigned = *source;
  for (NetStationList* copy : {clone, &assigned}) {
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
  clone->Delete();
  source->Delete();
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
  NetStationList* source = TwoStations();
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
  source->Delete();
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
  NetStationList* source = TwoStations();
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
  source->Delete();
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

TEST(NetStationList, StoreIntoASmallBufferDropsWhatDoesNotFit) {
  NetStationList* source = TwoStations();
  const Bytes bytes = Store(*source, 30);
  EXPECT_LE(bytes.size(), 30u);
  EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 10)),
            "DD 07 00 00 F8 9C 0B 19 02 00");
  source->Delete();
}

}  // namespace
}  // namespace gnssrec
