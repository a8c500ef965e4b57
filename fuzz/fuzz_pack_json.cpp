// SPDX-License-Identifier: BSD-2-Clause
// The tool's pack reader: JSON lines of any shape. Every record it accepts
// stores, reads back as a complete record and converts to the same bytes.
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "toolkit/Records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gnssrec;
  std::istringstream lines(
      std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (std::getline(lines, line)) {
    tool::Json j;
    std::string error;
    if (!tool::ParseRecordLine(line, j, error)) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    RecordPtr<> record = tool::RecordFromJson(j, error);
    if (!record) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    const std::vector<unsigned char> bytes = StoreToBytes(*record);
    LoadResult r = LoadAny(bytes.data(), bytes.size());
    FUZZ_CHECK(r.status == LoadStatus::kOk);
    FUZZ_CHECK(r.size == bytes.size());
    tool::Json again = tool::RecordToJson(*r.record, *r.kind);
    again["class"] = r.kind->class_name;
    RecordPtr<> back = tool::RecordFromJson(again, error);
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(StoreToBytes(*back) == bytes);
  }
  return 0;
}
