// SPDX-License-Identifier: BSD-2-Clause
// How the gnssrec tool reads: an input file or standard input, plain or
// compressed (gzip, xz, zstd: known by their first bytes), in blocks of
// fixed size, or line by line with a bound on the line.
#ifndef GNSSREC_TOOLS_TOOLKIT_INPUT_H_
#define GNSSREC_TOOLS_TOOLKIT_INPUT_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/Decompress.h"

namespace gnssrec::tool {

class Progress;

// An input read in blocks of fixed size, whatever its length. A compressed
// input is inflated as it is read: the blocks and lines are those of the
// text inside, and memory stays a few blocks and the format's window. A
// regular compressed file is inflated on a thread of its own, a few blocks
// ahead of the reader; a pipe on the reader's thread, as it arrives.
class InputFile {
 public:
  static constexpr size_t kBlockBytes = 64 * 1024;

  // What the reader expects: any bytes (an archive), or text (lines). The
  // first block of a text input is looked at, and an input that is plainly
  // something else (an archive, a program, an image, binary data) ends
  // there with a reason instead of being read as lines of noise.
  enum class Content { kBytes, kText };

  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // "-" or empty: standard input. Reads the first few bytes to tell the
  // compression (so it waits for them on a pipe). False with error() set
  // when the file cannot be opened, is a directory, or is compressed in a
  // way this tool does not read (bzip2, lz4, lzip, compress).
  bool Open(const std::string& path, Content content = Content::kBytes);
  // The file's name for messages: the path, or "<stdin>".
  const std::string& name() const { return name_; }
  // The compression of the input (kNone: plain).
  Compression compression() const { return compression_; }
  // A regular file, whose bytes are all there (not a pipe or terminal).
  bool regular() const { return regular_; }
  // The bytes of a regular file as stored; 0 for anything else.
  uint64_t size() const { return size_; }

  // Appends at most one block to `buffer`. Returns the bytes appended: 0 at
  // the end of the input and on a failure (then failed() and error()): a
  // read error, compressed data that is corrupt or cut short (what came
  // before it was handed out), or a text input that is not text. Before it
  // waits on a pipe or terminal it flushes standard output, so that output
  // appears as input arrives.
  size_t ReadBlock(std::string& buffer);

  // The next line, without its '\n' and without one '\r' before it. Keeps
  // at most `max_bytes + 1` bytes of the line: when it is longer, `too_long`
  // is set and the rest of the line is skipped. False at the end of the
  // input (or on a failure) with no line read.
  bool ReadLine(std::string& line, size_t max_bytes, bool& too_long);

  // Counts every byte read from the file from now on on `progress` (none:
  // null), as stored: compressed bytes for a compressed file. Open() keeps
  // it.
  void CountOn(Progress* progress) { progress_ = progress; }

  bool failed() const { return !error_.empty(); }
  // Why the input could not be read, without the "gnssrec: " prefix:
  // "cannot read <name>: <system's reason>", or "<name>: <what is wrong>"
  // ("corrupt gzip data at byte 120: invalid block type", "not text (looks
  // like a gnssrec archive ...)").
  const std::string& error() const { return error_; }

 private:
  class ReadAhead;

  // Reads at most `n` bytes of the file into `to`: the count, 0 at its end,
  // -1 on an error (`error` set).
  ssize_t ReadFd(char* to, size_t n, std::string& error) const;
  void Count(uint64_t n);  // file bytes read, on progress_
  // Reads the first bytes into raw_ and tells the compression.
  bool Sniff();
  size_t ReadPlain(std::string& buffer);
  // Appends the next text of a compressed file to `buffer` (at most a
  // block): the bytes appended, 0 at the end (`at_end` set) or after a
  // failure (`error` set, maybe with the text before it appended). Adds the
  // file bytes it read to `read`. Touches only the decoder's side of the
  // members, so that a ReadAhead thread may call it.
  size_t Inflate(std::string& buffer, std::string& error, bool& at_end,
                 uint64_t& read);
  // False with error_ set when the first block of a text input is not text.
  bool LooksLikeText(const char* data, size_t n);
  bool Fill();  // refills pending_ from the input; false at the end

  int fd_ = -1;
  bool owned_ = false;
  bool may_wait_ = false;
  bool regular_ = false;
  uint64_t size_ = 0;
  bool at_end_ = false;
  Content content_ = Content::kBytes;
  bool looked_ = false;  // at the first block of a text input
  std::string name_;
  std::string error_;
  std::string pending_;  // read, not yet handed out (at most one block)
  size_t pending_at_ = 0;
  Progress* progress_ = nullptr;

  // The file's bytes as stored: the first ones read by Sniff and, for a
  // compressed file, the block the decoder takes from.
  Compression compression_ = Compression::kNone;
  std::unique_ptr<Decompressor> decoder_;
  std::string raw_;
  size_t raw_at_ = 0;
  bool raw_end_ = false;
  uint64_t raw_taken_ = 0;        // file bytes the decoder has taken
  bool between_streams_ = false;  // the last stream ended, no next one begun
  bool decoder_full_ = false;     // the last step filled all its room
  // For a regular compressed file: Inflate on a thread of its own, a few
  // blocks ahead of the reader.
  std::unique_ptr<ReadAhead> ahead_;
};

// The threads for reading `in`: `requested`, or with 0 the machine's cores
// for a regular file over 4 MiB (a compressed one over 512 KiB); always 1
// for plain text from a pipe or terminal, which must be handled as it
// arrives. Under an address-space limit (ulimit -v, prlimit --as) no more
// than ThreadsWithinAddressLimit; when that is fewer than `requested`
// asked for, a note says so on standard error, once.
unsigned JobsFor(unsigned requested, const InputFile& in);

// Opens `path` ("-" or empty: standard input) as the input of a subcommand
// that writes to `output` (empty or "-": standard output), refusing an
// output that is this input. Returns 0 when open; otherwise prints the
// reason ("gnssrec: ...") and returns the exit code: 2 for an output that is
// the input, 1 for an input that cannot be read.
int OpenInputFor(InputFile& in, const std::string& path,
                 const std::string& output,
                 InputFile::Content content = InputFile::Content::kBytes);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_INPUT_H_
