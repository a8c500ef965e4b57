// SPDX-License-Identifier: BSD-2-Clause
// The tool's record dispatcher over a stream of records: every record it
// loads completely goes to JSON and back to the same bytes.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "toolkit/Records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gnssrec;
  // An exact-size copy, so that reading past the end is caught.
  std::unique_ptr<char[]> copy(new char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  const std::string_view bytes(copy.get(), size);
  size_t offset = 0;
  while (offset < bytes.size()) {
    const std::string_view rest = bytes.substr(offset);
    LoadResult r = LoadAny(rest.data(), rest.size());
    if (!r.record) break;
    FUZZ_CHECK(r.size > 0 && r.size <= rest.size());
    tool::Json object = tool::RecordToJson(*r.record, *r.kind);
    object["class"] = r.kind->class_name;
    std::string error;
    RecordPtr<> back = tool::RecordFromJson(object, error);
    FUZZ_CHECK(back != nullptr);
    if (r.status == LoadStatus::kOk && r.version == r.kind->version_written &&
        !tool::StoresBackDifferently(r, rest)) {
      const std::vector<unsigned char> again = StoreToBytes(*back);
      FUZZ_CHECK(again.size() == r.size &&
                 std::memcmp(again.data(), rest.data(), r.size) == 0);
    }
    offset += r.size;
  }
  return 0;
}
