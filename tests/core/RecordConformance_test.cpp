// SPDX-License-Identifier: BSD-2-Clause
// The rules every serializable record class keeps, checked for each class
// of the registry: a class's traits below and its line in `Registered` give
// it the whole suite (EveryRegisteredClassIsInTheSuite fails until they do).
// The per-class test files keep only their class's own rules.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gnssrec/core/internal/KindOf.h"
#include "gnssrec/gnssrec.h"
#include "support/Bytes.h"
#include "support/CountingApp.h"

namespace gnssrec {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::Hex;
using testing::Le;
using testing::PutLe;
using testing::RecordHeader;
using testing::Text;

// A whole record of an older version, as a host of that version wrote it.
struct Older {
  // Must stay below the class's version_written, which VersionZeroAndOlderVersions asserts.
  // Version 0 needs no entry, since that test builds its header itself.
  uint16_t version;
  Bytes bytes;
};

// What the suite needs of a class beyond its registry entry: a record with
// content in every field, what BinarySize counts beyond the bytes written,
// whole records of its older versions, and the table LoadAny searches.
struct NmeaTraits {
  using Record = CNmeaRecord;
  // Zero claims that BinarySize equals the stored length exactly: RoundTripCloneAndBinarySize adds
  // this number to the length before comparing, for a filled record and for an empty one.
  static constexpr long kUnwritten = 0;
  static RecordPtr<Record> Sample() {
    RecordPtr<Record> r(new Record);
    *r = "$GPGGA,120000,4807.038,N*47";
    r->SetUserName("user");
    r->SetGroupName("group");
    r->SetReceiveTime(1.25);
    r->SetConnectTime(-2.5);
    r->SetPhoneNumber("+49 30");
    r->SetCreatorName("creator");
    return r;
  }
  static std::vector<Older> OlderVersions() {
    // Tag and checksum name the class and are the same in both headers; the version, the last
    // argument, tells the loader which of the two bodies follows.
    const Bytes h1 = RecordHeader(2014, 0x9BE23E2Au, 1);
    const Bytes h2 = RecordHeader(2014, 0x9BE23E2Au, 2);
    return {{1, Concat({h1, Text("$GPGGA,1*00")})},
            {2, Concat({h2, Text("$GPGGA"), Text("u"), Text(""), Le(0, 8),
                        Le(0, 8), Text("555")})}};
  }
  // Returns the registry's own table, not a copy: LoadAnyRecognisesTheClass compares addresses of
  // entries, so repeated calls have to give the same object.
  static const std::vector<RecordKind>& Kinds() { return RecordKinds(); }
};

struct StationListTraits {
  using Record = NetStationList;
  static constexpr long kUnwritten = 0;
  static RecordPtr<Record> Sample() {
    RecordPtr<Record> r(new Record(3, 4));
    r->AddStation(1, "Alpha", 1.5, 2.5, 3.5, 7, true);
    // An empty name and negative numbers beside the plain first station, so round trips and cuts
    // also cross a text without characters.
    r->AddStation(-2, "", -1, 0, 1e300, -1, false);
    return r;
  }
  static std::vector<Older> OlderVersions() {
    // The body announces one station and holds one, so a cut at any point after the header has to
    // be noticed, inside the name as well as between two numbers.
    return {{1, Concat({RecordHeader(2013, 0x190B9CF8u, 1), Le(1, 4), Le(9, 4),
                        Text("Base"), Le(0, 8), Le(0, 8), Le(0, 8), Le(3, 4),
                        Le(12, 4)})}};
  }
  static const std::vector<RecordKind>& Kinds() { return RecordKinds(); }
};

struct OnlineStatusTraits {
  using Record = CRtcmOnlineStatus;
  static constexpr long kUnwritten = 4;  // BinarySize counts 4 unwritten bytes
  static RecordPtr<Record> Sample() {
    RecordPtr<Record> r(new Record);
    r->SetBmpIndex(4);
    r->SetIsOnline(false);
    r->SetDialInSeconds(1e9);
    r->SetHangUpSeconds(1e9 + 60);
    r->SetPercentFixed(87.5);
    r->SetUserName("ann");
    r->SetPhoneNumber("0");
    r->SetValid(true);
    r->SetConnection("ntrip");
    r->SetIsVirtualRefStation(true);
    double ref[3] = {4075580.5, 931853.25, 4801568.125};
    r->SetReferencePosition(ref);
    return r;
  }
  // Empty because the class writes version 1, and the suite makes the version 0 record for each
  // class by itself.
  static std::vector<Older> OlderVersions() { return {}; }
  static const std::vector<RecordKind>& Kinds() { return RecordKinds(); }
};

struct VrpStatusTraits {
  using Record = CVRPStatus;
  static constexpr long kUnwritten = 0;
  static RecordPtr<Record> Sample() {
    RecordPtr<Record> r(new Record);
    r->SetGpsTime(Gps_Time(2048, 345600.5));
    // The third argument of AddBaseline, 3, equals the length of this array; the second baseline
    // passes 0 there with a null pointer, so a baseline without satellites is stored as well.
    unsigned char sats[] = {3, 7, 19};
    r->AddBaseline(1, 2, 3, 2, sats);
    r->AddBaseline(2, 5, 0, 0, nullptr);
    r->AddStation(5, 6, 7);
    r->SetSetName("net");
    return r;
  }
  static std::vector<Older> OlderVersions() { return {}; }
  static const std::vector<RecordKind>& Kinds() { return RecordKinds(); }
};

// A class that exists only here, registered in a table of its own: it gets
// the same suite, which shows that a new class needs nothing but its entry.
class TestRecord : public NotifyData {
 public:
  // The suite finds the table entry by this name and expects kVersion back from LoadAny, so these
  // constants and the entry made by KindOf must agree.
  static constexpr const char* kClassName = "TestRecord";
  static constexpr unsigned long kTag = 4242;
  static constexpr unsigned short kVersion = 2;

  // RefCount is a virtual base, so the most derived class has to construct it; this is where the
  // class name is handed over for the instance reports.
  TestRecord() : RefCount(kClassName) {}
  // Copies just the two archived fields. The base part, with whatever belongs to the identity of
  // this one instance, is left alone.
  TestRecord& operator=(const TestRecord& o) {
    value = o.value;
    text = o.text;
    return *this;
  }
  NotifyData* Clone() override {
    // RecordPtr holds the copy while it is being filled, so it is ended if the assignment throws;
    // release then hands ownership to the caller.
    RecordPtr<TestRecord> copy(new TestRecord);
    *copy = *this;
    return copy.release();
  }
  // The record is gone when this returns, so a caller must not touch it afterwards.
  int Delete() override {
    delete this;
    return 1;
  }
  // Works in both directions, as the archive dictates, and has no way to report a cut short
  // record; Load below is the variant that does.
  int Serialize(SOArchive& archive) override {
    return Transfer<false>(archive, nullptr);
  }
  // 18 is the 10-byte header, 4 bytes of value and 4 bytes of text length. The sample's "text"
  // adds 4 more, giving 22, which must equal the stored size because kUnwritten is 0.
  long BinarySize() override { return 18 + text.GetLength(); }
  // Loading only: given a storing archive it has to return 0, clear `complete` and write nothing,
  // as RoundTripCloneAndBinarySize checks.
  int Load(SOArchive& archive, bool& complete) {
    return Transfer<true>(archive, &complete);
  }

  int value = 0;
  CString text;

 private:
  // Private, so a record cannot live on the stack or be deleted from outside; Delete is the way to
  // end it, and RecordPtr uses that.
  ~TestRecord() override = default;
  template <bool kLoadOnly>
  int Transfer(SOArchive& archive, bool* complete) {
    return internal::SerializeRecord<kLoadOnly>(
        archive, internal::HeaderOf<TestRecord>(),
        [this] { return BinarySize(); },
        [this](auto& out) {
          // The order here is the archive layout and must match the order of reading below. New
          // fields go at the end, under a higher kVersion.
          out << value;
          internal::StoreText(out, text.view());
        },
        [this](auto& in, uint16_t version) {
          // Each field is read from the version that introduced it. Version 0 reads nothing and
          // keeps both fields; version 1 reads value and leaves text as it was.
          if (version >= 1) in >> value;
          if (version >= 2) {
            // Emptied first, so the old text does not survive when the archive ends before the new
            // one.
            text.Empty();
            internal::LoadText(in, text);
          }
        },
        complete);
  }
};

struct TestRecordTraits {
  using Record = TestRecord;
  static constexpr long kUnwritten = 0;
  static RecordPtr<Record> Sample() {
    RecordPtr<Record> r(new Record);
    r->value = -7;
    r->text = "text";
    return r;
  }
  static std::vector<Older> OlderVersions() {
    // Version 1 has no text: 10 bytes of header and 4 of value make 14, so the suite tries cuts of
    // 10 to 13 bytes.
    return {{1, Concat({RecordHeader(4242,
                                     internal::ClassChecksum("TestRecord"), 1),
                        Le(5, 4)})}};
  }
  static const std::vector<RecordKind>& Kinds() {
    // Built once and kept for the whole run, because results of LoadAny point into this table and
    // are compared with addresses taken in later calls.
    static const std::vector<RecordKind> kinds = [] {
      std::vector<RecordKind> k = RecordKinds();
      k.push_back(internal::KindOf<TestRecord>());
      return k;
    }();
    return kinds;
  }
};

// Every class of the registry, and the test-only one.
using Registered =
    ::testing::Types<NmeaTraits, StationListTraits, OnlineStatusTraits,
                     VrpStatusTraits, TestRecordTraits>;

// The names are listed by hand, apart from `Registered`, so a new class goes into both. TestRecord
// is left out because it is not in the registry. Sets are compared, so the order of the registry
// does not matter here.
TEST(RecordConformance, EveryRegisteredClassIsInTheSuite) {
  const std::set<std::string> suite = {NmeaTraits::Record::kClassName,
                                       StationListTraits::Record::kClassName,
                                       OnlineStatusTraits::Record::kClassName,
                                       VrpStatusTraits::Record::kClassName};
  std::set<std::string> registry;
  for (const RecordKind& kind : RecordKinds()) registry.insert(kind.class_name);
  EXPECT_EQ(registry, suite);
}

template <typename Traits>
class RecordConformance : public ::testing::Test {
 protected:
  using Record = typename Traits::Record;

  // Finds the entry by comparing the characters of the names, not the pointers. A missing entry is
  // a non-fatal failure, and since a reference must be returned, the first entry stands in; the
  // table therefore may not be empty.
  static const RecordKind& Kind() {
    for (const RecordKind& kind : Traits::Kinds()) {
      if (std::string(kind.class_name) == Record::kClassName) return kind;
    }
    ADD_FAILURE() << Record::kClassName << " is not in its table";
    return Traits::Kinds().front();
  }
  // Goes through the entry's create function instead of `new Record`, so the suite also tests what
  // the registry would hand out.
  static RecordPtr<> Fresh() { return RecordPtr<>(Kind().create()); }
  // Serialize from an exact-size heap copy; `used` is where the cursor ends.
  static int Load(NotifyData& record, const Bytes& bytes, uint32_t& used) {
    return testing::Load(record, bytes, &used);
  }
  static LoadResult Any(const Bytes& bytes) {
    Bytes copy = bytes;
    SOArchive ar =
        SOArchive::ForLoading(copy.data(), static_cast<uint32_t>(copy.size()));
    LoadResult r = LoadAny(ar, Traits::Kinds());
    // Checked on each call: the cursor moves by exactly the reported size, which is 0 for a
    // refused header and the whole archive for a truncated record.
    EXPECT_EQ(ar.Used(), r.size) << Record::kClassName;
    return r;
  }
};

TYPED_TEST_SUITE(RecordConformance, Registered);

TYPED_TEST(RecordConformance, RoundTripCloneAndBinarySize) {
  using Self = RecordConformance<TypeParam>;
  RecordPtr<typename Self::Record> sample = TypeParam::Sample();
  const Bytes bytes = StoreToBytes(*sample);
  EXPECT_EQ(sample->BinarySize(),
            static_cast<long>(bytes.size()) + TypeParam::kUnwritten);
  // The empty record is measured too, since a size formula may be right for filled fields and
  // wrong for a fixed part.
  RecordPtr<> empty = Self::Fresh();
  EXPECT_EQ(
      empty->BinarySize(),
      static_cast<long>(StoreToBytes(*empty).size()) + TypeParam::kUnwritten);

  // Records are compared through their stored bytes: a field lost in loading shows up as a
  // difference when the loaded record is stored again.
  RecordPtr<> back = Self::Fresh();
  uint32_t used = 0;
  EXPECT_EQ(Self::Load(*back, bytes, used), 1);
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(Hex(StoreToBytes(*back)), Hex(bytes));
  // The registry's load only loads: on a storing archive it writes nothing.
  Bytes untouched(bytes.size(), 0xEE);
  SOArchive storing(untouched.data(), static_cast<uint32_t>(untouched.size()),
                    SOArchive::kStoring);
  // Starts as true, so the false expected below proves that load itself set it.
  bool complete = true;
  EXPECT_EQ(Self::Kind().load(*back, storing, complete), 0);
  EXPECT_FALSE(complete);
  EXPECT_EQ(storing.Used(), 0u);
  EXPECT_EQ(untouched, Bytes(bytes.size(), 0xEE));
  // Clone copies everything the archive holds.
  RecordPtr<> copy(sample->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetClassName(), sample->GetClassName());
  EXPECT_EQ(Hex(StoreToBytes(*copy)), Hex(bytes));
}

TYPED_TEST(RecordConformance, LoadAnyRecognisesTheClass) {
  using Self = RecordConformance<TypeParam>;
  const Bytes bytes = StoreToBytes(*TypeParam::Sample());
  const LoadResult r = Self::Any(bytes);
  ASSERT_EQ(r.status, LoadStatus::kOk);
  // The same entry, not merely an equal one: LoadAny reports a pointer into the table it was
  // given.
  EXPECT_EQ(r.kind, &Self::Kind());
  EXPECT_EQ(r.size, bytes.size());
  EXPECT_EQ(r.version, TypeParam::Record::kVersion);
  ASSERT_NE(r.record, nullptr);
  EXPECT_EQ(r.record->GetClassName(), TypeParam::Record::kClassName);
  EXPECT_EQ(Hex(StoreToBytes(*r.record)), Hex(bytes));
}

TYPED_TEST(RecordConformance, RefusedHeaderChangesNothingButTheCursor) {
  using Self = RecordConformance<TypeParam>;
  const Bytes good = StoreToBytes(*TypeParam::Sample());
  struct Case {
    const char* what;
    // The header is little-endian: tag in bytes 0 to 3, checksum in 4 to 7, version in 8 and 9.
    size_t at;
    unsigned char flip;
    LoadStatus status;
  };
  const Case cases[] = {
      {"tag", 0, 0x01, LoadStatus::kForeign},
      {"tag high byte", 3, 0x80, LoadStatus::kForeign},
      {"checksum", 4, 0x10, LoadStatus::kForeign},
      {"version + 1", 8, 0, LoadStatus::kTooNew},
      {"version high byte", 9, 0x01, LoadStatus::kTooNew},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    // A flip of 0 would change nothing, so it marks the case that sets the low version byte to one
    // above the current version instead, for instance 3 for TestRecord, which writes 2.
    if (c.flip != 0) {
      bad[c.at] ^= c.flip;
    } else {
      bad[c.at] = static_cast<unsigned char>(TypeParam::Record::kVersion + 1);
    }
    // Starts filled, so that a loader which clears fields before it has accepted the header is
    // caught. release passes the record on, leaving one owner.
    RecordPtr<> record(TypeParam::Sample().release());
    uint32_t used = 0;
    EXPECT_EQ(Self::Load(*record, bad, used), 0) << c.what;
    // Serialize has already read the 10 header bytes when it refuses, while LoadAny, below, puts
    // the decision before any movement of the cursor.
    EXPECT_EQ(used, 10u) << c.what;
    EXPECT_EQ(Hex(StoreToBytes(*record)), Hex(good)) << c.what;
    const LoadResult any = Self::Any(bad);
    EXPECT_EQ(any.status, c.status) << c.what;
    EXPECT_EQ(any.record, nullptr) << c.what;
  }
}

TYPED_TEST(RecordConformance, TruncationStillLoadsAndIsTold) {
  using Self = RecordConformance<TypeParam>;
  const Bytes whole = StoreToBytes(*TypeParam::Sample());
  // Begins at 10, a complete header without any body, and ends one byte short of the whole record.
  for (size_t cut = 10; cut < whole.size(); ++cut) {
    const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
    RecordPtr<> record = Self::Fresh();
    uint32_t used = 0;
    EXPECT_EQ(Self::Load(*record, part, used), 1) << "cut " << cut;
    // May be less than the cut, because a field that does not fit is not taken; LoadAny instead
    // reports all the bytes as used.
    EXPECT_LE(used, cut) << "cut " << cut;
    StoreToBytes(*record);  // what was loaded can be stored again

    const LoadResult any = Self::Any(part);
    EXPECT_EQ(any.status, LoadStatus::kTruncated) << "cut " << cut;
    EXPECT_EQ(any.size, cut) << "cut " << cut;
    EXPECT_NE(any.record, nullptr) << "cut " << cut;
  }
  // One byte less than a header: nothing can be identified, so no record is made.
  EXPECT_EQ(Self::Any(Bytes(whole.begin(), whole.begin() + 9)).status,
            LoadStatus::kShortHeader);
}

TYPED_TEST(RecordConformance, VersionZeroAndOlderVersions) {
  using Self = RecordConformance<TypeParam>;
  const RecordKind& kind = Self::Kind();
  // Version 0 has no body: the record is loaded as it was.
  const Bytes v0 = RecordHeader(kind.tag, kind.checksum, 0);
  RecordPtr<> fresh = Self::Fresh();
  // Stored before the load, as the reference for the fields a version 0 header must leave
  // untouched.
  const Bytes before = StoreToBytes(*fresh);
  uint32_t used = 0;
  EXPECT_EQ(Self::Load(*fresh, v0, used), 1);
  EXPECT_EQ(used, 10u);
  EXPECT_EQ(Hex(StoreToBytes(*fresh)), Hex(before));
  // The same 10 bytes in length as the first cut of the truncation test, but complete here, since
  // completeness is judged by the layout of the header's version.
  EXPECT_EQ(Self::Any(v0).status, LoadStatus::kOk);

  for (const Older& older : TypeParam::OlderVersions()) {
    ASSERT_LT(older.version, kind.version_written);
    const LoadResult whole = Self::Any(older.bytes);
    EXPECT_EQ(whole.status, LoadStatus::kOk) << "version " << older.version;
    EXPECT_EQ(whole.version, older.version);
    EXPECT_EQ(whole.size, older.bytes.size()) << "version " << older.version;
    for (size_t cut = 10; cut < older.bytes.size(); ++cut) {
      const LoadResult r = Self::Any(
          Bytes(older.bytes.begin(), older.bytes.begin() + long(cut)));
      EXPECT_EQ(r.status, LoadStatus::kTruncated)
          << "version " << older.version << " cut " << cut;
    }
  }
}

TYPED_TEST(RecordConformance, InstanceReports) {
  using Self = RecordConformance<TypeParam>;
  const std::string name = TypeParam::Record::kClassName;
  // Made before the first record and outliving the last, so that each construction and each end
  // falls within its life.
  testing::CountingApp app;
  {
    RecordPtr<> record = Self::Fresh();
    RecordPtr<> copy(record->Clone());
    // Storing must not create a record of the class; a temporary one would add two calls to the
    // total below.
    const Bytes bytes = StoreToBytes(*record);
    LoadResult loaded = Self::Any(bytes);
    EXPECT_NE(loaded.record, nullptr);
  }
  std::vector<testing::InstanceCall> named;
  for (const testing::InstanceCall& c : app.Take()) {
    if (c.name == name) named.push_back(c);
  }
  // The three come from Fresh, Clone and LoadAny. A hidden temporary would leave the balance at 0
  // but raise this to 8.
  EXPECT_EQ(named.size(), 6u);  // three records made, three ended
  EXPECT_EQ(app.balance().at(name), 0);
}

}  // namespace
}  // namespace gnssrec
