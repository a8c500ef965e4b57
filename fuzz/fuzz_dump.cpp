// The tool's record dispatcher over a stream of records: every record it
// loads completely goes to JSON and back to the same bytes.
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using gnssrec::tool::LoadedRecord;
  // An exact-size copy, so that reading past the end is caught.
  std::unique_ptr<char[]> copy(new char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  const std::string_view bytes(copy.get(), size);
  size_t offset = 0;
  while (offset < bytes.size()) {
    LoadedRecord r = gnssrec::tool::ReadRecord(bytes.substr(offset));
    if (!r.record) break;
    FUZZ_CHECK(r.size > 0 && r.size <= bytes.size() - offset);
    const gnssrec::tool::Json j =
        gnssrec::tool::RecordToJson(*r.record, r.class_name);
    gnssrec::tool::Json object = j;
    object["class"] = r.class_name;
    std::string error;
    gnssrec::tool::RecordPtr back =
        gnssrec::tool::RecordFromJson(object, error);
    FUZZ_CHECK(back != nullptr);
    if (r.status == LoadedRecord::Status::kOk) {
      FUZZ_CHECK(gnssrec::tool::StoreRecord(*back) ==
                 bytes.substr(offset, r.size));
    }
    offset += r.size;
  }
  return 0;
}
