// SPDX-License-Identifier: BSD-2-Clause
// The dump subcommand's JSON Lines are written as text, not through a JSON
// value: every record must come out byte for byte as the JSON object of its
// fields dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "toolkit/Records.h"

namespace {

using namespace gnssrec;
using gnssrec::tool::AppendDumpLine;
using gnssrec::tool::AppendRecordMembers;
using gnssrec::tool::DumpLine;
using gnssrec::tool::RecordToJson;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Every record the bytes hold, loaded as dump loads them, with its text
// against the object's dump. Returns how many there were.
size_t ExpectEveryRecordAsTheObject(const std::string& bytes,
                                    const std::string& where) {
  size_t at = 0, records = 0;
  while (at < bytes.size()) {
    LoadResult r = LoadAny(bytes.data() + at, bytes.size() - at);
    if (r.record == nullptr || r.size == 0) break;
    std::string members = "{";
    AppendRecordMembers(*r.record, *r.kind, members);
    const std::string text =
        members.size() > 1 ? "{" + members.substr(2) + "}" : "{}";
    EXPECT_EQ(text, RecordToJson(*r.record, *r.kind).dump())
        << where << " at offset " << at;
    // The dump line, and the object read back from it (what subscribe
    // prints), as the object of the same members dumps.
    std::string line;
    AppendDumpLine(*r.record, *r.kind, r.version, at, line);
    tool::Json object;
    object["class"] = r.kind->class_name;
    object["offset"] = at;
    object["version"] = r.version;
    const tool::Json fields = RecordToJson(*r.record, *r.kind);
    for (const auto& item : fields.items()) object[item.key()] = item.value();
    EXPECT_EQ(line, object.dump()) << where << " at offset " << at;
    EXPECT_EQ(DumpLine(*r.record, *r.kind, r.version, at).dump(), line)
        << where << " at offset " << at;
    ++records;
    at += r.size;
  }
  return records;
}

TEST(RecordJsonTest, ArchivesAsTheirObjects) {
  const std::string source = GNSSREC_SOURCE_DIR;
  EXPECT_GT(ExpectEveryRecordAsTheObject(
                Slurp(source + "/examples/records.bin"), "records.bin"),
            3u);
  // The fuzz seeds: cut, hostile and old-version records of every class.
  size_t seeds = 0, records = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(source + "/fuzz/corpus")) {
    if (!entry.is_regular_file()) continue;
    ++seeds;
    records += ExpectEveryRecordAsTheObject(Slurp(entry.path().string()),
                                            entry.path().string());
  }
  EXPECT_GT(seeds, 20u);
  EXPECT_GT(records, 20u);
}

TEST(RecordJsonTest, HostileValuesAsTheirObjects) {
  // Texts with quotes, backslashes, controls and 8-bit bytes; doubles that
  // are not finite, negative zero and whole numbers.
  const std::string odd = std::string("q\"b\\c\x01\x7f\xe9\xff\0z", 11);
  RecordPtr<CNmeaRecord> nmea(new CNmeaRecord);
  *nmea = CString(odd);
  nmea->SetUserName(CString("anna"));
  nmea->SetGroupName(CString(odd));
  nmea->SetReceiveTime(std::nan("0x123"));
  nmea->SetConnectTime(-0.0);
  RecordPtr<NetStationList> stations(new NetStationList(7, 8));
  stations->AddStation(1, CString(odd), 1e300, -INFINITY, 4.0, 2, false);
  stations->AddStation(2, CString(""), 0.1, 5e-324, -0.0, -1, true);
  RecordPtr<NetStationList> empty(new NetStationList(0, 0));
  RecordPtr<CRtcmOnlineStatus> online(new CRtcmOnlineStatus);
  online->SetDialInSeconds(1482082202.099);
  online->SetHangUpSeconds(INFINITY);
  RecordPtr<CVRPStatus> vrp(new CVRPStatus);
  const std::vector<NotifyData*> records = {
      nmea.get(), stations.get(), empty.get(), online.get(), vrp.get()};
  for (NotifyData* record : records) {
    std::vector<unsigned char> bytes(static_cast<size_t>(record->BinarySize()));
    SOArchive out(bytes.data(), static_cast<uint32_t>(bytes.size()),
                  SOArchive::kStoring);
    ASSERT_GT(record->Serialize(out), 0);
    EXPECT_EQ(ExpectEveryRecordAsTheObject(
                  std::string(bytes.begin(), bytes.end()), "hostile record"),
              1u);
  }
}

}  // namespace
