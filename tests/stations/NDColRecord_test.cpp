// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/stations/NDColRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/stations/internal/AlarmCondition.h"
#include "support/CountingApp.h"

namespace gnssrec {
namespace {

// The address of a static int stands in for a sender: non-null and the same on each call, so tests
// can compare it. No object lies behind it, so it must never be dereferenced.
ARtcmInterface* FakeSender() {
  static int token;
  return reinterpret_cast<ARtcmInterface*>(&token);
}

// The group name falls back to the user name until one is set, so it is read once between the two
// setters. The record has no archive form: Serialize returns -1 in both directions without moving
// the cursor, and BinarySize is -1 too.
TEST(NDColRecord, EmptyRecordAndGroupFallback) {
  NDColRecord r(0, nullptr);
  EXPECT_EQ(r.Length(), 0);
  EXPECT_EQ(r.GetUserNameA(), "");
  EXPECT_EQ(r.GetGroupName(), "");
  EXPECT_EQ(r.GetReceiveTime(), 0.0);
  EXPECT_EQ(r.GetConnectTime(), 0.0);
  EXPECT_EQ(r.GetSender(), nullptr);
  r.SetUserName("user");
  EXPECT_EQ(r.GetGroupName(), "user");
  r.SetGroupName("group");
  EXPECT_EQ(r.GetGroupName(), "group");
  unsigned char buf[4];
  SOArchive store(buf, 4, SOArchive::kStoring);
  SOArchive load(buf, 4, SOArchive::kLoading);
  EXPECT_EQ(r.Serialize(store), -1);
  EXPECT_EQ(r.Serialize(load), -1);
  EXPECT_EQ(store.cursor, buf);
  EXPECT_EQ(load.cursor, buf);
  EXPECT_EQ(r.BinarySize(), -1);
}

TEST(NDColRecord, HostileLengthsNeverCopyOutsideEitherBuffer) {
  // A length beyond 256 keeps the first 256 bytes; a negative one none. The
  // source is an exact-size heap block of the bytes that may be read, so an
  // overread or an overflow of the record's buffer is caught.
  struct Case {
    int length;
    // Expected Length(): the given length clamped to 0..256.
    int kept;
  };
  const Case cases[] = {
      {0, 0},         {5, 5},  {256, 256},          {257, 256},
      {1 << 30, 256}, {-1, 0}, {-2147483647 - 1, 0}};
  for (const Case& c : cases) {
    // With nothing to keep, the block still has one byte, so the empty result comes from the
    // length and not from the null rule tested after the loop.
    const size_t readable = c.kept > 0 ? static_cast<size_t>(c.kept) : 1;
    auto* source = new unsigned char[readable];
    for (size_t i = 0; i < readable; ++i)
      source[i] = static_cast<unsigned char>(i + 1);
    NDColRecord r(c.length, source);
    EXPECT_EQ(r.Length(), c.kept) << "length=" << c.length;
    EXPECT_EQ(std::memcmp(r.Message(), source, static_cast<size_t>(c.kept)), 0)
        << "length=" << c.length;
    // The record outlives its source here and is destroyed at the end of the pass, so it must hold
    // its own bytes and never free the caller's.
    delete[] source;
  }
  NDColRecord no_bytes(12, nullptr);  // a null message is an empty one
  EXPECT_EQ(no_bytes.Length(), 0);
}

TEST(NDColRecord, CloneSharesTheSenderAndCopiesTheBytes) {
  unsigned char bytes[] = {0xD3, 0x00, 0x13, 0x3E};
  NDColRecord r(4, bytes);
  r.SetSender(FakeSender());
  r.SetPhoneNumber("+43");
  r.SetCreatorName("dcol");
  r.SetReceiveTime(1.5);
  r.SetConnectTime(2.5);
  const RecordPtr<NDColRecord> copy(static_cast<NDColRecord*>(r.Clone()));
  EXPECT_EQ(copy->GetSender(), FakeSender());
  EXPECT_NE(copy->Message(), r.Message());
  EXPECT_EQ(copy->Length(), 4);
  EXPECT_EQ(std::memcmp(copy->Message(), bytes, 4), 0);
  EXPECT_EQ(copy->GetPhoneNumber(), "+43");
  EXPECT_EQ(copy->GetCreatorName(), "dcol");
  EXPECT_EQ(copy->GetConnectTime(), 2.5);
  copy->Message()[0] = 0;
  EXPECT_EQ(r.Message()[0], 0xD3);

  // Starting from length 0 shows that assignment brings the length along with the bytes; index 3
  // is the last of the four.
  NDColRecord assigned(0, nullptr);
  assigned = r;
  EXPECT_EQ(assigned.Length(), 4);
  EXPECT_EQ(assigned.Message()[3], 0x3E);
  EXPECT_EQ(assigned.GetSender(), FakeSender());
}

// The app is created before the first record so that it sees every report. A clone counts as an
// instance of its own, and both are reported under a name that differs from the class name.
TEST(NDColRecord, ReportedAsDColBlock) {
  testing::CountingApp app;
  auto* r = new NDColRecord(0, nullptr);
  NotifyData* c = r->Clone();
  EXPECT_EQ(c->Delete(), 1);
  EXPECT_EQ(r->Delete(), 1);
  EXPECT_EQ(app.Take(),
            (std::vector<testing::InstanceCall>{
                testing::Add("DColBlock"), testing::Add("DColBlock"),
                testing::Remove("DColBlock"), testing::Remove("DColBlock")}));
}

// Unlike NDColRecord, this type serializes successfully as nothing: the result is 0, the cursor
// stays and the size is 0.
TEST(AlarmCondition, ValuesCloneIndependenceAndReports) {
  testing::CountingApp app;
  auto* alarm = new AlarmCondition(2.5, 1, "first", '\x80', 2, "second", 3);
  auto* copy = static_cast<AlarmCondition*>(alarm->Clone());
  copy->SetText2("changed");
  EXPECT_EQ(alarm->GetText2(), "second");
  EXPECT_EQ(copy->GetText2(), "changed");
  EXPECT_EQ(copy->GetRealValue(), 2.5);
  EXPECT_EQ(copy->GetNumber1(), 1);
  EXPECT_EQ(copy->GetText1(), "first");
  EXPECT_EQ(copy->GetFlag(), '\x80');
  EXPECT_EQ(copy->GetNumber2(), 2);
  EXPECT_EQ(copy->GetNumber3(), 3);
  // A null text is accepted and reads back as an empty string.
  copy->SetText2(nullptr);
  EXPECT_EQ(copy->GetText2(), "");
  unsigned char buf[2];
  SOArchive ar(buf, 2, SOArchive::kStoring);
  EXPECT_EQ(alarm->Serialize(ar), 0);
  EXPECT_EQ(ar.cursor, buf);
  EXPECT_EQ(alarm->BinarySize(), 0);
  EXPECT_EQ(copy->Delete(), 1);
  EXPECT_EQ(alarm->Delete(), 1);
  EXPECT_EQ(app.Take(),
            (std::vector<testing::InstanceCall>{
                testing::Add("AlarmCondition"), testing::Add("AlarmCondition"),
                testing::Remove("AlarmCondition"),
                testing::Remove("AlarmCondition")}));
}

}  // namespace
}  // namespace gnssrec
