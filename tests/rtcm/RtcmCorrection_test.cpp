#include "gnssrec/rtcm/RtcmCorrection.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST(RtcmCorrection, EveryValueComesBackThroughItsQuery) {
  RtcmCorrection set;
  const Values v(10.0);
  Add(set, 5, v, 3, 0);
  double c1[2], c2[2], c3[2], c4[2], o1[2], o2[2], o3[2];
  int ci[2];
  EXPECT_EQ(set.Correction(5, c1, c2, c3, c4, ci), 3);
  EXPECT_EQ(
      (std::vector<double>{c1[0], c1[1], c2[0], c2[1], c3[0], c3[1], c4[0],
                           c4[1]}),
      (std::vector<double>{10.1, 10.2, 10.3, 10.4, 10.5, 10.6, 10.7, 10.8}));
  EXPECT_EQ(ci[0], 11);
  EXPECT_EQ(ci[1], 12);
  EXPECT_EQ(set.OldCorrection(5, o1, o2, o3), 0);  // the old flags word
  EXPECT_EQ((std::vector<double>{o1[0], o1[1], o2[0], o2[1], o3[0], o3[1]}),
            (std::vector<double>{11.1, 11.2, 11.3, 11.4, 11.5, 11.6}));
  int e = 0;
  double e1 = 0, e2 = 0, e3 = 0;
  Gps_Time t;
  EXPECT_EQ(set.EphInfo(5, e, e1, t, e2, e3), 3);
  EXPECT_EQ((std::vector<double>{double(e), e1, e2, e3, double(t.week()),
                                 t.seconds()}),
            (std::vector<double>{31, 41.5, 42.5, 43.5, 7, 19.0}));
  EXPECT_EQ(set.OldEphInfo(5, e, e1, t, e2, e3), 3);  // the current flags word
  EXPECT_EQ((std::vector<double>{double(e), e1, e2, e3, double(t.week()),
                                 t.seconds()}),
            (std::vector<double>{51, 61.5, 62.5, 63.5, 6, 18.0}));
  EXPECT_EQ(set.CorrectionAvail(5), 3);

  // The stored layout holds the same values, as hosts read it.
  const RtcmCorrection::Data* d = set.GetCorrectionData(5);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->corr2[1], 10.4);
  EXPECT_EQ(d->ephValue1, 41.5);
  EXPECT_EQ(d->oldEphValue1, 61.5);
  EXPECT_EQ(d->oldEphTime.week(), 6);
  set.GetCorrectionData(5)->corrFlags = 4;  // written through the pointer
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

  auto* clone = static_cast<RtcmCorrection*>(source.Clone());
  RtcmCorrection assigned;
  Add(assigned, 77, Values(9), 1, 1);
  assigned = source;
  for (RtcmCorrection* copy : {clone, &assigned}) {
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
  clone->Release();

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
