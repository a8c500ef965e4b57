// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <string>

#include "gnssrec/nmea/CNmeaRecord.h"
#include "support/Nmea.h"

namespace gnssrec {
namespace {

using testing::Sentence;
using T = ANmeaType;
// Checks the getters that read command, user and project sentences. Most tests run a table: each
// row's sentence becomes a record, a getter fills variables that were given a marker value first,
// and both the result and the variables are compared. The markers show which outputs a getter left
// alone, also when it fails. This constant is pi / 180, since positions stand in the sentence in
// degrees and are returned in radians.
constexpr double kDeg = 0.017453292519943295;

// The mode word matches in any letter case but must be the whole field, so "ONLINE" and "ON " with
// a blank are refused. CMD_DATA_IsOn succeeds for on and off only; for pause, CMD_DATA_Get
// succeeds while CMD_DATA_IsOn returns false.
TEST(NmeaCmdData, ModesAndOnOff) {
  struct Case {
    const char* sentence;
    bool get_ok;
    T::CmdType mode;
    bool ison_ok;
    bool on;
  };
  const T::CmdType kUntouched = static_cast<T::CmdType>(99);
  const Case cases[] = {
      {"$PQXR,CMD,DATA,on*00", true, T::CMD_DATA_ON, true, true},
      {"$PQXR,CMD,DATA,Off*00", true, T::CMD_DATA_OFF, true, false},
      {"$PQXR,CMD,DATA,pause*00", true, T::CMD_DATA_PAUSE, false, true},
      {"$PQXR,CMD,DATA,SLOWOBS*00", true, T::CMD_DATA_SLOWOBS, false, true},
      {"$PQXR,CMD,DATA,ObsOnly*00", true, T::CMD_DATA_OBSONLY, false, true},
      {"$PQXR,CMD,DATA,FASTBASE*00", true, T::CMD_DATA_FASTBASE, false, true},
      {"$PQXR,CMD,DATA,ON*", true, T::CMD_DATA_ON, true, true},
      {"$PQXR,CMD,DATA,ON", false, kUntouched, false,
       true},  // field not terminated
      {"$PQXR,CMD,DATA,ONLINE*00", false, kUntouched, false, true},
      {"$PQXR,CMD,DATA,ON *00", false, kUntouched, false, true},
      {"$PQXR,CMD,DATA,*00", false, kUntouched, false, true},
  };
  for (const Case& c : cases) {
    auto r = Sentence(c.sentence);
    T::CmdType mode = kUntouched;
    // Starts as true, so the Off row is the one that shows a write; failing rows must leave it
    // true.
    bool on = true;
    EXPECT_EQ(r->CMD_DATA_Get(mode), c.get_ok) << c.sentence;
    EXPECT_EQ(mode, c.mode) << c.sentence;
    EXPECT_EQ(r->CMD_DATA_IsOn(on), c.ison_ok) << c.sentence;
    EXPECT_EQ(on, c.on) << c.sentence;
  }
}

// An empty station field gives -1, while one without a number gives 0. Otherwise the leading
// number counts, so " -7x" is -7, and values beyond int stop at its limits.
TEST(NmeaCmdRef, StationPositionAndDistance) {
  struct Case {
    const char* sentence;
    int id;
    bool pos_ok;
    double lat, lon, height;
  };
  const double u = 5.5;  // untouched
  const Case cases[] = {
      {"$PQXR,CMD,REF,MOV,,48.0,11.0,600*00", -1, true, 48.0 * kDeg,
       11.0 * kDeg, 600},
      {"$PQXR,CMD,REF,MOV,12,,11.0,600*00", 12, false, u, u, u},
      {"$PQXR,CMD,REF,MOV,12,48.0,,600*00", 12, false, 48.0 * kDeg, u, u},
      {"$PQXR,CMD,REF,MOV,12,48.0,11.0,*00", 12, true, 48.0 * kDeg, 11.0 * kDeg,
       0.0},
      {"$PQXR,CMD,REF,MOV, -7x,-48.5,-11.0,-3*00", -7, true, -48.5 * kDeg,
       -11.0 * kDeg, -3},
      {"$PQXR,CMD,REF,MOV,abc,1,2,3*00", 0, true, 1 * kDeg, 2 * kDeg, 3},
      {"$PQXR,CMD,REF,MOV,99999999999,1,2,3*00", 2147483647, true, 1 * kDeg,
       2 * kDeg, 3},
      {"$PQXR,CMD,REF,MOV,-99999999999,1,2,3*00", -2147483647 - 1, true,
       1 * kDeg, 2 * kDeg, 3},
  };
  for (const Case& c : cases) {
    auto r = Sentence(c.sentence);
    int id = 77;
    EXPECT_TRUE(r->CMD_REF_MOV_GetStationID(id)) << c.sentence;
    EXPECT_EQ(id, c.id) << c.sentence;
    double lat = u, lon = u, h = u;
    // Outputs are written in order until a field is missing. With an empty longitude the call
    // fails although the latitude is already stored, so a false return does not mean untouched
    // outputs. An empty height is no failure and reads as 0.
    EXPECT_EQ(r->CMD_REF_MOV_GetPos(lat, lon, h), c.pos_ok) << c.sentence;
    // Compared without tolerance: the getter must arrive at the very double that degrees times
    // kDeg gives.
    EXPECT_EQ(lat, c.lat) << c.sentence;
    EXPECT_EQ(lon, c.lon) << c.sentence;
    EXPECT_EQ(h, c.height) << c.sentence;
  }
  double d = 3.0;
  EXPECT_TRUE(
      Sentence("$PQXR,CMD,REF,DIST,1500.5*00")->CMD_REF_DIST_GetDistance(d));
  EXPECT_EQ(d, 1500.5);
  // Text that is not a number still succeeds and gives 0; only an empty field fails.
  EXPECT_TRUE(
      Sentence("$PQXR,CMD,REF,DIST,far*00")->CMD_REF_DIST_GetDistance(d));
  EXPECT_EQ(d, 0.0);
  // Set again because the call before wrote 0, which would hide whether the failing call writes.
  d = 3.0;
  EXPECT_FALSE(Sentence("$PQXR,CMD,REF,DIST,*00")->CMD_REF_DIST_GetDistance(d));
  EXPECT_EQ(d, 3.0);
}

// The call returns true even if nothing converts, so a caller learns what was sent only from the
// values that changed. Each value keeps its own slot: in the third row the first is empty and
// stays -1 while 2e1 lands in the second as 20. The count "3.9" is read as 3.
TEST(NmeaCmdStations, EachConvertingFieldIsWritten) {
  struct Case {
    const char* sentence;
    double a;
    int n;
    double v0, v1, v2;
  };
  const Case cases[] = {
      {"$PQXR,CMD,STATIONS,10.5,3,1.0,2.0,3.0*00", 10.5, 3, 1.0, 2.0, 3.0},
      {"$PQXR,CMD,STATIONS,,,,,*00", -1, -1, -1, -1, -1},
      {"$PQXR,CMD,STATIONS,x,3.9,,2e1,y*00", -1, 3, -1, 20.0, -1},
      {"$PQXR,CMD,STATIONS,1,2,3,4,5", 1, 2, 3, 4,
       -1},  // no '*': field 7 unseen
  };
  for (const Case& c : cases) {
    // The fourth element has a marker of its own, -9, to catch a write past the three values.
    double a = -1, v[4] = {-1, -1, -1, -9};
    int n = -1;
    EXPECT_TRUE(Sentence(c.sentence)->CMD_ReqStations(a, n, v)) << c.sentence;
    EXPECT_EQ(a, c.a) << c.sentence;
    EXPECT_EQ(n, c.n) << c.sentence;
    EXPECT_EQ(v[0], c.v0) << c.sentence;
    EXPECT_EQ(v[1], c.v1) << c.sentence;
    EXPECT_EQ(v[2], c.v2) << c.sentence;
    EXPECT_EQ(v[3], -9) << "no fourth element is written";
  }
}

TEST(NmeaIdentity, UserAndProject) {
  CString id("keep");
  EXPECT_TRUE(Sentence("$PQXR,USER,rover17*00")->USER_GetUserId(id));
  EXPECT_EQ(id, "rover17");
  EXPECT_TRUE(Sentence("$PQXR,USER, Rover 17 *00")->USER_GetUserId(id));
  EXPECT_EQ(id, " Rover 17 ");
  // Put back so that the two failing calls, one with an empty field and one with no end to it, can
  // be seen to leave it alone.
  id = "keep";
  EXPECT_FALSE(Sentence("$PQXR,USER,*00")->USER_GetUserId(id));
  EXPECT_FALSE(Sentence("$PQXR,USER,rover17")->USER_GetUserId(id));
  EXPECT_EQ(id, "keep");

  auto full = Sentence("$GPUID,Bridge survey,Pier 4*00");
  EXPECT_EQ(full->GPUID_GetProject(), "Bridge survey");
  EXPECT_EQ(full->GPUID_GetProjectDetails(), "Pier 4");
  // Without a star the details have no end and read as empty, but the project name is closed by
  // its comma and still comes through.
  auto open = Sentence("$GPUID,Bridge survey,Pier 4");
  EXPECT_EQ(open->GPUID_GetProject(), "Bridge survey");
  EXPECT_EQ(open->GPUID_GetProjectDetails(), "");
}

}  // namespace
}  // namespace gnssrec
