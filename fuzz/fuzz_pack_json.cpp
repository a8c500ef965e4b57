// The tool's pack reader: JSON lines of any shape. Every record it accepts
// stores, reads back as a complete record and converts to the same bytes.
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using gnssrec::tool::Json;
  using gnssrec::tool::LoadedRecord;
  std::istringstream lines(
      std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (std::getline(lines, line)) {
    const Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    std::string error;
    gnssrec::tool::RecordPtr record = gnssrec::tool::RecordFromJson(j, error);
    if (!record) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    const std::string bytes = gnssrec::tool::StoreRecord(*record);
    LoadedRecord r = gnssrec::tool::ReadRecord(bytes);
    FUZZ_CHECK(r.status == LoadedRecord::Status::kOk);
    FUZZ_CHECK(r.size == bytes.size());
    Json again = gnssrec::tool::RecordToJson(*r.record, r.class_name);
    again["class"] = r.class_name;
    gnssrec::tool::RecordPtr back = gnssrec::tool::RecordFromJson(again, error);
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(gnssrec::tool::StoreRecord(*back) == bytes);
  }
  return 0;
}
