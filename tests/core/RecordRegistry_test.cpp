// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/core/RecordRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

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

// The identities the archives of the service carry.
struct KnownClass {
  const char* name;
  uint32_t tag;
  uint32_t checksum;
  uint16_t version;
};
// The order is part of the test: the first test compares entry by entry with RecordKinds. The
// values are written out rather than taken from the classes, so a change that would make stored
// archives unreadable fails here.
constexpr KnownClass kKnown[] = {
    {"CNmeaRecord", 2014, 0x9BE23E2Au, 3},
    {"NetStationList", 2013, 0x190B9CF8u, 2},
    {"CRtcmOnlineStatus", 2012, 0x2E9CB6A9u, 1},
    {"CVRPStatus", 1050, 0x60EF5B34u, 1},
};

TEST(RecordRegistry, ListsEveryClassOnceWithItsHeader) {
  const std::vector<RecordKind>& kinds = RecordKinds();
  // Stops the test on a different count, because the loop indexes kKnown with positions from the
  // registry.
  ASSERT_EQ(kinds.size(), std::size(kKnown));
  for (size_t i = 0; i < kinds.size(); ++i) {
    const RecordKind& kind = kinds[i];
    const KnownClass& want = kKnown[i];
    EXPECT_STREQ(kind.class_name, want.name) << "entry " << i;
    EXPECT_EQ(kind.tag, want.tag) << want.name;
    EXPECT_EQ(kind.checksum, want.checksum) << want.name;
    // The compile-time checksum is the run-time CRC of the name.
    EXPECT_EQ(kind.checksum,
              NameCrc(reinterpret_cast<const unsigned char*>(want.name),
                      static_cast<unsigned>(std::strlen(want.name))))
        << want.name;
    EXPECT_EQ(kind.version_written, want.version) << want.name;
    // A class reads up to the version it writes and no further, which is why version + 1 is
    // refused in the tests below.
    EXPECT_EQ(kind.version_read, want.version) << want.name;

    RecordPtr<> record(kind.create());
    ASSERT_NE(record, nullptr) << want.name;
    EXPECT_EQ(record->GetClassName(), want.name);
    // What the class stores names the class in its header.
    const Bytes bytes = StoreToBytes(*record);
    // Must hold before the first 10 bytes are copied out, or the iterator would run past the end.
    ASSERT_GE(bytes.size(), 10u) << want.name;
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10),
              RecordHeader(want.tag, want.checksum, want.version))
        << want.name;

    // Both lookups return the address of the entry inside RecordKinds, not of a copy, so callers
    // may compare kinds by pointer.
    EXPECT_EQ(FindKind(want.tag, want.checksum), &kind) << want.name;
    EXPECT_EQ(FindKind(want.name), &kind) << want.name;
  }
}

TEST(RecordRegistry, FindKindRefusesWhatItDoesNotKnow) {
  // Each of the two header fields must match, of the same class.
  EXPECT_EQ(FindKind(2014, 0x190B9CF8u), nullptr);
  // Both numbers are known, but the tag is that of NetStationList and the checksum that of
  // CNmeaRecord; matching each on its own would accept the pair.
  EXPECT_EQ(FindKind(2013, 0x9BE23E2Au), nullptr);
  EXPECT_EQ(FindKind(0, 0), nullptr);
  // Names match exactly: a different case or a trailing space is enough for a miss.
  EXPECT_EQ(FindKind("cnmearecord"), nullptr);
  EXPECT_EQ(FindKind("CNmeaRecord "), nullptr);
  EXPECT_EQ(FindKind(""), nullptr);
  // The base class of the records has no entry of its own.
  EXPECT_EQ(FindKind("NotifyData"), nullptr);
}

TEST(RecordPtr, EndsTheRecordWithDelete) {
  testing::CountingApp app;
  {
    RecordPtr<CNmeaRecord> nmea(new CNmeaRecord);
    RecordPtr<> status(new CVRPStatus);  // Delete returns 0: still ended
    RecordPtr<> none;
    // Drops the two reports of construction, so that the calls taken after the block are the ends
    // alone. The balance is not reset by this, or it would come out as -1.
    app.Take();
  }
  EXPECT_EQ(app.balance().at("CNmeaRecord"), 0);
  EXPECT_EQ(app.balance().at("CVRPStatus"), 0);
  const auto calls = app.Take();
  // One call for each of the two records; the empty pointer `none` must add nothing.
  EXPECT_EQ(calls.size(), 2u);
  for (const auto& c : calls) EXPECT_FALSE(c.add) << c;
}

// One sample record of each class, with content in every field kind.
RecordPtr<> Sample(std::string_view class_name) {
  if (class_name == "CNmeaRecord") {
    RecordPtr<CNmeaRecord> r(new CNmeaRecord);
    *r = "$GPGGA,1,2,3*00";
    r->SetUserName("user");
    r->SetGroupName("group");
    r->SetReceiveTime(1.5);
    r->SetCreatorName("creator");
    // The typed pointer gives up the record and the general one takes it over, so it is ended
    // once.
    return RecordPtr<>(r.release());
  }
  if (class_name == "NetStationList") {
    RecordPtr<NetStationList> r(new NetStationList(3, 4));
    r->AddStation(1, "Alpha", 1.5, 2.5, 3.5, 7, true);
    r->AddStation(2, "B", -1, 0, 1, -1, false);
    return RecordPtr<>(r.release());
  }
  if (class_name == "CRtcmOnlineStatus") {
    RecordPtr<CRtcmOnlineStatus> r(new CRtcmOnlineStatus);
    r->SetDialInSeconds(100.0);
    r->SetHangUpSeconds(200.0);
    r->SetUserName("user");
    r->SetConnection("c");
    return RecordPtr<>(r.release());
  }
  // Reached for CVRPStatus and for any name not handled above, so a new class needs its own branch
  // before this or it silently gets a CVRPStatus.
  RecordPtr<CVRPStatus> r(new CVRPStatus);
  unsigned char sats[] = {1, 2, 3};
  r->AddBaseline(1, 2, 3, 4, sats);
  r->AddStation(5, 6, 7);
  return RecordPtr<>(r.release());
}

TEST(LoadAny, ReadsRecordsBackToBackAndStopsAtTheEnd) {
  Bytes stream;
  std::vector<Bytes> parts;
  for (const KnownClass& c : kKnown) {
    // Each record is kept on its own as well as appended to the stream, to give the expected size
    // and bytes for its turn.
    parts.push_back(StoreToBytes(*Sample(c.name)));
    stream.insert(stream.end(), parts.back().begin(), parts.back().end());
  }
  SOArchive ar = SOArchive::ForLoading(stream.data(),
                                       static_cast<uint32_t>(stream.size()));
  uint32_t at = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    LoadResult r = LoadAny(ar);
    ASSERT_EQ(r.status, LoadStatus::kOk) << kKnown[i].name;
    ASSERT_NE(r.record, nullptr);
    EXPECT_STREQ(r.kind->class_name, kKnown[i].name);
    EXPECT_EQ(r.record->GetClassName(), kKnown[i].name);
    EXPECT_EQ(r.tag, kKnown[i].tag);
    EXPECT_EQ(r.checksum, kKnown[i].checksum);
    EXPECT_EQ(r.version, kKnown[i].version);
    EXPECT_EQ(r.size, parts[i].size()) << kKnown[i].name;
    // The reported size belongs to one record, not to the stream, so the sum has to agree with the
    // cursor after each step.
    at += r.size;
    EXPECT_EQ(ar.Used(), at) << kKnown[i].name;
    // The loaded record is the stored one.
    EXPECT_EQ(Hex(StoreToBytes(*r.record)), Hex(parts[i])) << kKnown[i].name;
  }
  // With no bytes left the result is a short header, not a status of its own; a reading loop ends
  // on that.
  const LoadResult end = LoadAny(ar);
  EXPECT_EQ(end.status, LoadStatus::kShortHeader);
  EXPECT_EQ(end.record, nullptr);
  EXPECT_EQ(ar.Used(), at);
}

TEST(LoadAny, RefusedHeadersLeaveTheCursor) {
  const Bytes good = StoreToBytes(*Sample("NetStationList"));
  struct Case {
    const char* what;
    Bytes bytes;
    LoadStatus status;
    // A header that is too new still names a known class, so the caller learns which one; a
    // foreign or short header leaves the kind null.
    bool kind_set;
  };
  Bytes foreign_tag = good;
  // Turns 2013 into 2012, which is the tag of CRtcmOnlineStatus. The checksum still belongs to
  // NetStationList, so the header is foreign although its tag is known.
  foreign_tag[0] ^= 1;
  Bytes foreign_checksum = good;
  foreign_checksum[7] ^= 0x80;
  Bytes newer = good;
  // One above version 2, the newest this class reads.
  newer[8] = 3;
  Bytes much_newer = good;
  much_newer[9] = 1;  // version 258
  const Case cases[] = {
      {"foreign tag", foreign_tag, LoadStatus::kForeign, false},
      {"foreign checksum", foreign_checksum, LoadStatus::kForeign, false},
      {"version 3", newer, LoadStatus::kTooNew, true},
      {"version 258", much_newer, LoadStatus::kTooNew, true},
      {"9 bytes", Bytes(good.begin(), good.begin() + 9),
       LoadStatus::kShortHeader, false},
      {"nothing", Bytes{}, LoadStatus::kShortHeader, false},
  };
  for (const Case& c : cases) {
    Bytes copy = c.bytes;
    copy.push_back(0);  // a byte beyond the archive, never to be read
    // The size comes from the case, not from the copy, which keeps the added byte outside the
    // archive.
    SOArchive ar = SOArchive::ForLoading(copy.data(),
                                         static_cast<uint32_t>(c.bytes.size()));
    const LoadResult r = LoadAny(ar);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.record, nullptr) << c.what;
    EXPECT_EQ(r.size, 0u) << c.what;
    EXPECT_EQ(ar.Used(), 0u) << c.what;
    EXPECT_EQ(r.kind != nullptr, c.kind_set) << c.what;
    // A refused header is still reported field by field if all 10 bytes were there, so a caller
    // can say what it met.
    if (c.bytes.size() >= 10) {
      // Put together from the low byte up. The top byte is widened to unsigned before the shift,
      // since a value of 0x80 or more shifted by 24 does not fit in an int.
      EXPECT_EQ(r.tag, c.bytes[0] | c.bytes[1] << 8 | c.bytes[2] << 16 |
                           static_cast<uint32_t>(c.bytes[3]) << 24)
          << c.what;
      EXPECT_EQ(r.version, c.bytes[8] | c.bytes[9] << 8) << c.what;
    }
  }
}

// Serialize reads the header before it decides: a refused header moves the
// cursor by the header bytes that were there and leaves the record as it was.
TEST(RecordSerialize, RefusedHeaderMovesTheCursorByWhatWasRead) {
  for (const KnownClass& c : kKnown) {
    const Bytes good = StoreToBytes(*Sample(c.name));
    Bytes foreign = good;
    foreign[1] ^= 0x40;
    Bytes newer = good;
    newer[8] = static_cast<unsigned char>(c.version + 1);
    struct Case {
      const char* what;
      Bytes bytes;
      // Tag, checksum and version are read in turn, and one that does not fit is passed over. With
      // 3 bytes neither 4-byte field fits but the 2-byte version does, so 2 are used; 6 bytes give
      // 4 + 2; 9 bytes give 4 + 4, and the last one is left.
      uint32_t used;
    };
    const Case cases[] = {
        {"foreign tag", foreign, 10},
        {"newer version", newer, 10},
        // The checksum no longer fits, the version still does.
        {"6 bytes", Bytes(good.begin(), good.begin() + 6), 6},
        {"9 bytes, foreign", Bytes(foreign.begin(), foreign.begin() + 9), 8},
        {"3 bytes", Bytes(good.begin(), good.begin() + 3), 2},
    };
    for (const Case& k : cases) {
      // A new filled record for each case, so that a change made by one refusal cannot hide the
      // next.
      RecordPtr<> record = Sample(c.name);
      const Bytes before = StoreToBytes(*record);
      uint32_t used = 0;
      EXPECT_EQ(testing::Load(*record, k.bytes, &used), 0)
          << c.name << " " << k.what;
      EXPECT_EQ(used, k.used) << c.name << " " << k.what;
      EXPECT_EQ(Hex(StoreToBytes(*record)), Hex(before))
          << c.name << " " << k.what;
    }
  }
}

// Hand-built archives of older versions and hostile counts: the layout of
// the header's version decides what complete means.

TEST(LoadAny, TellsACutShortRecordOfEveryVersion) {
  const Bytes nmea_v1 =
      Concat({RecordHeader(2014, 0x9BE23E2Au, 1), Text("$GPGGA,1*00")});
  const Bytes nmea_v2 =
      Concat({RecordHeader(2014, 0x9BE23E2Au, 2), Text("$GPGGA"), Text("u"),
              Text("g"), Le(0, 8), Le(0, 8), Text("555")});
  const Bytes list_v1 =
      Concat({RecordHeader(2013, 0x190B9CF8u, 1), Le(1, 4), Le(9, 4),
              Text("Base"), Le(0, 8), Le(0, 8), Le(0, 8), Le(3, 4), Le(12, 4)});
  struct Case {
    const char* what;
    Bytes whole;
  };
  const Case cases[] = {
      {"CNmeaRecord v1", nmea_v1},
      {"CNmeaRecord v2", nmea_v2},
      {"NetStationList v1", list_v1},
      {"CNmeaRecord v3", StoreToBytes(*Sample("CNmeaRecord"))},
      {"NetStationList v2", StoreToBytes(*Sample("NetStationList"))},
      {"CRtcmOnlineStatus v1", StoreToBytes(*Sample("CRtcmOnlineStatus"))},
      {"CVRPStatus v1", StoreToBytes(*Sample("CVRPStatus"))},
  };
  for (const Case& c : cases) {
    // Whole: every byte taken, no more (a byte follows that is not read).
    Bytes longer = c.whole;
    // The extra byte lies inside this archive, unlike the one added to `part`: a loader that reads
    // past its version's last field would report a larger size.
    longer.push_back(0xAB);
    const LoadResult whole = LoadAny(longer.data(), longer.size());
    EXPECT_EQ(whole.status, LoadStatus::kOk) << c.what;
    EXPECT_EQ(whole.size, c.whole.size()) << c.what;
    // Cuts fall between fields as well as inside them, so completeness cannot be judged by looking
    // for a partly read value alone.
    for (size_t cut = 10; cut < c.whole.size(); ++cut) {
      Bytes part(c.whole.begin(), c.whole.begin() + cut);
      part.push_back(0xAB);  // beyond the archive
      SOArchive ar =
          SOArchive::ForLoading(part.data(), static_cast<uint32_t>(cut));
      const LoadResult r = LoadAny(ar);
      // Fatal, so a wrong layout stops at its first bad cut instead of failing at each of the
      // following ones.
      ASSERT_EQ(r.status, LoadStatus::kTruncated) << c.what << " cut " << cut;
      EXPECT_NE(r.record, nullptr) << c.what;
      // The rest counts as used even where the last bytes were too few for a field, which leaves
      // nothing behind for a next call to mistake for a header.
      EXPECT_EQ(r.size, cut) << c.what << " cut " << cut;
      EXPECT_EQ(ar.Used(), cut) << c.what << " cut " << cut;
    }
  }
}

// Covers counts that the bytes cannot back, in both directions. A large one must stop at the end
// of the archive instead of running for two billion rounds, and a negative one, such as 0xFFFFFFFB
// for -5 in 32 bits, must mean no entries.
TEST(LoadAny, HostileCountsAndVersionZero) {
  struct Case {
    const char* what;
    Bytes bytes;
    LoadStatus status;
  };
  const Case cases[] = {
      // A count far beyond the bytes: the record ends with the archive.
      {"station count 2^31-1",
       Concat(
           {RecordHeader(2013, 0x190B9CF8u, 2), Le(0x7FFFFFFF, 4), Le(1, 4)}),
       LoadStatus::kTruncated},
      {"baseline count 2^32-1",
       Concat({RecordHeader(1050, 0x60EF5B34u, 1), Le(0, 8), Le(0, 2),
               Le(0xFFFFFFFF, 4)}),
       LoadStatus::kTruncated},
      {"text length beyond the end",
       Concat({RecordHeader(2014, 0x9BE23E2Au, 1), Le(1000, 4), Text("ab")}),
       LoadStatus::kTruncated},
      // Counts and lengths of 0 or below read nothing more.
      {"station count -5",
       Concat({RecordHeader(2013, 0x190B9CF8u, 2), Le(0xFFFFFFFB, 4), Le(1, 4),
               Le(2, 4)}),
       LoadStatus::kOk},
      {"text length -1",
       Concat({RecordHeader(2014, 0x9BE23E2Au, 1), Le(-1, 4)}),
       LoadStatus::kOk},
      {"CNmeaRecord v0", RecordHeader(2014, 0x9BE23E2Au, 0), LoadStatus::kOk},
      {"NetStationList v0", RecordHeader(2013, 0x190B9CF8u, 0),
       LoadStatus::kOk},
      {"CRtcmOnlineStatus v0", RecordHeader(2012, 0x2E9CB6A9u, 0),
       LoadStatus::kOk},
      {"CVRPStatus v0", RecordHeader(1050, 0x60EF5B34u, 0), LoadStatus::kOk},
  };
  for (const Case& c : cases) {
    const LoadResult r = LoadAny(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(r.status, c.status) << c.what;
    // Holds for both statuses: a truncated record uses up the archive, and the kOk cases are built
    // without a spare byte.
    EXPECT_EQ(r.size, c.bytes.size()) << c.what;
    EXPECT_NE(r.record, nullptr) << c.what;
  }
}

TEST(LoadAny, NeedsALoadingArchive) {
  Bytes bytes = StoreToBytes(*Sample("CVRPStatus"));
  SOArchive storing(bytes.data(), static_cast<uint32_t>(bytes.size()),
                    SOArchive::kStoring);
  // The buffer holds a valid record, so the refusal comes from the direction of the archive; it is
  // reported like a short header, and so is a null buffer whatever size is given.
  EXPECT_EQ(LoadAny(storing).status, LoadStatus::kShortHeader);
  EXPECT_EQ(storing.Used(), 0u);
  EXPECT_EQ(LoadAny(nullptr, 100).status, LoadStatus::kShortHeader);
}

TEST(LoadAny, AnEntryWithoutALoaderLoadsThroughSerialize) {
  // A copy of the entry, so taking the loader away leaves the registry as it is for the other
  // tests.
  RecordKind kind = *FindKind("CVRPStatus");
  kind.load = nullptr;
  const std::vector<RecordKind> kinds = {kind};
  const Bytes bytes = StoreToBytes(*Sample("CVRPStatus"));
  Bytes copy = bytes;
  SOArchive ar =
      SOArchive::ForLoading(copy.data(), static_cast<uint32_t>(copy.size()));
  const LoadResult r = LoadAny(ar, kinds);
  ASSERT_EQ(r.status, LoadStatus::kOk);
  // The result points into the table passed in, so that table has to outlive any use of r.kind.
  EXPECT_EQ(r.kind, &kinds[0]);
  EXPECT_EQ(r.size, bytes.size());
  ASSERT_NE(r.record, nullptr);
  EXPECT_EQ(Hex(StoreToBytes(*r.record)), Hex(bytes));
  // The registry's own classes are not in this table.
  SOArchive other =
      SOArchive::ForLoading(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // An empty table knows no class, so even a valid record is foreign. The temporary table ends
  // with this statement, and just the status is read from the result.
  EXPECT_EQ(LoadAny(other, {}).status, LoadStatus::kForeign);
}

// A record whose BinarySize is off by `error` bytes: StoreToBytes must
// still return exactly what Serialize writes.
class Miscounted : public NotifyData {
 public:
  // RefCount is a virtual base and is constructed from here. Negative errors make BinarySize too
  // small, positive ones too large.
  Miscounted(long error, int values)
      : RefCount("Miscounted"), error_(error), values_(values) {}
  NotifyData* Clone() override { return new Miscounted(error_, values_); }
  int Delete() override {
    delete this;
    return 1;
  }
  int Serialize(SOArchive& archive) override {
    // Mixed widths, so that a value that does not fit may be followed by one
    // that does.
    for (int i = 0; i < values_; ++i) {
      // 1 + 8 + 2 = 11 bytes a round. With 3 values and an error of -4, BinarySize says 29 of 33:
      // after 23 bytes the third double has no room, yet the 2-byte value behind it would fit, so
      // the number of bytes used does not show where the gap is.
      archive << static_cast<unsigned char>(i) << static_cast<double>(i)
              << static_cast<unsigned short>(i);
    }
    return 1;
  }
  // Can be negative, for instance -3000 with no values, so a caller cannot use it as a buffer size
  // unchecked.
  long BinarySize() override { return 11L * values_ + error_; }

 private:
  long error_;
  int values_;
};

// Builds the same bytes without SOArchive, so an error in the archive's own writing cannot cancel
// out in the comparison.
Bytes Expected(int values) {
  Bytes out;
  for (int i = 0; i < values; ++i) {
    PutLe(out, static_cast<unsigned>(i), 1);
    double d = i;
    uint64_t bits;
    // Takes the bit pattern of the double; converting d to an integer would give its value
    // instead.
    std::memcpy(&bits, &d, sizeof bits);
    PutLe(out, bits, 8);
    PutLe(out, static_cast<unsigned>(i), 2);
  }
  return out;
}

TEST(StoreToBytes, ReturnsWhatSerializeWritesWhateverBinarySizeSays) {
  // From exact through slightly and grossly too small to too large. With 40 values, 440 bytes are
  // written, and -3000 still makes the reported size negative; with 100 the surplus must be cut
  // off the result.
  for (long error : {0L, -1L, -4L, -11L, -50L, -300L, -3000L, 5L, 100L}) {
    for (int values : {0, 1, 3, 40}) {
      RecordPtr<> r(new Miscounted(error, values));
      EXPECT_EQ(Hex(StoreToBytes(*r)), Hex(Expected(values)))
          << "error " << error << " values " << values;
    }
  }
  // The online status writes 4 bytes fewer than BinarySize says.
  RecordPtr<> status = Sample("CRtcmOnlineStatus");
  EXPECT_EQ(static_cast<long>(StoreToBytes(*status).size()),
            status->BinarySize() - 4);
}

}  // namespace
}  // namespace gnssrec
