// SPDX-License-Identifier: BSD-2-Clause
// How the gnssrec tool writes: checked standard output, output files that
// appear only when they are complete, and the refusal of an output that is
// also an input.
//
// Every writer here keeps the first failure. After it, further writes are
// dropped, so a loop that checks ok() once per record stops at once when the
// disk fills or the reader goes away.
#ifndef GNSSREC_TOOLS_TOOLKIT_OUTPUT_H_
#define GNSSREC_TOOLS_TOOLKIT_OUTPUT_H_

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace gnssrec::tool {

class Progress;

// A buffered stream over a file descriptor that remembers why it failed.
// It never closes the descriptor.
class FdStream : public std::ostream {
 public:
  explicit FdStream(int fd = -1);
  ~FdStream() override;
  FdStream(const FdStream&) = delete;
  FdStream& operator=(const FdStream&) = delete;

  void Attach(int fd);  // drops what is buffered and any failure
  int fd() const;

  // Writes what is buffered. False when this or an earlier write failed.
  bool Flush();
  // No write has failed so far (what is still buffered is not yet known).
  bool ok() const;
  // The errno of the first failure, 0 while ok().
  int error_number() const;

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
};

// The tool's standard output. Every subcommand prints through it (never
// through std::cout) and ends with FinishStdout().
FdStream& Stdout();

// Flushes standard output. On a failure, now or earlier, prints
// "gnssrec: cannot write standard output: <reason>" once and returns false.
bool FinishStdout();

// Writes out what every stream on standard output holds (Stdout() and an
// OutputFile opened as "-"), as a reader does before it waits for input,
// so that output appears as input arrives. Failures stay with the streams.
void FlushStandardOutput();

// Gives standard input, output and error a placeholder when the process was
// started with one of them closed, so that no file the tool opens takes the
// number and receives what was meant for it. The placeholder fails every
// read or write with EBADF, as the closed descriptor would. Call it first.
void GuardStandardDescriptors();

// The identity of a file: device and inode (links are followed).
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool regular = false;
  bool operator==(const FileId& o) const {
    return device == o.device && inode == o.inode;
  }
};
std::optional<FileId> IdentifyPath(const std::string& path);  // "-": stdin
std::optional<FileId> IdentifyFd(int fd);

// An output is refused when it is the same file as one of the inputs ("-" or
// an empty name: standard input). `output` empty or "-" means standard
// output; only a regular file counts there (a terminal or /dev/null may well
// be both). False with `error` set to "gnssrec: <output> is also an input
// (<input>)".
bool CheckOutputIsNotAnInput(const std::string& output,
                             const std::vector<std::string>& inputs,
                             std::string& error);

// An output file that replaces its target only when it is complete.
//
// A regular target (or one that does not exist yet) is written to a
// temporary file in the same folder; Commit() flushes, syncs and closes it
// and renames it over the target (a symbolic link is followed, so the link
// stays). The temporary takes the mode of the file it replaces, or the
// default mode of a new file. On any failure, and when the object ends
// without a successful Commit(), the temporary is removed and the target is
// left as it was. An interrupt or termination signal removes it too.
//
// A target that exists and is not a regular file (/dev/null, a FIFO, a
// terminal) is written directly: nothing can be renamed over it. The name
// "-" is standard output, written directly too (Commit flushes it, and
// nothing closes it).
class OutputFile : public FdStream {
 public:
  OutputFile() = default;
  ~OutputFile() override;  // Discard() unless committed

  // False with error() set when the temporary cannot be made.
  bool Open(const std::string& path);
  // Open("-"): the output is standard output.
  bool standard() const { return standard_; }
  // True when the target has its new contents. False with error() set, the
  // target untouched and the temporary gone. Also false when not open.
  bool Commit();
  // Removes the temporary now; the target keeps its old contents.
  void Discard();

  const std::string& path() const { return path_; }
  // "cannot write <path>: <reason>" (without the "gnssrec: " prefix).
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& path, int error_number);

  std::string path_;       // as the user gave it
  std::string target_;     // with links resolved
  std::string temporary_;  // empty when writing directly
  int fd_ = -1;
  bool standard_ = false;
  std::string error_;
};

// Ends an output file: commits it when `complete`; otherwise removes the
// temporary and says "gnssrec: <path> left as it was: <why>". Standard
// output cannot be taken back: what was written is flushed either way, and
// the problems were reported where they were found. A failed commit is
// reported with its reason. True only when the output now holds what was
// written.
bool CloseOutput(OutputFile& file, bool complete, const std::string& why);

// An output stream that appends to a string, so that a run's text is built
// where it is kept (no copy out of a string stream).
class StringStream : public std::ostream {
 public:
  explicit StringStream(std::string& text)
      : std::ostream(&buffer_), buffer_(text) {}

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::string& text) : text_(text) {}

   protected:
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        text_.push_back(traits_type::to_char_type(c));
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      text_.append(s, static_cast<size_t>(n));
      return n;
    }

   private:
    std::string& text_;
  };
  Buffer buffer_;
};

// Shows the control characters of a UTF-8 text (bytes below 0x20, 0x7F and
// the C1 controls U+0080 ... U+009F) as \n, \r, \t, \xHH or \u00HH, and a
// backslash as \\, so that a terminal shows them as text. With
// `escape_backslash` false a backslash stays (for text that is already
// escaped, such as a JSON string).
std::string EscapeControls(std::string_view text, bool escape_backslash = true);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_OUTPUT_H_
