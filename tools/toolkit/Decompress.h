// SPDX-License-Identifier: BSD-2-Clause
// The compressed inputs the tool reads (gzip, xz and zstd streams, known by
// their first bytes) and the decoders that inflate them block by block.
#ifndef GNSSREC_TOOLS_TOOLKIT_DECOMPRESS_H_
#define GNSSREC_TOOLS_TOOLKIT_DECOMPRESS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace gnssrec::tool {

enum class Compression { kNone, kGzip, kXz, kZstd };

// Enough of an input's first bytes to tell every signature below.
constexpr size_t kSignatureBytes = 6;

// The compression whose signature `head` starts with; kNone for any other.
Compression CompressionOf(std::string_view head);
// "gzip", "xz", "zstd"; "" for kNone.
const char* CompressionName(Compression c);

// The name of a compression the tool does not read ("bzip2", "lz4",
// "lzip", "compress") when `head` starts with its signature; null otherwise.
const char* UnreadCompressionOf(std::string_view head);

// True while `head` is shorter than a signature above and starts it, so
// that more bytes are needed to tell; false once they tell either way.
bool MayStartSignature(std::string_view head);

// One compressed input, inflated in steps of at most the room it is given,
// so that memory is the format's own window whatever the input's length.
// Several streams in a row (as `cat a.gz b.gz` makes) are read as one.
class Decompressor {
 public:
  struct Step {
    size_t used = 0;     // input bytes taken
    size_t made = 0;     // output bytes written
    bool ended = false;  // a stream ended with the bytes taken
  };

  virtual ~Decompressor() = default;

  // Inflates from `in` into `out`. False with `error` set ("invalid block
  // type") when the data is corrupt; `step` then says what was taken and
  // made before. With no input, makes what the decoder still holds.
  virtual bool Run(const char* in, size_t in_size, char* out, size_t out_size,
                   Step& step, std::string& error) = 0;
  // After a stream ended: ready for another one. False with `error` set
  // when the decoder cannot be set up again.
  virtual bool Restart(std::string& error) = 0;
};

// A decoder for `c` (not kNone). Null with `error` set when the library
// cannot set one up (no memory).
std::unique_ptr<Decompressor> MakeDecompressor(Compression c,
                                               std::string& error);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_DECOMPRESS_H_
