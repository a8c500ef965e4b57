// SPDX-License-Identifier: BSD-2-Clause
// RecordReader: the records of an archive byte stream, one at a time, read
// block by block from an InputFile, so that memory is the largest record
// plus a block or two whatever the stream's length.
#ifndef GNSSREC_TOOLS_TOOLKIT_RECORDREADER_H_
#define GNSSREC_TOOLS_TOOLKIT_RECORDREADER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gnssrec/gnssrec.h"
#include "toolkit/Input.h"
#include "toolkit/Output.h"

namespace gnssrec::tool {

class RecordReader {
 public:
  // Reads from `in`, which must outlive the reader. A record that is still
  // incomplete after `max_record_bytes` bytes ends the stream (too_long()).
  explicit RecordReader(InputFile& in, size_t max_record_bytes);

  // Loads the record after the previous one (the first: at offset 0) with
  // LoadAny. A record that goes on past the bytes read so far is read whole
  // first: kShortHeader and kTruncated mean that the input ended inside it.
  // False, with nothing loaded, when no byte is left, after a record that
  // took no bytes (kForeign, kTooNew, kShortHeader: the stream cannot go
  // on) and when a record is longer than max_record_bytes (too_long()). A
  // read error ends the input as its end does: what was read before it is
  // still handed out, and the InputFile says why it ended.
  bool Next();

  // The latest record Next loaded.
  const LoadResult& loaded() const { return loaded_; }
  LoadResult& loaded() { return loaded_; }
  // Its offset in the stream.
  size_t offset() const { return base_ + at_; }
  // The bytes read from its start on: at least loaded().size of them. Valid
  // until the next call of Next.
  std::string_view bytes() const {
    return std::string_view(window_).substr(at_);
  }
  // The bytes the reader holds now: at most twice the current record plus
  // two blocks.
  size_t held() const { return window_.size(); }
  // Next stopped at a record longer than max_record_bytes, at offset().
  bool too_long() const { return too_long_; }

 private:
  // Reads until the window holds at least `want` bytes from at_, or the
  // input ends.
  void Fill(size_t want);

  InputFile& in_;
  size_t max_record_bytes_;
  // The bytes from the stream offset base_ on; the current record starts at
  // at_ in it.
  std::string window_;
  size_t base_ = 0, at_ = 0;
  bool at_end_ = false, stopped_ = false, too_long_ = false, first_ = true;
  LoadResult loaded_;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_RECORDREADER_H_
