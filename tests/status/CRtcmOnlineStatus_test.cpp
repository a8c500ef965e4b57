// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/status/CRtcmOnlineStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gnssrec/core/RecordPtr.h"
#include "support/Bytes.h"
#include "support/CountingApp.h"
#include "support/TestClock.h"

namespace gnssrec {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Load;
using testing::PutLe;
using testing::Store;

using StatusPtr = RecordPtr<CRtcmOnlineStatus>;

// The RecordPtr takes over the new record, so a test that uses this helper never calls Delete on
// it itself.
StatusPtr NewStatus() { return StatusPtr(new CRtcmOnlineStatus); }

// The online flag is left alone, so the record stays offline and its hang-up time can be read
// back. The name, phone number and connection are 3, 0 and 1 characters long; the expected size of
// 113 bytes in the exact-bytes test depends on these lengths.
StatusPtr Filled() {
  StatusPtr s = NewStatus();
  s->SetBmpIndex(4);
  s->SetDialInTime(mTime(2000, 2, 29, 12, 30, 15.25));
  s->SetHangUpTime(mTime(2000, 2, 29, 13, 0, 0.5));
  // The casts here and for the precision below pass plain integers through the enum types. The
  // negative one shows that the sign survives cloning and storing.
  s->SetRoverSolution(static_cast<ARtcmOnlineStatus::ERoverSolution>(3));
  s->SetNumRoverSats(11);
  s->SetPercentFixed(87.5);
  s->SetUserName("ann");
  s->SetPhoneNumber("");
  s->SetValid(true);
  s->SetVrsPrecision(static_cast<ARtcmOnlineStatus::ENetSolution>(-2));
  s->SetConnection("c");
  s->SetIsVirtualRefStation(true);
  // All six coordinates are exact binary fractions, so the tests can compare them with == and need
  // no tolerance.
  double ref[3] = {4075580.5, 931853.25, 4801568.125};
  double rover[3] = {1.0, -2.0, 3.5};
  s->SetReferencePosition(ref);
  s->SetRoverPosition(rover);
  return s;
}

// The clock has to exist before the record is made, because a new record takes both its dial-in
// and its hang-up time from the current time.
TEST(CRtcmOnlineStatus, InitialValuesFromTheClock) {
  testing::TestClock clock;  // local time 2000-02-29 12:30:15.250
  StatusPtr s = NewStatus();
  EXPECT_EQ(s->GetBmpIndex(), -1);
  EXPECT_EQ(s->GetNumRoverSats(), -1);
  EXPECT_EQ(s->GetPercentFixed(), -1.0);
  EXPECT_EQ(s->GetUserNameA(), "");
  EXPECT_EQ(s->GetPhoneNumber(), "");
  EXPECT_EQ(s->Connection(), "");
  EXPECT_FALSE(s->IsOnline());
  EXPECT_FALSE(s->IsValid());
  EXPECT_FALSE(s->IsVirtualRefStation());
  EXPECT_EQ(s->GetRoverSolution(), 0);
  EXPECT_EQ(s->VrsPrecision(), 0);
  // Starting from nines proves that the zeros below were written by the getter and were not there
  // already.
  double p[3] = {9, 9, 9};
  EXPECT_TRUE(s->RoverPosition(p));
  EXPECT_EQ((std::vector<double>(p, p + 3)), (std::vector<double>{0, 0, 0}));
  EXPECT_TRUE(s->ReferencePosition(p));
  EXPECT_EQ((std::vector<double>(p, p + 3)), (std::vector<double>{0, 0, 0}));
  const mTime now(2000, 2, 29, 12, 30, 15.25);
  EXPECT_TRUE(s->GetDialInTime() == now);
  EXPECT_TRUE(s->GetHangUpTime() == now);
}

// These setters return 1 when the value differs from the one held and 0 when it is equal, so each
// result depends on the calls before it. Reordering the lines changes what is expected.
TEST(CRtcmOnlineStatus, ChangeReportingSetters) {
  StatusPtr s = NewStatus();
  EXPECT_EQ(s->SetBmpIndex(5), 1);
  EXPECT_EQ(s->SetBmpIndex(5), 0);
  EXPECT_EQ(s->SetIsOnline(true), 1);
  EXPECT_EQ(s->SetIsOnline(true), 0);
  EXPECT_EQ(
      s->SetRoverSolution(static_cast<ARtcmOnlineStatus::ERoverSolution>(2)),
      1);
  EXPECT_EQ(
      s->SetRoverSolution(static_cast<ARtcmOnlineStatus::ERoverSolution>(2)),
      0);
  // A new record already holds -1, so the very first call counts as no change.
  EXPECT_EQ(s->SetNumRoverSats(-1), 0);
  EXPECT_EQ(s->SetNumRoverSats(9), 1);
  EXPECT_EQ(s->SetPercentFixed(-1.0), 0);
  // A difference of 1e-9 is already a change, so the comparison allows no tolerance of that size.
  EXPECT_EQ(s->SetPercentFixed(-0.999999999), 1);
  EXPECT_EQ(s->SetUserName(""), 0);
  EXPECT_EQ(s->SetUserName("Rover"), 1);
  EXPECT_EQ(s->SetUserName("Rover"), 0);
  EXPECT_EQ(s->SetUserName("rover"), 1);  // case-sensitive
  // The argument is 7 characters long with a NUL after the fifth. The comparison ends at that NUL,
  // finds "rover" on both sides and reports no change.
  EXPECT_EQ(s->SetUserName(CString(std::string_view("rover\0x", 7))),
            0);  // strcmp
  EXPECT_EQ(s->SetPhoneNumber("+1"), 1);
  EXPECT_EQ(s->SetPhoneNumber("+1"), 0);

  EXPECT_EQ(s->SetDialInTime(mTime(1, 0.0)), 1);
  mTime same(0.0);
  same = mTime(604800.0);  // the same instant, week 1 seconds 0 by Set(double)
  // Times are compared as instants and not field by field: week 0 plus 604800 seconds is week 1
  // plus 0 seconds, the time set above.
  EXPECT_EQ(s->SetDialInTime(mTime(0, 604800.0)), 0);
  EXPECT_EQ(s->SetHangUpTime(mTime(7, 1.0)), 1);
  EXPECT_EQ(s->SetHangUpTime(mTime(7, 1.0)), 0);
  mTime unnormalised(0.0);
  unnormalised = mTime(-1.0);  // week 0, seconds -1.0
  EXPECT_EQ(s->SetHangUpTime(unnormalised), 1);
  // Week -1 plus 604799 seconds is -604800 + 604799 = -1 second, the same instant as week 0 with
  // -1.0 seconds.
  EXPECT_EQ(s->SetHangUpTime(mTime(-1, 604799.0)),
            0);  // equal instant: unchanged

  // The unconditional setters report success also without a change.
  double p[3] = {0, 0, 0};
  // Each value passed from here on equals the one a new record holds, so a change-reporting setter
  // would return 0.
  EXPECT_TRUE(s->SetValid(false));
  EXPECT_TRUE(s->SetVrsPrecision(ARtcmOnlineStatus::NetSolutionNone));
  EXPECT_TRUE(s->SetConnection(""));
  EXPECT_TRUE(s->SetReferencePosition(p));
  EXPECT_TRUE(s->SetRoverPosition(p));
  EXPECT_EQ(s->SetIsVirtualRefStation(false), 1);
}

// While the record is online the getter answers with the zero time but the stored hang-up time is
// kept, and going offline shows it again.
TEST(CRtcmOnlineStatus, HangUpTimeWhileOnlineAndClones) {
  StatusPtr s = Filled();
  s->SetIsOnline(true);
  EXPECT_EQ(s->GetHangUpTime().get_GPSweek(), 0);
  EXPECT_EQ(s->GetHangUpTime().get_GPSsecs(), 0.0);
  // The clone is made while the source is online, and this order matters: cloned offline, it would
  // carry the real hang-up time.
  StatusPtr clone(static_cast<CRtcmOnlineStatus*>(s->Clone()));
  s->SetIsOnline(false);
  EXPECT_TRUE(s->GetHangUpTime() == mTime(2000, 2, 29, 13, 0, 0.5));
  // The clone took the hang-up time through the getter: the zero time.
  clone->SetIsOnline(false);
  EXPECT_TRUE(clone->GetHangUpTime() == mTime(0.0));
  // The satellite count does reach a clone, although storing and loading leaves it out.
  EXPECT_EQ(clone->GetNumRoverSats(), 11);
  EXPECT_EQ(clone->GetUserNameA(), "ann");
  EXPECT_EQ(clone->Connection(), "c");
  EXPECT_TRUE(clone->GetDialInTime() == s->GetDialInTime());
  double p[3];
  clone->ReferencePosition(p);
  EXPECT_EQ(p[2], 4801568.125);
  EXPECT_TRUE(clone->IsVirtualRefStation());
  EXPECT_EQ(clone->VrsPrecision(), -2);
}

// The 109 fixed bytes are 10 of header, 4 index, 1 online flag, 16 for two times, 4 solution, 8
// percentage, 4 + 4 for two string lengths, 1 valid flag, 4 precision, 4 for the third length, 1
// virtual-station flag and 48 of coordinates. BinarySize gives 4 more than is stored, so the two
// are checked separately.
TEST(CRtcmOnlineStatus, ExactBytesAndBinarySize) {
  StatusPtr s = Filled();
  const Bytes bytes = Store(*s);
  EXPECT_EQ(bytes.size(), 113u);  // 109 + 3 + 0 + 1
  EXPECT_EQ(s->BinarySize(), 117);
  // Both times are stored as the double that get_roguetime returns, so the expected bytes are
  // built from the same call.
  const double dial = mTime(2000, 2, 29, 12, 30, 15.25).get_roguetime();
  Bytes want;
  PutLe(want, 2012, 4);
  PutLe(want, 0x2E9CB6A9u, 4);
  PutLe(want, 1, 2);
  PutLe(want, 4, 4);
  want.push_back(0);  // offline
  // memcpy gives the bit pattern of the double without breaking the aliasing rules; PutLe then
  // writes it low byte first.
  uint64_t bits;
  std::memcpy(&bits, &dial, 8);
  PutLe(want, bits, 8);
  const double hang = mTime(2000, 2, 29, 13, 0, 0.5).get_roguetime();
  std::memcpy(&bits, &hang, 8);
  PutLe(want, bits, 8);
  PutLe(want, 3, 4);
  const double pf = 87.5;
  std::memcpy(&bits, &pf, 8);
  PutLe(want, bits, 8);
  // A string is a 4-byte length followed by its characters without a terminator, so the empty
  // phone number is just four zero bytes.
  PutLe(want, 3, 4);
  want.insert(want.end(), {'a', 'n', 'n'});
  PutLe(want, 0, 4);
  want.push_back(1);
  PutLe(want, static_cast<uint32_t>(-2), 4);
  PutLe(want, 1, 4);
  want.push_back('c');
  want.push_back(1);
  // The reference position comes first, then the rover position.
  for (double v : {4075580.5, 931853.25, 4801568.125, 1.0, -2.0, 3.5}) {
    std::memcpy(&bits, &v, 8);
    PutLe(want, bits, 8);
  }
  EXPECT_EQ(Hex(bytes), Hex(want));
}

// The count is absent from the stored bytes, so the target keeps the 33 it was given before
// loading and does not take the 11 of the source.
TEST(CRtcmOnlineStatus, RoundTripKeepsAllButTheSatelliteCount) {
  StatusPtr s = Filled();
  s->SetIsOnline(true);
  s->SetDialInTime(
      mTime(1970, 1, 1, 0, 0, 0.0));  // before 1980: negative seconds
  const Bytes bytes = Store(*s);
  StatusPtr back = NewStatus();
  back->SetNumRoverSats(33);
  EXPECT_EQ(Load(*back, bytes), 1);
  EXPECT_EQ(back->GetNumRoverSats(), 33);
  EXPECT_EQ(back->GetBmpIndex(), 4);
  EXPECT_TRUE(back->IsOnline());
  EXPECT_TRUE(back->GetDialInTime() == s->GetDialInTime());
  EXPECT_EQ(back->GetDialInTime().get_roguetime(),
            s->GetDialInTime().get_roguetime());
  // The loaded record is online and would answer with the zero time, so it must go offline before
  // the hang-up time can be checked.
  back->SetIsOnline(false);
  EXPECT_TRUE(back->GetHangUpTime() ==
              mTime(2000, 2, 29, 13, 0, 0.5));  // stored while online
  EXPECT_EQ(back->GetPercentFixed(), 87.5);
  EXPECT_EQ(back->GetUserNameA(), "ann");
  EXPECT_EQ(back->Connection(), "c");
  EXPECT_TRUE(back->IsValid());
  EXPECT_EQ(back->VrsPrecision(), -2);
  EXPECT_EQ(back->GetRoverSolution(), 3);
  double p[3];
  back->RoverPosition(p);
  EXPECT_EQ((std::vector<double>(p, p + 3)),
            (std::vector<double>{1.0, -2.0, 3.5}));
}

Bytes Header(unsigned short version, uint32_t tag = 2012) {
  return testing::RecordHeader(tag, 0x2E9CB6A9u, version);
}

// A refused header returns 0 and leaves the record as it was. Once the header is accepted, Load
// returns 1 however little of the body follows.
TEST(CRtcmOnlineStatus, HeadersVersionZeroAndTruncation) {
  // The three cases are a wrong tag, a version above 1 and a header that ends after two bytes of
  // the tag.
  for (const Bytes& bad : {Header(1, 2013), Header(2), Bytes{0xDC, 0x07}}) {
    StatusPtr s = Filled();
    EXPECT_EQ(Load(*s, bad), 0) << Hex(bad);
    EXPECT_EQ(s->GetBmpIndex(), 4);
  }
  // Version 0 is accepted but its body is not read: the 99 that follows does not replace the index
  // 4.
  StatusPtr v0 = Filled();
  Bytes zero = Header(0);
  PutLe(zero, 99, 4);
  EXPECT_EQ(Load(*v0, zero), 1);
  EXPECT_EQ(v0->GetBmpIndex(), 4);

  const Bytes full = Store(*Filled());
  // The header takes 10 bytes, so the cuts begin with a whole header and an empty body.
  for (size_t cut = 10; cut < full.size(); ++cut) {
    StatusPtr s = NewStatus();
    EXPECT_EQ(
        Load(*s, Bytes(full.begin(), full.begin() + static_cast<long>(cut))), 1)
        << cut;
  }
  // Cut inside the hang-up time: the dial-in time is read, the rest keeps
  // its values.
  StatusPtr part = NewStatus();
  part->SetHangUpTime(mTime(5, 5.0));
  // The hang-up time starts at byte 10 + 4 + 1 + 8 = 23, so 27 bytes hold only half of it. The
  // half value is dropped and the time set above stays.
  EXPECT_EQ(Load(*part, Bytes(full.begin(), full.begin() + 27)), 1);
  EXPECT_TRUE(part->GetDialInTime() == mTime(2000, 2, 29, 12, 30, 15.25));
  EXPECT_TRUE(part->GetHangUpTime() == mTime(5, 5.0));
  EXPECT_EQ(part->GetPercentFixed(), -1.0);

  for (uint32_t left : {0u, 10u, 4096u}) {
    Bytes hostile = Header(1);
    PutLe(hostile, 1, 4);
    hostile.push_back(1);
    // These 28 zeros fill the two times, the solution and the percentage (8 + 8 + 4 + 8), which
    // puts the next four bytes exactly at the user name's length.
    hostile.insert(hostile.end(), 28, 0);
    PutLe(hostile, 0x7FFFFFFF, 4);  // user name length
    hostile.insert(hostile.end(), left, 'u');
    StatusPtr s = NewStatus();
    EXPECT_EQ(Load(*s, hostile), 1);
    // The name ends up with the characters that are really there, not with the length claimed.
    EXPECT_EQ(s->GetUserNameA().GetLength(), static_cast<int>(left));
  }
}

// The app must be in place before the first record is made, or that report is missed. Raw pointers
// are used so that the test itself decides when each Delete happens: the clone goes first, then
// the original, which must not be touched afterwards.
TEST(CRtcmOnlineStatus, InstanceReports) {
  testing::CountingApp app;
  auto* s = new CRtcmOnlineStatus;
  s->Clone()->Delete();
  EXPECT_EQ(s->Delete(), 1);
  EXPECT_EQ(app.Take(), (std::vector<testing::InstanceCall>{
                            testing::Add("CRtcmOnlineStatus"),
                            testing::Add("CRtcmOnlineStatus"),
                            testing::Remove("CRtcmOnlineStatus"),
                            testing::Remove("CRtcmOnlineStatus")}));
}

}  // namespace
}  // namespace gnssrec
