// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/RecordReader.h"

namespace gnssrec::tool {

RecordReader::RecordReader(InputFile& in, size_t max_record_bytes)
    : in_(in), max_record_bytes_(max_record_bytes) {}

void RecordReader::Fill(size_t want) {
  // Drop what was read before the current record once that is a block's
  // worth, so the window holds the current record plus at most a block.
  if (at_ >= InputFile::kBlockBytes) {
    window_.erase(0, at_);
    base_ += at_;
    at_ = 0;
  }
  while (!at_end_ && window_.size() - at_ < want) {
    if (in_.ReadBlock(window_) == 0) at_end_ = true;
  }
}

bool RecordReader::Next() {
  if (stopped_) return false;
  if (!first_) {
    if (loaded_.size == 0) {  // kForeign, kTooNew, kShortHeader
      stopped_ = true;
      return false;
    }
    at_ += loaded_.size;  // [0, window_.size()]: size never exceeds the view
  }
  first_ = false;
  loaded_ = LoadResult();
  const size_t header = 10;  // tag, checksum and version
  Fill(header);
  for (;;) {
    const size_t available = window_.size() - at_;
    if (available == 0) break;
    const std::string_view rest = bytes();
    LoadResult r = LoadAny(rest.data(), rest.size());
    // Only the end of the input tells a cut-short record from one that goes
    // on in the next block.
    if (!at_end_ && (r.status == LoadStatus::kShortHeader ||
                     r.status == LoadStatus::kTruncated)) {
      if (available >= max_record_bytes_) {
        too_long_ = true;
        break;
      }
      Fill(2 * available);  // twice as much, so each retry is worth it
      continue;
    }
    loaded_ = std::move(r);
    return true;
  }
  stopped_ = true;
  return false;
}

}  // namespace gnssrec::tool
