// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/status/CVRPStatus.h"

#include <gtest/gtest.h>

#include <memory>

#include "gnssrec/core/RecordPtr.h"
#include "support/Bytes.h"
#include "support/CountingApp.h"

namespace gnssrec {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Load;
using testing::PutLe;
using testing::Store;

using VrpPtr = RecordPtr<CVRPStatus>;

// Two baselines and three stations, one of them repeated, give the clone and truncation tests
// known counts. The first baseline takes only two of the three satellites, because the third
// argument sets how many are copied.
VrpPtr Filled() {
  VrpPtr v(new CVRPStatus);
  v->SetGpsTime(Gps_Time(2047, 12.5));
  unsigned char sats[] = {5, 12, 30};
  v->AddBaseline(3, 7, 2, 1, sats);
  v->AddBaseline(7, 9, 3, 0, sats);
  v->AddStation(3, 9, 8);
  v->AddStation(7, 10, 6);
  v->AddStation(3, 9, 8);  // duplicates stay
  v->SetSetName("Net-A");
  return v;
}

// An empty record takes 39 bytes: 10 of header, 8 for the seconds, 2 for the week, 4 for each of
// the two list counts, 4 for the name length and 7 for "Unknown".
TEST(CVRPStatus, NewRecordAndIndexedGetters) {
  VrpPtr v(new CVRPStatus);
  EXPECT_EQ(v->GetSetName(), "Unknown");
  EXPECT_EQ(v->GetGpsTime().week(), 0);
  EXPECT_EQ(v->GetGpsTime().seconds(), 0.0);
  EXPECT_EQ(v->GetNumBaselines(), 0);
  EXPECT_EQ(v->GetNumStations(), 0);
  EXPECT_EQ(v->BinarySize(), 39);
  EXPECT_EQ(Store(*v).size(), 39u);
  // The odd starting values show that a getter returning -1 leaves its output arguments untouched.
  int a = 11, b = 22;
  EXPECT_EQ(v->GetBaseline(0, a, b), -1);
  EXPECT_EQ(v->GetStation(0, a), -1);
  EXPECT_EQ(v->GetStationSats(0, a, b), -1);
  EXPECT_EQ((std::vector<int>{a, b}), (std::vector<int>{11, 22}));

  unsigned char sats[] = {5, 12};
  const long before = v->BinarySize();
  EXPECT_EQ(v->AddBaseline(3, 7, 2, 1, sats), 1);
  // A baseline adds four 4-byte numbers and one byte per satellite, here 16 + 2. The second count,
  // 1, adds no bytes.
  EXPECT_EQ(v->BinarySize(), before + 18);
  EXPECT_EQ(v->GetBaseline(0, a, b), 1);
  EXPECT_EQ((std::vector<int>{a, b}), (std::vector<int>{3, 7}));
  EXPECT_EQ(v->GetBaseline(1, a, b), -1);  // index equal to the count
  int n = 0, m = 0;
  unsigned char out[24] = {};
  EXPECT_EQ(v->GetBaselineSats(0, n, m, out), 1);
  EXPECT_EQ((std::vector<int>{n, m, out[0], out[1], out[2]}),
            (std::vector<int>{2, 1, 5, 12, 0}));
  EXPECT_EQ(v->AddStation(3, 9, 8), 1);
  // A station adds three 4-byte numbers, so the total growth is 18 + 12 = 30.
  EXPECT_EQ(v->BinarySize(), before + 30);
  EXPECT_EQ(v->GetStationSats(0, a, b), 1);
  EXPECT_EQ((std::vector<int>{a, b}), (std::vector<int>{9, 8}));
  EXPECT_EQ(v->GetStation(0, a), 1);
  EXPECT_EQ(a, 3);
  // Read as a signed number this index would be -1 and pass a plain "less than count" test; it has
  // to be refused like any other index past the end.
  EXPECT_EQ(v->GetBaseline(0xFFFFFFFFu, a, b), -1);
}

// An entry has room for 24 satellites. The first count is brought into 0 to 24, so 30 becomes 24
// and -5 becomes 0, while the second count is kept as given, even at 30.
TEST(CVRPStatus, SatelliteCountsAreKeptWithinTheEntry) {
  unsigned char many[30];
  for (int i = 0; i < 30; ++i) many[i] = static_cast<unsigned char>(i + 1);
  VrpPtr v(new CVRPStatus);
  v->AddBaseline(1, 2, 30, 30, many);
  v->AddBaseline(1, 2, -5, 4, many);
  int n = 0, m = 0;
  unsigned char out[24];
  v->GetBaselineSats(0, n, m, out);
  EXPECT_EQ(n, 24);
  EXPECT_EQ(m, 30);
  // The input runs from 1, so the last satellite kept, at index 23, is 24.
  EXPECT_EQ(out[23], 24);
  v->GetBaselineSats(1, n, m, out);
  EXPECT_EQ(n, 0);
  // The size follows the limited counts: 16 + 24 for the first baseline and 16 + 0 for the second.
  EXPECT_EQ(v->BinarySize(), 39 + 16 + 24 + 16);
  EXPECT_EQ(static_cast<long>(Store(*v).size()), v->BinarySize());
}

// The week is the seconds divided by 604800 with the fraction cut off, and the remainder becomes
// the seconds: 1209600.5 gives week 2 and 0.5.
TEST(CVRPStatus, GpsTimeFromSecondsTruncatesTheWeek) {
  VrpPtr v(new CVRPStatus);
  v->SetGpsTime(1209600.5);
  EXPECT_EQ(v->GetGpsTime().week(), 2);
  EXPECT_EQ(v->GetGpsTime().seconds(), 0.5);
  // Cutting off goes toward zero, so a small negative time stays in week 0 with negative seconds
  // and does not become week -1.
  v->SetGpsTime(-1.0);
  EXPECT_EQ(v->GetGpsTime().week(), 0);
  EXPECT_EQ(v->GetGpsTime().seconds(), -1.0);
  // This is 0.1 seconds short of week 3, where rounding would give 3.
  v->SetGpsTime(1814399.9);  // truncation, where Gps_Time(double) would round
  EXPECT_EQ(v->GetGpsTime().week(), 2);
}

// A clone carries the time, the name and both lists in their order, repeated stations included.
TEST(CVRPStatus, CloneAssignmentCleanAndDelete) {
  VrpPtr v = Filled();
  VrpPtr clone(static_cast<CVRPStatus*>(v->Clone()));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->GetGpsTime() == Gps_Time(2047, 12.5));
  EXPECT_EQ(clone->GetSetName(), "Net-A");
  ASSERT_EQ(clone->GetNumBaselines(), 2);
  ASSERT_EQ(clone->GetNumStations(), 3);
  int n, m, a, b;
  unsigned char out[24];
  clone->GetBaselineSats(1, n, m, out);
  EXPECT_EQ((std::vector<int>{n, m, out[0], out[1], out[2]}),
            (std::vector<int>{3, 0, 5, 12, 30}));
  clone->GetStationSats(1, a, b);
  EXPECT_EQ((std::vector<int>{a, b}), (std::vector<int>{10, 6}));
  CVRPStatus& same = *v;
  *v = same;  // assigning to itself keeps everything
  EXPECT_EQ(v->GetNumBaselines(), 2);

  // Clean empties both lists and resets the time but leaves the set name alone.
  v->Clean();
  EXPECT_EQ(v->GetNumBaselines(), 0);
  EXPECT_EQ(v->GetNumStations(), 0);
  EXPECT_EQ(v->GetGpsTime().week(), 0);
  EXPECT_EQ(v->GetSetName(), "Net-A");
  // No RecordPtr holds this record, so Delete is the only call that disposes of it.
  EXPECT_EQ((new CVRPStatus)->Delete(), 0);
}

// After the header come the seconds and the 2-byte week, then each list as a 4-byte count with its
// entries, then the name as a length and its characters. That makes 10 + 10 + 4 + 18 + 4 + 12 + 4
// + 2 = 64 bytes.
TEST(CVRPStatus, ExactBytesAndRoundTrips) {
  VrpPtr v(new CVRPStatus);
  v->SetGpsTime(Gps_Time(3, 1.5));
  unsigned char sats[] = {5, 12};
  v->AddBaseline(3, 7, 2, 1, sats);
  v->AddStation(3, 9, 8);
  v->SetSetName("AB");
  const Bytes bytes = Store(*v);
  EXPECT_EQ(Hex(bytes),
            "1A 04 00 00 34 5B EF 60 01 00 "
            "00 00 00 00 00 00 F8 3F 03 00 "
            "01 00 00 00 03 00 00 00 07 00 00 00 02 00 00 00 01 00 00 00 05 0C "
            "01 00 00 00 03 00 00 00 09 00 00 00 08 00 00 00 "
            "02 00 00 00 41 42");
  EXPECT_EQ(static_cast<long>(bytes.size()), v->BinarySize());

  VrpPtr back(new CVRPStatus);
  EXPECT_EQ(Load(*back, bytes), 1);
  // Storing the loaded record again compares every stored field at once.
  EXPECT_EQ(Hex(Store(*back)), Hex(bytes));
  EXPECT_EQ(back->GetSetName(), "AB");
  // A second load appends the lists again; time and name are replaced.
  back->SetSetName("other");
  // Loading does not clear the lists first, so one baseline and one station become two of each. A
  // caller who wants only the archive's entries must load into an empty record.
  EXPECT_EQ(Load(*back, bytes), 1);
  EXPECT_EQ(back->GetNumBaselines(), 2);
  EXPECT_EQ(back->GetNumStations(), 2);
  EXPECT_EQ(back->GetSetName(), "AB");
  EXPECT_TRUE(back->GetGpsTime() == Gps_Time(3, 1.5));
}

// Only the header is built here; the tests append whatever body they need.
Bytes Header(unsigned short version, uint32_t tag = 1050) {
  return testing::RecordHeader(tag, 0x60EF5B34u, version);
}

TEST(CVRPStatus, RefusedHeadersVersionZeroAndHostileArchives) {
  // The cases are another record's tag, a version above 1 and an archive with no bytes at all.
  for (const Bytes& bad : {Header(1, 2012), Header(2), Bytes{}}) {
    VrpPtr v = Filled();
    EXPECT_EQ(Load(*v, bad), 0) << Hex(bad);
    EXPECT_EQ(v->GetNumBaselines(), 2);
  }
  // Version 0 is accepted with nothing read, so even the name stays.
  VrpPtr v0 = Filled();
  EXPECT_EQ(Load(*v0, Header(0)), 1);
  EXPECT_EQ(v0->GetSetName(), "Net-A");

  // A baseline claiming 100 satellites: 24 are kept, the rest skipped, and
  // the station after it is read in step.
  Bytes wide = Header(1);
  // Ten zero bytes stand for the seconds and the week. One baseline follows, from 1 to 2, with
  // satellite counts 100 and 0.
  PutLe(wide, 0, 10);
  PutLe(wide, 1, 4);
  PutLe(wide, 1, 4);
  PutLe(wide, 2, 4);
  PutLe(wide, 100, 4);
  PutLe(wide, 0, 4);
  for (int i = 0; i < 100; ++i) wide.push_back(static_cast<unsigned char>(i));
  PutLe(wide, 1, 4);
  // Twelve bytes hold the whole station: id 42 and two zero numbers. Had loading stopped after 24
  // satellites without skipping the other 76, this id would come out wrong.
  PutLe(wide, 42, 12);
  PutLe(wide, 1, 4);
  wide.push_back('N');
  VrpPtr w(new CVRPStatus);
  EXPECT_EQ(Load(*w, wide), 1);
  int n = 0, m = 0, id = 0;
  unsigned char out[24];
  EXPECT_EQ(w->GetBaselineSats(0, n, m, out), 1);
  EXPECT_EQ(n, 24);
  EXPECT_EQ(out[23], 23);
  EXPECT_EQ(w->GetStation(0, id), 1);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(w->GetSetName(), "N");
  // The record now writes the 24 satellites it kept, not the 100 claimed, and BinarySize agrees.
  EXPECT_EQ(static_cast<long>(Store(*w).size()), w->BinarySize());

  for (uint32_t left : {0u, 10u, 4096u}) {
    Bytes hostile = Header(1);
    PutLe(hostile, 0, 10);
    PutLe(hostile, 0xFFFFFFFFu, 4);  // baselines
    hostile.insert(hostile.end(), left, 0x7F);
    VrpPtr h(new CVRPStatus);
    EXPECT_EQ(Load(*h, hostile), 1);
    // Every baseline needs at least 16 bytes, so the data present limits the list whatever the
    // count claims: 4096 bytes allow 4096 / 16 + 1 = 257, the extra one being an entry cut short.
    EXPECT_LE(h->GetNumBaselines(), static_cast<int>(left / 16 + 1));
  }
  const Bytes full = Store(*Filled());
  // From the end of the header on, every cut loads with 1, and neither list grows beyond what was
  // stored.
  for (size_t cut = 10; cut < full.size(); ++cut) {
    VrpPtr c(new CVRPStatus);
    EXPECT_EQ(
        Load(*c, Bytes(full.begin(), full.begin() + static_cast<long>(cut))),
        1);
    EXPECT_LE(c->GetNumBaselines(), 2);
    EXPECT_LE(c->GetNumStations(), 3);
  }
}

// The clone reports itself like a record made with new, and each Delete reports one removal, so
// additions and removals balance.
TEST(CVRPStatus, InstanceReports) {
  testing::CountingApp app;
  auto* v = new CVRPStatus;
  v->Clone()->Delete();
  v->Delete();
  EXPECT_EQ(app.Take(),
            (std::vector<testing::InstanceCall>{
                testing::Add("CVRPStatus"), testing::Add("CVRPStatus"),
                testing::Remove("CVRPStatus"), testing::Remove("CVRPStatus")}));
}

}  // namespace
}  // namespace gnssrec
