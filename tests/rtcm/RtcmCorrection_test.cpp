// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm/RtcmCorrection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gnssrec/core/RecordPtr.h"
#include "support/CountingApp.h"

namespace gnssrec {
namespace {

// Distinct values for every argument of one satellite, derived from a seed.
struct Values {
  explicit Values(double s)
      : c1{s + 0.1, s + 0.2},
        c2{s + 0.3, s + 0.4},
        c3{s + 0.5, s + 0.6},
        c4{s + 0.7, s + 0.8},
        ci{static_cast<int>(s) + 1, static_cast<int>(s) + 2},
        o1{s + 1.1, s + 1.2},
        o2{s + 1.3, s + 1.4},
        o3{s + 1.5, s + 1.6},
        eph_time(7, s + 9.0),
        old_time(6, s + 8.0) {}
  double c1[2], c2[2], c3[2], c4[2];
  int ci[2];
  double o1[2], o2[2], o3[2];
  Gps_Time eph_time, old_time;
};

void Add(RtcmCorrection& set, int svid, const Values& v, int flags,
         int old_flags) {
  Values copy = v;  // AddCorrection takes some arrays as non-const pointers
  EXPECT_EQ(set.AddCorrection(svid, copy.c1, copy.c2, copy.c3, copy.c4, copy.ci,
                              flags, 31, 41.5, copy.eph_time, 42.5, 43.5,
                              copy.o1, copy.o2, copy.o3, old_flags, 51, 61.5,
                              copy.old_time, 62.5, 63.5),
            1);
}

std::vector<int> SvidList(const RtcmCorrection& set) {
  const int* ids = set.Svid();
  return ids == nullptr ? std::vector<int>{}
                        : std::vector<int>(ids, ids + set.NumSat());
}

TEST(RtcmCorrection, NewSet) {
  RtcmCorrection set;
  EXPECT_EQ(set.NumSat(), 0);
  EXPECT_EQ(set.Svid(), nullptr);
  EXPECT_EQ(set.GetType(), 0);
  EXPECT_EQ(set.Time().week(), 0);
  EXPECT_EQ(set.Time().seconds(), 0.0);
  EXPECT_EQ(set.Sec(), 0.0);
  EXPECT_EQ(set.RSec(), 0.0);
  EXPECT_EQ(set.GetStatus(), 0);
  EXPECT_EQ(set.GetStationID(), 0);
  double a = 9, b = 9;
  EXPECT_EQ(set.ClockErrorGPSC1(a, b), 0);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  SOArchive ar;
  unsigned char buf[4];
  ar = SOArchive(buf, 4, SOArchive::kStoring);
  EXPECT_EQ(set.Serialize(ar), 0);
  EXPECT_EQ(ar.cursor, buf);
  EXPECT_EQ(set.BinarySize(), 0);
}

// Everything the queries give back for one satellite, read once.
struct Queried {
  int correction_result, old_correction_result, eph_result, old_eph_result,
      avail;
  double c1[2], c2[2], c3[2], c4[2], o1[2], o2[2], o3[2];
  int ci[2];
  int eph_int, old_eph_int;
  double eph1, eph2, eph3, old_eph1, old_eph2, old_eph3;
  Gps_Time eph_time, old_eph_time;
};

Queried Query(const RtcmCorrection& set, int svid) {
  Queried q{};
  q.correction_result = set.Correction(svid, q.c1, q.c2, q.c3, q.c4, q.ci);
  q.old_correction_result = set.OldCorrection(svid, q.o1, q.o2, q.o3);
  q.eph_result =
      set.EphInfo(svid, q.eph_int, q.eph1, q.eph_time, q.eph2, q.eph3);
  q.old_eph_result = set.OldEphInfo(svid, q.old_eph_int, q.old_eph1,
                                    q.old_eph_time, q.old_eph2, q.old_eph3);
  q.avail = set.CorrectionAvail(svid);
  return q;
}

// One AddCorrection argument: the value it was given, where the stored
// layout keeps it and which query gives it back.
struct ArgumentRow {
  int argument;  // 1 is the identifier
  const char* field;
  const char* query;
  double given;
  double (*from_query)(const Queried&);
  double (*from_data)(const RtcmCorrection::Data&);
};

TEST(RtcmCorrection, EveryArgumentReachesItsFieldAndItsQuery) {
  RtcmCorrection set;
  Add(set, 5, Values(10.0), 3, 6);
  const ArgumentRow rows[] = {
      {2, "corr1[0]", "Correction corr1[0]", 10.1,
       [](const Queried& q) { return q.c1[0]; },
       [](const RtcmCorrection::Data& d) { return d.corr1[0]; }},
      {2, "corr1[1]", "Correction corr1[1]", 10.2,
       [](const Queried& q) { return q.c1[1]; },
       [](const RtcmCorrection::Data& d) { return d.corr1[1]; }},
      {3, "corr2[0]", "Correction corr2[0]", 10.3,
       [](const Queried& q) { return q.c2[0]; },
       [](const RtcmCorrection::Data& d) { return d.corr2[0]; }},
      {3, "corr2[1]", "Correction corr2[1]", 10.4,
       [](const Queried& q) { return q.c2[1]; },
       [](const RtcmCorrection::Data& d) { return d.corr2[1]; }},
      {4, "corr3[0]", "Correction corr3[0]", 10.5,
       [](const Queried& q) { return q.c3[0]; },
       [](const RtcmCorrection::Data& d) { return d.corr3[0]; }},
      {4, "corr3[1]", "Correction corr3[1]", 10.6,
       [](const Queried& q) { return q.c3[1]; },
       [](const RtcmCorrection::Data& d) { return d.corr3[1]; }},
      {5, "corr4[0]", "Correction corr4[0]", 10.7,
       [](const Queried& q) { return q.c4[0]; },
       [](const RtcmCorrection::Data& d) { return d.corr4[0]; }},
      {5, "corr4[1]", "Correction corr4[1]", 10.8,
       [](const Queried& q) { return q.c4[1]; },
       [](const RtcmCorrection::Data& d) { return d.corr4[1]; }},
      {6, "corrInt[0]", "Correction corrInt[0]", 11,
       [](const Queried& q) { return double(q.ci[0]); },
       [](const RtcmCorrection::Data& d) { return double(d.corrInt[0]); }},
      {6, "corrInt[1]", "Correction corrInt[1]", 12,
       [](const Queried& q) { return double(q.ci[1]); },
       [](const RtcmCorrection::Data& d) { return double(d.corrInt[1]); }},
      {7, "corrFlags", "Correction result", 3,
       [](const Queried& q) { return double(q.correction_result); },
       [](const RtcmCorrection::Data& d) { return double(d.corrFlags); }},
      {7, "corrFlags", "EphInfo result", 3,
       [](const Queried& q) { return double(q.eph_result); },
       [](const RtcmCorrection::Data& d) { return double(d.corrFlags); }},
      // The old ephemeris reports the current flags word too.
      {7, "corrFlags", "OldEphInfo result", 3,
       [](const Queried& q) { return double(q.old_eph_result); },
       [](const RtcmCorrection::Data& d) { return double(d.corrFlags); }},
      {7, "corrFlags", "CorrectionAvail", 3,
       [](const Queried& q) { return double(q.avail); },
       [](const RtcmCorrection::Data& d) { return double(d.corrFlags); }},
      {8, "ephInt", "EphInfo ephInt", 31,
       [](const Queried& q) { return double(q.eph_int); },
       [](const RtcmCorrection::Data& d) { return double(d.ephInt); }},
      {9, "ephValue1", "EphInfo value1", 41.5,
       [](const Queried& q) { return q.eph1; },
       [](const RtcmCorrection::Data& d) { return d.ephValue1; }},
      {10, "ephTime.week", "EphInfo time.week", 7,
       [](const Queried& q) { return double(q.eph_time.week()); },
       [](const RtcmCorrection::Data& d) { return double(d.ephTime.week()); }},
      {10, "ephTime.seconds", "EphInfo time.seconds", 19.0,
       [](const Queried& q) { return q.eph_time.seconds(); },
       [](const RtcmCorrection::Data& d) { return d.ephTime.seconds(); }},
      {11, "ephValue2", "EphInfo value2", 42.5,
       [](const Queried& q) { return q.eph2; },
       [](const RtcmCorrection::Data& d) { return d.ephValue2; }},
      {12, "ephValue3", "EphInfo value3", 43.5,
       [](const Queried& q) { return q.eph3; },
       [](const RtcmCorrection::Data& d) { return d.ephValue3; }},
      {13, "oldCorr1[0]", "OldCorrection old1[0]", 11.1,
       [](const Queried& q) { return q.o1[0]; },
       [](const RtcmCorrection::Data& d) { return d.oldCorr1[0]; }},
      {13, "oldCorr1[1]", "OldCorrection old1[1]", 11.2,
       [](const Queried& q) { return q.o1[1]; },
       [](const RtcmCorrection::Data& d) { return d.oldCorr1[1]; }},
      {14, "oldCorr2[0]", "OldCorrection old2[0]", 11.3,
       [](const Queried& q) { return q.o2[0]; },
       [](const RtcmCorrection::Data& d) { return d.oldCorr2[0]; }},
      {14, "oldCorr2[1]", "OldCorrection old2[1]", 11.4,
       [](const Queried& q) { return q.o2[1]; },
       [](const RtcmCorrection::Data& d) { return d.oldCorr2[1]; }},
      {15, "oldCorr3[0]", "OldCorrection old3[0]", 11.5,
       [](const Queried& q) { return q.o3[0]; },
       [](const RtcmCorrection::Data& d) { return d.oldCorr3[0]; }},
      {15, "oldCorr3[1]", "OldCorrection old3[1]", 11.6,
       [](const Queried& q) { return q.o3[1]; },
       [](const RtcmCorrection::Data& d) { return d.oldCorr3[1]; }},
      {16, "oldCorrFlags", "OldCorrection result", 6,
       [](const Queried& q) { return double(q.old_correction_result); },
       [](const RtcmCorrection::Data& d) { return double(d.oldCorrFlags); }},
      {17, "oldEphInt", "OldEphInfo ephInt", 51,
       [](const Queried& q) { return double(q.old_eph_int); },
       [](const RtcmCorrection::Data& d) { return double(d.oldEphInt); }},
      {18, "oldEphValue1", "OldEphInfo value1", 61.5,
       [](const Queried& q) { return q.old_eph1; },
       [](const RtcmCorrection::Data& d) { return d.oldEphValue1; }},
      {19, "oldEphTime.week", "OldEphInfo time.week", 6,
       [](const Queried& q) { return double(q.old_eph_time.week()); },
       [](const RtcmCorrection::Data& d) {
         return double(d.oldEphTime.week());
       }},
      {19, "oldEphTime.seconds", "OldEphInfo time.seconds", 18.0,
       [](const Queried& q) { return q.old_eph_time.seconds(); },
       [](const RtcmCorrection::Data& d) { return d.oldEphTime.seconds(); }},
      {20, "oldEphValue2", "OldEphInfo value2", 62.5,
       [](const Queried& q) { return q.old_eph2; },
       [](const RtcmCorrection::Data& d) { return d.oldEphValue2; }},
      {21, "oldEphValue3", "OldEphInfo value3", 63.5,
       [](const Queried& q) { return q.old_eph3; },
       [](const RtcmCorrection::Data& d) { return d.oldEphValue3; }},
  };
  const Queried q = Query(set, 5);
  const RtcmCorrection::Data* d = set.GetCorrectionData(5);
  ASSERT_NE(d, nullptr);
  for (const ArgumentRow& row : rows) {
    const std::string where = "argument " + std::to_string(row.argument) +
                              " -> " + row.field + " -> " + row.query;
    EXPECT_EQ(row.from_data(*d), row.given) << where << " (stored layout)";
    EXPECT_EQ(row.from_query(q), row.given) << where;
  }
  // The stored layout is the set's own: a write through the pointer shows.
  set.GetCorrectionData(5)->corrFlags = 4;
  EXPECT_EQ(set.CorrectionAvail(5), 4);
}

TEST(RtcmCorrection, IdentifierListDuplicatesAndRemovals) {
  RtcmCorrection set;
  Add(set, 5, Values(1), 1, 0);
  Add(set, 12, Values(2), 6, 0);
  Add(set, 7, Values(3), 8, 0);
  EXPECT_EQ(SvidList(set), (std::vector<int>{5, 12, 7}));
  EXPECT_EQ(set.GetType(), 7);
  Add(set, 5, Values(4), 1, 2);  // replaces both groups of satellite 5
  EXPECT_EQ(SvidList(set), (std::vector<int>{5, 12, 7, 5}));
  double c1[2], c2[2], c3[2], c4[2], o1[2], o2[2], o3[2];
  int ci[2];
  set.Correction(5, c1, c2, c3, c4, ci);
  EXPECT_EQ(c1[0], 4.1);
  EXPECT_EQ(set.OldCorrection(5, o1, o2, o3), 2);
  EXPECT_EQ(o3[1], 5.6);

  EXPECT_EQ(set.RemoveCorrection(12), 1);
  EXPECT_EQ(set.RemoveCorrection(12), 0);
  EXPECT_EQ(set.NumSat(), 4);
  EXPECT_EQ(set.CorrectionAvail(12), 0);
  c1[0] = -1;
  EXPECT_EQ(set.Correction(12, c1, c2, c3, c4, ci), 0);
  EXPECT_EQ(c1[0], -1);
  EXPECT_EQ(set.GetCorrectionData(12), nullptr);
  EXPECT_EQ(set.GetType(), 1);  // 6 came from the removed satellite

  RtcmCorrection only8;
  Add(only8, 3, Values(1), 8, 0);
  EXPECT_EQ(only8.GetType(), 0);
}

TEST(RtcmCorrection, AbsentIdentifiersWriteNothing) {
  RtcmCorrection set;
  double a[2] = {-1, -1};
  int i[2] = {-1, -1};
  int e = -1;
  double e1 = -1;
  Gps_Time t(3, 3.0);
  EXPECT_EQ(set.Correction(1, a, a, a, a, i), 0);
  EXPECT_EQ(set.OldCorrection(1, a, a, a), 0);
  EXPECT_EQ(set.EphInfo(1, e, e1, t, e1, e1), 0);
  EXPECT_EQ(set.OldEphInfo(1, e, e1, t, e1, e1), 0);
  EXPECT_EQ((std::vector<double>{a[0], a[1], double(i[0]), double(e), e1,
                                 t.seconds()}),
            (std::vector<double>{-1, -1, -1, -1, -1, 3.0}));
}

TEST(RtcmCorrection, ClocksTimeStatusAndRSec) {
  RtcmCorrection set;
  set.SetClockErrorGPSC1(1.5, -2.5, 1);
  set.SetClockErrorGPSP1(3.5, 4.5, 2);
  double a, b, g1, g2;
  EXPECT_EQ(set.ClockErrorGPSC1(a, b), 1);
  EXPECT_EQ(set.ClockErrorGLONASSC1(g1, g2), 1);
  EXPECT_EQ((std::vector<double>{a, b}), (std::vector<double>{g1, g2}));
  EXPECT_EQ(set.ClockErrorGPSP1(a, b), 2);
  EXPECT_EQ(set.ClockErrorGLONASSP1(g1, g2), 2);
  EXPECT_EQ((std::vector<double>{a, b, g1, g2}),
            (std::vector<double>{3.5, 4.5, 3.5, 4.5}));
  EXPECT_EQ(set.SetStatus(-4), -4);
  EXPECT_EQ(set.SetStationID(27), 27);
  set.SetTime(Gps_Time(3551, 0.0));
  EXPECT_EQ(set.RSec(), 2147644800.0);  // past a 32-bit product
  set.SetTime(Gps_Time(2000, 12.5));
  EXPECT_EQ(set.Sec(), 12.5);
}

TEST(RtcmCorrection, CloneAssignmentAndClear) {
  RtcmCorrection source;
  Add(source, 9, Values(1), 5, 1);
  Add(source, 2, Values(2), 2, 0);
  source.SetStatus(3);
  source.SetStationID(44);
  source.SetTime(Gps_Time(100, 5.0));
  source.SetClockErrorGPSC1(1, 2, 3);

  const RecordPtr<RtcmCorrection> clone(
      static_cast<RtcmCorrection*>(source.Clone()));
  RtcmCorrection assigned;
  Add(assigned, 77, Values(9), 1, 1);
  assigned = source;
  for (RtcmCorrection* copy : {clone.get(), &assigned}) {
    EXPECT_EQ(SvidList(*copy), (std::vector<int>{9, 2}));
    EXPECT_EQ(copy->CorrectionAvail(9), 5);
    EXPECT_EQ(copy->CorrectionAvail(77), 0);
    EXPECT_EQ(copy->GetStatus(), 3);
    EXPECT_EQ(copy->GetStationID(), 44);
    EXPECT_TRUE(copy->Time() == Gps_Time(100, 5.0));
    double a, b;
    EXPECT_EQ(copy->ClockErrorGPSC1(a, b), 3);
    EXPECT_NE(copy->GetCorrectionData(9),
              source.GetCorrectionData(9));  // deep copies
  }
  clone->RemoveCorrection(9);
  clone->SetStatus(0);
  EXPECT_EQ(source.CorrectionAvail(9), 5);
  EXPECT_EQ(source.GetStatus(), 3);
  RtcmCorrection& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.CorrectionAvail(9), 5);

  source.clear();
  EXPECT_EQ(source.NumSat(), 0);
  EXPECT_EQ(source.Svid(), nullptr);
  EXPECT_EQ(source.CorrectionAvail(9), 0);
  EXPECT_EQ(source.GetStatus(), 0);
  EXPECT_EQ(source.RSec(), 0.0);
}

TEST(RtcmCorrection, InstanceReports) {
  testing::CountingApp app;
  auto* set = new RtcmCorrection;
  NotifyData* copy = set->Clone();
  EXPECT_EQ(copy->Delete(), 1);
  set->Release();
  EXPECT_EQ(app.Take(),
            (std::vector<testing::InstanceCall>{
                testing::Add("RtcmCorrection"), testing::Add("RtcmCorrection"),
                testing::Remove("RtcmCorrection"),
                testing::Remove("RtcmCorrection")}));
}

}  // namespace
}  // namespace gnssrec
