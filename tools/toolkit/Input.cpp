// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/Input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "gnssrec/gnssrec.h"
#include "toolkit/InOrder.h"
#include "toolkit/Output.h"
#include "toolkit/Progress.h"

namespace gnssrec::tool {
namespace {

// How much of a text input's first block is looked at, and how little of it
// may be control bytes: receiver logs carry some binary noise, data files
// carry far more (an archive some 40 %, random bytes 11 %).
constexpr size_t kLookBytes = 4096;
constexpr size_t kLookAtLeast = 256;  // fewer from a pipe: not judged by share

// Tab, line feed and carriage return count as text and DEL as a control. Bytes from 0x80 up are
// not counted, so UTF-8 text passes.
bool IsControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

// What a first block that is not text looks like, from its signature; null
// for none known.
const char* KnownBinary(std::string_view head) {
  struct Signature {
    std::string_view bytes;
    const char* what;
  };
  // The ELF literal is in two pieces because a hex escape takes every hex digit after it, and E is
  // one. A signature here must hold no zero byte: its string_view is made from a C string and
  // would end there.
  static const Signature kKnown[] = {
      {"PK\x03\x04", "a zip archive"},
      {"7z\xbc\xaf\x27\x1c", "a 7-zip archive"},
      {"\x7f"
       "ELF",
       "a program (ELF)"},
      {"\x89PNG", "a PNG image"},
      {"\xff\xd8\xff", "a JPEG image"},
      {"%PDF-", "a PDF document"},
  };
  for (const Signature& s : kKnown) {
    // substr stops at the end of `head`, so a head shorter than the signature compares unequal
    // instead of being read past its end.
    if (head.substr(0, s.bytes.size()) == s.bytes) return s.what;
  }
  // `head` is only the first block, so a longer archive is cut off in it. That is why kTruncated
  // counts as a match beside kOk.
  const LoadResult r = LoadAny(head.data(), head.size());
  if (r.status == LoadStatus::kOk || r.status == LoadStatus::kTruncated ||
      r.status == LoadStatus::kTooNew) {
    return "a gnssrec archive, which gnssrec dump reads";
  }
  return nullptr;
}

}  // namespace

// Inflates a regular compressed file on a thread of its own, so that the
// reader splits and hands out lines while the next blocks are inflated. A
// regular file never keeps a read waiting, so the thread always ends soon
// once stopped (a pipe is inflated as it is read instead). Memory: kDepth
// blocks.
class InputFile::ReadAhead {
 public:
  // Counts the finished blocks in the queue. The one Run is inflating, or holds while it waits for
  // room, comes on top.
  static constexpr size_t kDepth = 4;

  explicit ReadAhead(InputFile& in) : in_(in), thread_([this] { Run(); }) {}
  ~ReadAhead() {
    {
      // Set under the lock, so that Run cannot test the flag, miss the change and then sleep
      // through the notification. Run still finishes the block it is inflating before it sees the
      // flag.
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // As Inflate, with the blocks in the order they were inflated.
  size_t Take(std::string& buffer, uint64_t& read, std::string& error,
              bool& at_end) {
    std::unique_lock<std::mutex> lock(mutex_);
    // There is no test for a thread that has ended. The last block carries `at_end` or an error,
    // and ReadBlock does not come back after either; another call would wait forever.
    changed_.wait(lock, [this] { return !blocks_.empty(); });
    Block block = std::move(blocks_.front());
    blocks_.pop_front();
    lock.unlock();
    // One condition variable serves both sides, a block to take and room for one more, hence
    // notify_all.
    changed_.notify_all();
    buffer.append(block.text);
    read = block.read;
    if (!block.error.empty()) error = std::move(block.error);
    if (block.at_end) at_end = true;
    return block.text.size();
  }

 private:
  // What one call of Inflate gave. An error travels with its block, so the reader gets all the
  // text before it first.
  struct Block {
    std::string text;
    uint64_t read = 0;
    std::string error;
    bool at_end = false;
  };

  void Run() {
    for (;;) {
      Block block;
      // Runs without the lock. Results go into the local block and not into `error_` or `at_end_`,
      // which the reader's thread uses meanwhile.
      const size_t n =
          in_.Inflate(block.text, block.error, block.at_end, block.read);
      const bool last = n == 0 || !block.error.empty() || block.at_end;
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock,
                    [this] { return stopping_ || blocks_.size() < kDepth; });
      if (stopping_) return;
      blocks_.push_back(std::move(block));
      lock.unlock();
      changed_.notify_all();
      if (last) return;
    }
  }

  InputFile& in_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> blocks_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// Defined here and not in the header, because the unique_ptr to ReadAhead needs the complete
// class.
InputFile::InputFile() = default;

InputFile::~InputFile() {
  // Joins the thread before the descriptor is closed, since the thread may be reading from it.
  ahead_.reset();
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& path, Content content) {
  // The old thread must have ended before the fields below are reset, as it works on `raw_`,
  // `decoder_` and the flags beside them.
  ahead_.reset();
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  const bool standard = path.empty() || path == "-";
  name_ = standard ? "<stdin>" : path;
  content_ = content;
  looked_ = false;
  error_.clear();
  pending_.clear();
  pending_at_ = 0;
  at_end_ = false;
  compression_ = Compression::kNone;
  decoder_.reset();
  raw_.clear();
  raw_at_ = 0;
  raw_end_ = false;
  raw_taken_ = 0;
  between_streams_ = false;
  decoder_full_ = false;
  if (standard) {
    fd_ = STDIN_FILENO;
    owned_ = false;
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = "cannot read " + name_ + ": " + std::strerror(errno);
      return false;
    }
    owned_ = true;
  }
  // open succeeds on a directory when only reading is asked for, so it is told apart here. On
  // these failures the descriptor stays in `fd_`, and the next Open or the destructor closes it.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = "cannot read " + name_ + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error_ = "cannot read " + name_ + ": " + std::strerror(EISDIR);
    return false;
  }
  // Taken from the descriptor and not from the path, so standard input redirected from a file is
  // regular too and has a size.
  regular_ = S_ISREG(st.st_mode);
  size_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
  may_wait_ = !regular_ && !S_ISBLK(st.st_mode);
  return Sniff();
}

ssize_t InputFile::ReadFd(char* to, size_t n, std::string& error) const {
  // A ReadAhead thread never flushes here: it exists only for regular files, for which `may_wait_`
  // is false.
  if (may_wait_) FlushStandardOutput();
  for (;;) {
    const ssize_t got = ::read(fd_, to, n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + name_ + ": " + std::strerror(errno);
      return -1;
    }
    return got;
  }
}

// Called on the reader's thread only. Bytes read by a ReadAhead thread are counted when ReadBlock
// takes their block.
void InputFile::Count(uint64_t n) {
  if (progress_ != nullptr && n > 0) progress_->Advance(n);
}

bool InputFile::Sniff() {
  // The first read takes a block, as any read does; more are made only
  // while the bytes may still start a signature, so that a terminal's first
  // short line is not held back.
  raw_.resize(kBlockBytes);
  size_t have = 0;
  while (have == 0 ||
         (have < kSignatureBytes &&
          MayStartSignature(std::string_view(raw_).substr(0, have)))) {
    const ssize_t got = ReadFd(raw_.data() + have, kBlockBytes - have, error_);
    if (got < 0) return false;
    Count(static_cast<uint64_t>(got));
    if (got == 0) {
      // Remembered so that ReadPlain and Inflate do not read again, which on a terminal would wait
      // for more typing.
      raw_end_ = true;
      break;
    }
    have += static_cast<size_t>(got);
  }
  raw_.resize(have);
  if (const char* unread = UnreadCompressionOf(raw_)) {
    error_ =
        name_ + ": compressed with " + unread + ", which gnssrec does not read";
    return false;
  }
  compression_ = CompressionOf(raw_);
  // The bytes stay in `raw_`, and ReadPlain hands them out first.
  if (compression_ == Compression::kNone) return true;
  std::string why;
  decoder_ = MakeDecompressor(compression_, why);
  if (!decoder_) {
    error_ = "cannot read " + name_ + ": " + why;
    return false;
  }
  if (regular_) {
    try {
      // Must be the last step: the thread starts at once, and from here on `raw_`, `decoder_` and
      // their flags are its own.
      ahead_ = std::make_unique<ReadAhead>(*this);
    } catch (const std::system_error&) {
      // No thread to be had: the file is inflated as it is read.
    }
  }
  return true;
}

size_t InputFile::ReadBlock(std::string& buffer) {
  // What ReadLine left over goes first, so the two ways of reading can be mixed without losing
  // bytes. With 100 of 65536 bytes used as lines, this returns the other 65436. It comes before
  // the end and failure test because those bytes were read earlier.
  if (pending_at_ < pending_.size()) {
    const size_t n = pending_.size() - pending_at_;
    buffer.append(pending_, pending_at_, n);
    pending_.clear();
    pending_at_ = 0;
    return n;
  }
  if (at_end_ || failed() || fd_ < 0) return 0;
  const size_t before = buffer.size();
  size_t n = 0;
  if (decoder_) {
    uint64_t read = 0;
    n = ahead_ ? ahead_->Take(buffer, read, error_, at_end_)
               : Inflate(buffer, error_, at_end_, read);
    Count(read);
  } else {
    n = ReadPlain(buffer);
  }
  if (n > 0 && !looked_ && content_ == Content::kText) {
    looked_ = true;
    if (!LooksLikeText(buffer.data() + before, n)) {
      // Takes the block back out, leaving the caller's earlier bytes. `error_` is set by now, so
      // later calls return 0.
      buffer.resize(before);
      return 0;
    }
  }
  return n;
}

size_t InputFile::ReadPlain(std::string& buffer) {
  // These bytes were counted when Sniff read them, so they are not counted again.
  if (raw_at_ < raw_.size()) {  // the bytes Sniff read
    const size_t n = raw_.size() - raw_at_;
    buffer.append(raw_, raw_at_, n);
    raw_.clear();
    raw_at_ = 0;
    return n;
  }
  if (raw_end_) {
    at_end_ = true;
    return 0;
  }
  const size_t before = buffer.size();
  buffer.resize(before + kBlockBytes);
  const ssize_t n = ReadFd(buffer.data() + before, kBlockBytes, error_);
  // Cuts the buffer back to what arrived; a failed read gives -1, which is taken as 0 and adds
  // nothing.
  buffer.resize(before + static_cast<size_t>(std::max<ssize_t>(n, 0)));
  Count(static_cast<uint64_t>(std::max<ssize_t>(n, 0)));
  if (n == 0) at_end_ = true;
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t InputFile::Inflate(std::string& buffer, std::string& error, bool& at_end,
                          uint64_t& read) {
  const char* kind = CompressionName(compression_);
  const size_t before = buffer.size();
  buffer.resize(before + kBlockBytes);
  size_t made = 0;
  // Goes on until there is some text, because 0 tells the caller that the input has ended. A step
  // may make none, for instance while it takes a stream's header.
  while (made == 0) {
    // After a step that filled its room the decoder may hold more output although its input is
    // used up, so it runs again before the next read. If one input block inflates to 200 KiB,
    // three calls return 64 KiB each and a fourth 8 KiB.
    if (raw_at_ == raw_.size() && !decoder_full_) {
      if (raw_end_) {
        // The file may end only where a stream did; anywhere else the data is incomplete.
        if (between_streams_) {
          at_end = true;
        } else {
          error = name_ + ": " + kind + " data cut short at byte " +
                  std::to_string(raw_taken_) +
                  " (the file ends inside a stream)";
        }
        break;
      }
      raw_.resize(kBlockBytes);
      const ssize_t n = ReadFd(raw_.data(), kBlockBytes, error);
      raw_.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
      raw_at_ = 0;
      if (n < 0) break;
      read += static_cast<uint64_t>(n);
      if (n == 0) raw_end_ = true;
      continue;
    }
    // Restart waits until bytes follow the ended stream. Done right at its end, it would clear
    // `between_streams_`, and the end of the file would look like a stream cut short.
    const bool fresh = between_streams_;
    if (fresh) {
      std::string why;
      if (!decoder_->Restart(why)) {
        error = "cannot read " + name_ + ": " + why;
        break;
      }
      between_streams_ = false;
    }
    const uint64_t at = raw_taken_;  // where this step starts in the file
    Decompressor::Step step;
    std::string why;
    const size_t room = kBlockBytes - made;
    const bool ok =
        decoder_->Run(raw_.data() + raw_at_, raw_.size() - raw_at_,
                      buffer.data() + before + made, room, step, why);
    // A step that takes and makes nothing with input at hand would repeat forever. With no input
    // it is normal: `decoder_full_` becomes false and the loop reads on.
    if (ok && step.used == 0 && step.made == 0 && raw_at_ < raw_.size()) {
      error = name_ + ": the " + std::string(kind) +
              " decoder took no byte at byte " + std::to_string(raw_taken_);
      break;
    }
    // Added before `ok` is tested, so that the position in the message includes what the failing
    // step took.
    raw_at_ += step.used;
    raw_taken_ += step.used;
    made += step.made;
    decoder_full_ = step.made == room;
    if (!ok) {
      // A first step that fails after a restart without making text means something else follows
      // the stream, so the place where it began is named. With a stream of 120 bytes and then
      // junk, the message says byte 120.
      error = fresh && step.made == 0
                  ? name_ + ": bytes that are not " + kind +
                        " data after its end, at byte " + std::to_string(at)
                  : name_ + ": corrupt " + kind + " data at byte " +
                        std::to_string(raw_taken_) + ": " + why;
      break;
    }
    if (step.ended) {
      between_streams_ = true;
      decoder_full_ = false;
    }
  }
  // Text made before a failure is kept and returned along with the error.
  buffer.resize(before + made);
  return made;
}

bool InputFile::LooksLikeText(const char* data, size_t n) {
  const std::string_view head(data, n);
  const char* what = KnownBinary(head);
  std::string why;
  if (what != nullptr) {
    why = std::string("looks like ") + what;
  } else if (n >= kLookAtLeast || regular_ || decoder_) {
    const size_t looked = std::min(n, kLookBytes);
    const size_t controls = static_cast<size_t>(std::count_if(
        data, data + looked, [](char c) { return IsControl(c); }));
    // More than a tenth is too many: of 4096 bytes, 409 controls pass (4090) and 410 do not
    // (4100).
    if (controls * 10 > looked) {
      why = "binary data: " + std::to_string(controls) + " of the first " +
            std::to_string(looked) + " bytes are control characters";
    }
  }
  if (why.empty()) return true;
  error_ = name_ + ": not text (" + why + ")";
  return false;
}

bool InputFile::Fill() {
  // Must be emptied first: ReadBlock gets `pending_` as its buffer and would otherwise append it
  // to itself and then clear it.
  pending_.clear();
  pending_at_ = 0;
  return ReadBlock(pending_) > 0;
}

bool InputFile::ReadLine(std::string& line, size_t max_bytes, bool& too_long) {
  line.clear();
  too_long = false;
  // Tells an empty line, or a last line without '\n', from the end of the input, where `line` is
  // empty too.
  bool any = false;
  for (;;) {
    if (pending_at_ >= pending_.size() && !Fill()) break;
    any = true;
    const char* start = pending_.data() + pending_at_;
    const size_t left = pending_.size() - pending_at_;
    const void* nl = std::memchr(start, '\n', left);
    const size_t take =
        nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : left;
    // `line` never grows past `max_bytes + 1`, so the subtraction cannot wrap. With `max_bytes` 5,
    // "abcde\r" is kept whole and loses its '\r' below, while "abcdefgh" is cut to "abcdef" and
    // sets `too_long`.
    const size_t keep = std::min(take, max_bytes + 1 - line.size());
    line.append(start, keep);
    if (keep < take) too_long = true;
    pending_at_ += nl ? take + 1 : take;
    if (nl) break;
  }
  if (!any) return false;
  // In a line that was cut, a '\r' at the end of the kept part is not the end of the line, so it
  // stays.
  if (!line.empty() && line.back() == '\r' && !too_long) line.pop_back();
  return true;
}

// ---------------------------------------------------------------------------

unsigned JobsFor(unsigned requested, const InputFile& in) {
  const bool compressed = in.compression() != Compression::kNone;
  if (requested == 1 || (!in.regular() && !compressed)) return 1;
  unsigned wanted = requested;
  if (requested == 0) {
    // A compressed file holds some ten times its size in text.
    const uint64_t split_above = compressed ? 512u << 10 : 4u << 20;
    // A compressed pipe has size 0 and so gets one thread here; an explicit number skips this
    // test. A file of 600 KiB is split when compressed but not when plain.
    if (in.size() <= split_above) return 1;
    // hardware_concurrency may return 0 when the number is not known.
    wanted = std::max(1u, std::thread::hardware_concurrency());
  }
  std::string why;
  const unsigned jobs = ThreadsWithinAddressLimit(wanted, why);
  // Static, so that a run over several inputs prints the note once.
  static bool told = false;
  if (requested > 1 && !why.empty() && !told) {
    told = true;
    std::cerr << "gnssrec: -j " << requested << ": " << why << "\n";
  }
  return jobs;
}

int OpenInputFor(InputFile& in, const std::string& path,
                 const std::string& output, InputFile::Content content) {
  std::string error;
  // Checked before Open, which reads from the input and may wait on a pipe.
  if (!CheckOutputIsNotAnInput(output, {path}, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  if (!in.Open(path, content)) {
    std::cerr << "gnssrec: " << in.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace gnssrec::tool
