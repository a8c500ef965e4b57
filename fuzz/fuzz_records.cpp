// SPDX-License-Identifier: BSD-2-Clause
// Archive loading of every registered record class, with the store/load
// round trip, and LoadAny over the input as a stream of records.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using gnssrec::LoadStatus;
  for (const gnssrec::RecordKind& kind : gnssrec::RecordKinds()) {
    gnssrec::fuzz::CheckLoader(kind, data, size);
  }
  if (size > UINT32_MAX) return 0;
  std::unique_ptr<unsigned char[]> copy(new unsigned char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  gnssrec::SOArchive in =
      gnssrec::SOArchive::ForLoading(copy.get(), static_cast<uint32_t>(size));
  for (;;) {
    const uint32_t left = in.Remaining();
    const gnssrec::LoadResult r = gnssrec::LoadAny(in);
    if (r.status == LoadStatus::kOk) {
      FUZZ_CHECK(r.record != nullptr && r.size >= 10 && r.size <= left);
      FUZZ_CHECK(in.Remaining() == left - r.size);
      continue;
    }
    if (r.status == LoadStatus::kTruncated) {
      FUZZ_CHECK(r.record != nullptr && r.size == left);
      FUZZ_CHECK(in.Remaining() == 0);
    } else {
      FUZZ_CHECK(r.record == nullptr && in.Remaining() == left);
    }
    break;
  }
  return 0;
}
