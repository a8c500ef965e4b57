// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/nmea/CNmeaRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "support/Bytes.h"
#include "support/CountingApp.h"
#include "support/Nmea.h"

namespace gnssrec {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Load;
using testing::PutLe;
using testing::Sentence;
using testing::Store;

// The address of a function-local static gives the same non-null pointer on each call, so a test
// can compare a stored sender with a second call's result. No sender object stands behind it, so
// the pointer may only be stored and compared, never dereferenced.
ARtcmInterface* FakeSender() {
  static int token;
  return reinterpret_cast<ARtcmInterface*>(&token);
}

// Fills each metadata field with a value that differs from its default, so a field that is lost or
// reset shows up. The group differs from the user name because an empty group would otherwise be
// hidden by the fallback. Both times are exact in binary, which lets the tests compare them with
// EXPECT_EQ.
testing::NmeaPtr Full() {
  auto r = Sentence("$GPGGA,1,2*00");
  r->SetUserName("anna");
  r->SetGroupName("survey");
  r->SetReceiveTime(12.5);
  r->SetConnectTime(-3.25);
  r->SetPhoneNumber("+49 89");
  r->SetCreatorName("caster");
  r->SetSender(FakeSender());
  return r;
}

TEST(CNmeaRecordObject, MetadataGroupFallbackAndCopies) {
  testing::NmeaPtr r(new CNmeaRecord);
  EXPECT_EQ(r->GetBufferLen(), 0);
  EXPECT_EQ(r->GetUserNameA(), "");
  EXPECT_EQ(r->GetSender(), nullptr);
  EXPECT_EQ(r->GetReceiveTime(), 0.0);
  r->SetUserName("anna");
  EXPECT_EQ(r->GetGroupName(), "anna");  // empty group: the user name
  r->SetGroupName("survey");
  EXPECT_EQ(r->GetGroupName(), "survey");

  auto full = Full();
  // The clone comes back as a raw NotifyData pointer that no NmeaPtr holds, so the test has to end
  // it itself with Delete.
  CNmeaRecord* copy = static_cast<CNmeaRecord*>(full->Clone());
  EXPECT_EQ(*copy, "$GPGGA,1,2*00");
  EXPECT_EQ(copy->GetSender(), FakeSender());
  EXPECT_EQ(copy->GetPhoneNumber(), "+49 89");
  EXPECT_EQ(copy->GetConnectTime(), -3.25);
  EXPECT_EQ(copy->GetCreatorName(), "caster");
  copy->SetUserName("bert");
  EXPECT_EQ(full->GetUserNameA(), "anna");
  EXPECT_EQ(copy->Delete(), 1);

  // The copy constructor takes the text only.
  struct Probe : CNmeaRecord {
    // RefCount is a virtual base, so the most derived class, here Probe, has to construct it; the
    // initializer in CNmeaRecord's own constructor is not used for this object.
    explicit Probe(const CNmeaRecord& other)
        : RefCount(ClassName), CNmeaRecord(other) {}
  } text_only(*full);
  EXPECT_EQ(text_only, "$GPGGA,1,2*00");
  EXPECT_EQ(text_only.GetSender(), nullptr);
  EXPECT_EQ(text_only.GetReceiveTime(), 0.0);
  EXPECT_EQ(text_only.GetUserNameA(), "");
  EXPECT_STREQ(text_only.GetBuffer(), "$GPGGA,1,2*00");
}

#if defined(__GNUC__) && !defined(_WIN32)
// The virtual slot of a member, as the Itanium C++ ABI encodes a pointer to a
// virtual member function: one more than the slot's byte offset in the
// virtual table. -1 for a member that is not virtual.
template <typename Member>
long SlotOf(Member member) {
  // The encoding takes two words, the function word and the adjustment of this. The check also
  // stops the build where long is narrower than a pointer and the copy below would not fit.
  static_assert(sizeof(Member) == 2 * sizeof(long));
  long words[2];
  std::memcpy(words, &member, sizeof words);
  // A slot's byte offset is a multiple of the pointer size, so adding one makes the word odd; an
  // even word is taken as a plain function address. With 8-byte pointers, slot 3 has offset 24 and
  // is stored as 25, and (25 - 1) / 8 gives 3 again.
  if (words[0] % 2 == 0) return -1;
  return (words[0] - 1) / static_cast<long>(sizeof(void*));
}

// Hosts built against the interface call the getters through these slots:
// the order is the interface's, the concrete class's additions follow it,
// and the getters added later are not virtual.
TEST(CNmeaRecordObject, VirtualSlotOrder) {
  using A = ANmeaRecord;
  using C = CNmeaRecord;
  // The position in this array is the expected slot, counted from the interface's first entry.
  // Reordering the list to match a changed header would defeat the test, as hosts already built
  // would then call the wrong getter.
  const long interface[] = {
      SlotOf(&A::GetType),
      SlotOf(&A::IsValid),
      SlotOf(&A::GetUserNameA),
      SlotOf(&A::GetGroupName),
      SlotOf(&A::GetReceiveTime),
      SlotOf(&A::GetConnectTime),
      SlotOf(&A::GetPhoneNumber),
      SlotOf(&A::GetCreatorName),
      SlotOf(&A::GetSender),
      SlotOf(&A::GGA_GetPos),
      SlotOf(&A::GGA_GetTime),
      SlotOf(&A::GGA_GetHdop),
      SlotOf(&A::GGA_GetQuality),
      SlotOf(&A::GGA_GetNumSats),
      SlotOf(&A::GGK_GetPos),
      SlotOf(&A::GGK_GetTime),
      SlotOf(&A::GGK_GetPdop),
      SlotOf(&A::GGK_GetQuality),
      SlotOf(&A::GGK_GetNumSats),
      SlotOf(&A::ADV110_GetPos),
      SlotOf(&A::CMD_REF_MOV_GetPos),
      SlotOf(&A::CMD_REF_MOV_GetStationID),
      SlotOf(&A::CMD_REF_DIST_GetDistance),
      SlotOf(&A::CMD_DATA_IsOn),
      SlotOf(&A::USER_GetUserId),
      SlotOf(&A::CMD_DATA_Get),
      SlotOf(&A::GetBuffer),
      SlotOf(&A::GetBufferLen),
  };
  // Slots are measured from Clone, so the test fixes the order without assuming where the table's
  // first entries lie. GetType is then expected at clone + 6 and GetBufferLen, the last of 28, at
  // clone + 33.
  const long clone = SlotOf(&NotifyData::Clone);
  EXPECT_EQ(SlotOf(&NotifyData::Delete), clone + 1);
  EXPECT_EQ(SlotOf(&NotifyData::Serialize), clone + 2);
  EXPECT_EQ(SlotOf(&NotifyData::BinarySize), clone + 3);
  // After NotifyData's four come the two entries of its destructor
  // (complete and deleting: it overrides that of the virtual base), then the
  // interface's own.
  for (size_t i = 0; i < std::size(interface); ++i)
    EXPECT_EQ(interface[i], clone + 6 + static_cast<long>(i)) << "slot " << i;
  // These are checked relative to Release only: they must be contiguous and lie after the
  // interface's last slot, but the exact starting slot is left open.
  const long added[] = {
      SlotOf(&C::Release),          SlotOf(&C::SetUserName),
      SlotOf(&C::SetGroupName),     SlotOf(&C::SetReceiveTime),
      SlotOf(&C::SetConnectTime),   SlotOf(&C::SetPhoneNumber),
      SlotOf(&C::SetCreatorName),   SlotOf(&C::CMD_ReqStations),
      SlotOf(&C::GPUID_GetProject), SlotOf(&C::GPUID_GetProjectDetails),
  };
  for (size_t i = 1; i < std::size(added); ++i)
    EXPECT_EQ(added[i], added[0] + static_cast<long>(i)) << "added " << i;
  EXPECT_GT(added[0], interface[std::size(interface) - 1]);
  EXPECT_EQ(SlotOf(&C::GGA_GetCorrectionAge), -1);
  EXPECT_EQ(SlotOf(&C::GGA_GetStationID), -1);
  EXPECT_EQ(SlotOf(&C::SetSender), -1);
}
#endif

TEST(CNmeaRecordObject, InstanceReports) {
  // The counter is set up before the first record so that it sees both constructions. Raw pointers
  // are used because both records must be gone before Take reads the calls.
  testing::CountingApp app;
  auto* r = new CNmeaRecord;
  NotifyData* c = r->Clone();
  c->Delete();
  r->Release();
  EXPECT_EQ(
      app.Take(),
      (std::vector<testing::InstanceCall>{
          testing::Add("CNmeaRecord"), testing::Add("CNmeaRecord"),
          testing::Remove("CNmeaRecord"), testing::Remove("CNmeaRecord")}));
}

TEST(CNmeaRecordArchive, DefaultRecordBytes) {
  testing::NmeaPtr r(new CNmeaRecord);
  EXPECT_EQ(r->BinarySize(), 46);
  const Bytes bytes = Store(*r);
  // The header is ten bytes: the tag 2014 (DE 07 00 00), a four-byte check value and the two-byte
  // version 3, all little-endian. The other 36 are five empty texts of four length bytes each and
  // two doubles of eight.
  EXPECT_EQ(Hex(bytes), "DE 07 00 00 2A 3E E2 9B 03 00 " +
                            std::string("00 00 00 00 00 00 00 00 00 00 00 00 "
                                        "00 00 00 00 00 00 00 00 00 00 00 00 "
                                        "00 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST(CNmeaRecordArchive, RoundTripKeepsAllButTheSender) {
  auto full = Full();
  const Bytes bytes = Store(*full);
  EXPECT_EQ(static_cast<long>(bytes.size()), full->BinarySize());
  // Each text adds only its characters to the 46 bytes, as its length field is already counted
  // there: 13 for the sentence, then 4, 6, 6 and 6, which makes 81.
  EXPECT_EQ(full->BinarySize(), 46 + 13 + 4 + 6 + 6 + 6);
  testing::NmeaPtr back(new CNmeaRecord);
  EXPECT_EQ(Load(*back, bytes), 1);
  EXPECT_EQ(*back, "$GPGGA,1,2*00");
  EXPECT_EQ(back->GetUserNameA(), "anna");
  EXPECT_EQ(back->GetGroupName(), "survey");
  EXPECT_EQ(back->GetReceiveTime(), 12.5);
  EXPECT_EQ(back->GetConnectTime(), -3.25);
  EXPECT_EQ(back->GetPhoneNumber(), "+49 89");
  EXPECT_EQ(back->GetCreatorName(), "caster");
  EXPECT_EQ(back->GetSender(), nullptr);
  // Texts hold any byte.
  auto binary = Sentence(std::string_view("\0\xff,*\n", 5));
  testing::NmeaPtr again(new CNmeaRecord);
  EXPECT_EQ(Load(*again, Store(*binary)), 1);
  // The explicit length matters on both sides, since a C string would end at the leading zero byte
  // and compare as empty.
  EXPECT_EQ(again->view(), std::string_view("\0\xff,*\n", 5));
}

Bytes Header(unsigned short version, uint32_t tag = 2014) {
  return testing::RecordHeader(tag, 0x9BE23E2Au, version);
}

// Mirrors the archive's text format, a four-byte little-endian length and then the bytes without a
// terminator: "S" becomes 01 00 00 00 53.
void PutText(Bytes& b, const std::string& s) {
  PutLe(b, s.size(), 4);
  b.insert(b.end(), s.begin(), s.end());
}

TEST(CNmeaRecordArchive, OlderVersionsLoadWhatTheyHold) {
  // Version 0: an empty sentence, metadata unchanged.
  auto r = Full();
  EXPECT_EQ(Load(*r, Header(0)), 1);
  EXPECT_EQ(r->GetLength(), 0);
  EXPECT_EQ(r->GetUserNameA(), "anna");
  // Version 1: only the sentence.
  Bytes v1 = Header(1);
  PutText(v1, "$PQXR,USER,x*00");
  r = Full();
  EXPECT_EQ(Load(*r, v1), 1);
  EXPECT_EQ(*r, "$PQXR,USER,x*00");
  EXPECT_EQ(r->GetPhoneNumber(), "+49 89");
  // Version 2: everything but the creator.
  Bytes v2 = Header(2);
  PutText(v2, "S");
  PutText(v2, "u");
  PutText(v2, "");
  // Sixteen zero bytes are the two times, both 0.0, which must replace the 12.5 and -3.25 set by
  // Full.
  v2.insert(v2.end(), 16, 0);
  PutText(v2, "p");
  r = Full();
  EXPECT_EQ(Load(*r, v2), 1);
  EXPECT_EQ(*r, "S");
  // The archive's empty group has overwritten "survey", so the getter falls back to the user name
  // just loaded.
  EXPECT_EQ(r->GetGroupName(), "u");
  EXPECT_EQ(r->GetReceiveTime(), 0.0);
  EXPECT_EQ(r->GetPhoneNumber(), "p");
  EXPECT_EQ(r->GetCreatorName(), "caster");
}

TEST(CNmeaRecordArchive, RefusedHeadersChangeNothing) {
  Bytes other_crc = Header(3);
  // Byte 4 is the lowest byte of the check value, so this turns 2A into 2B and leaves tag and
  // version valid.
  other_crc[4] ^= 1;
  const Bytes cases[] = {Header(3, 2013), Header(4), other_crc,
                         Bytes{0xDE, 0x07}, Bytes{}};
  for (const Bytes& bytes : cases) {
    auto r = Full();
    EXPECT_EQ(Load(*r, bytes), 0) << Hex(bytes);
    EXPECT_EQ(*r, "$GPGGA,1,2*00") << Hex(bytes);
    EXPECT_EQ(r->GetCreatorName(), "caster") << Hex(bytes);
  }
}

TEST(CNmeaRecordArchive, TruncatedAndHostileArchives) {
  auto full = Full();
  const Bytes bytes = Store(*full);
  // Starts at 10 because a shorter archive has no complete header and is refused; from there on a
  // load reports success however little of the body follows.
  for (size_t cut = 10; cut <= bytes.size(); ++cut) {
    auto r = Full();
    r->SetReceiveTime(99.0);
    EXPECT_EQ(
        Load(*r, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut))),
        1);
    EXPECT_LE(r->BinarySize(), full->BinarySize()) << "cut " << cut;
  }
  // Cut right after the user name: the group name's length cannot be read
  // and comes out empty, the times keep their old values.
  auto r = Full();
  // 99.0 is neither the archived 12.5 nor the default 0.0, so the check below can tell a kept time
  // from a loaded or a reset one.
  r->SetReceiveTime(99.0);
  EXPECT_EQ(Load(*r, Bytes(bytes.begin(), bytes.begin() + 10 + 4 + 13 + 4 + 4)),
            1);
  EXPECT_EQ(r->GetUserNameA(), "anna");
  EXPECT_EQ(r->GetGroupName(), "anna");  // empty group
  EXPECT_EQ(r->GetReceiveTime(), 99.0);
  // A text that cannot be read is emptied, unlike a time, so the "+49 89" from Full is gone.
  EXPECT_EQ(r->GetPhoneNumber(), "");

  for (uint32_t left : {0u, 10u, 4096u}) {
    Bytes hostile = Header(3);
    // The claimed length is far beyond what follows. The loaded text must be limited to the bytes
    // really present, including none at all.
    PutLe(hostile, 0x7FFFFFFF, 4);
    hostile.insert(hostile.end(), left, 'x');
    testing::NmeaPtr h(new CNmeaRecord);
    EXPECT_EQ(Load(*h, hostile), 1);
    EXPECT_EQ(h->GetBufferLen(), static_cast<int>(left));
  }
}

}  // namespace
}  // namespace gnssrec
