// SPDX-License-Identifier: BSD-2-Clause
// Every bit-flip pattern at every byte and every truncation of a golden
// archive of each class: no crash, no sanitizer finding, changed headers
// refused.
#include <gtest/gtest.h>

#include <string_view>

#include "gnssrec/gnssrec.h"
#include "support/Bytes.h"

namespace gnssrec {
namespace {

using testing::Bytes;
using testing::Load;
using testing::Store;

struct Golden {
  const char* name;
  NotifyData* (*make)();
  Bytes bytes;
  unsigned short version;
};

// A stored record with content for each class of the registry; a class
// without a sample here fails the sweep.
Bytes SampleBytes(std::string_view name) {
  if (name == "NetStationList") {
    RecordPtr<NetStationList> list(new NetStationList(3, 4));
    list->AddStation(1, "Alpha", 1.5, 2.5, 3.5, 7, true);
    list->AddStation(2, "B", -1, 0, 1, -1, false);
    return Store(*list);
  }
  if (name == "CNmeaRecord") {
    RecordPtr<CNmeaRecord> r(new CNmeaRecord);
    *r = "$GPGGA,1,2,3*00";
    r->SetUserName("u");
    r->SetCreatorName("creator");
    return Store(*r);
  }
  if (name == "CRtcmOnlineStatus") {
    RecordPtr<CRtcmOnlineStatus> s(new CRtcmOnlineStatus);
    s->SetUserName("user");
    s->SetConnection("c");
    return Store(*s);
  }
  if (name == "CVRPStatus") {
    RecordPtr<CVRPStatus> v(new CVRPStatus);
    unsigned char sats[] = {1, 2, 3};
    v->AddBaseline(1, 2, 3, 4, sats);
    v->AddStation(5, 6, 7);
    return Store(*v);
  }
  return {};
}

std::vector<Golden> Goldens() {
  std::vector<Golden> out;
  for (const RecordKind& kind : RecordKinds()) {
    const Bytes bytes = SampleBytes(kind.class_name);
    EXPECT_FALSE(bytes.empty()) << "no sample of " << kind.class_name;
    out.push_back({kind.class_name, kind.create, bytes, kind.version_read});
  }
  return out;
}

TEST(ArchiveSweep, EveryFlipAndTruncation) {
  for (const Golden& g : Goldens()) {
    for (size_t at = 0; at < g.bytes.size(); ++at) {
      for (unsigned char pattern : {0x01, 0x80, 0xFF, 0x5A}) {
        Bytes flipped = g.bytes;
        flipped[at] ^= pattern;
        RecordPtr<> r(g.make());
        const int result = Load(*r, flipped);
        if (at < 8) {
          EXPECT_EQ(result, 0) << g.name << " tag or checksum byte " << at;
        } else if (at < 10) {
          const unsigned version = flipped[8] | (flipped[9] << 8);
          EXPECT_EQ(result, version <= g.version ? 1 : 0)
              << g.name << " version " << version;
        } else {
          EXPECT_EQ(result, 1) << g.name << " body byte " << at;
        }
        if (result == 1) Store(*r);  // what was loaded can be stored again
      }
    }
    for (size_t cut = 0; cut < g.bytes.size(); ++cut) {
      RecordPtr<> r(g.make());
      EXPECT_EQ(
          Load(*r, Bytes(g.bytes.begin(),
                         g.bytes.begin() + static_cast<long>(cut))),
          cut >= 8 ? 1
                   : 0)  // tag and checksum read, a missing version counts as 0
          << g.name << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace gnssrec
