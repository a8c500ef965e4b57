// How the gnssrec tool reads: an input file or standard input, in blocks of
// fixed size, or line by line with a bound on the line.
#ifndef GNSSREC_TOOLS_TOOLKIT_INPUT_H_
#define GNSSREC_TOOLS_TOOLKIT_INPUT_H_

#include <cstddef>
#include <string>

namespace gnssrec::tool {

class Progress;

// An input read in blocks of fixed size, whatever its length.
class InputFile {
 public:
  static constexpr size_t kBlockBytes = 64 * 1024;

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // "-" or empty: standard input. False with error() set when the file
  // cannot be opened or is a directory.
  bool Open(const std::string& path);
  // The file's name for messages: the path, or "<stdin>".
  const std::string& name() const { return name_; }

  // Appends at most one block to `buffer`. Returns the bytes appended: 0 at
  // the end of the input and on a read error (then failed() and error()).
  // Before it waits on a pipe or terminal it flushes standard output, so
  // that output appears as input arrives.
  size_t ReadBlock(std::string& buffer);

  // The next line, without its '\n' and without one '\r' before it. Keeps
  // at most `max_bytes + 1` bytes of the line: when it is longer, `too_long`
  // is set and the rest of the line is skipped. False at the end of the
  // input (or on a read error) with no line read.
  bool ReadLine(std::string& line, size_t max_bytes, bool& too_long);

  // Counts every block read from now on on `progress` (none: null). Open()
  // keeps it.
  void CountOn(Progress* progress) { progress_ = progress; }

  bool failed() const { return !error_.empty(); }
  // "cannot read <name>: <reason>" (without the "gnssrec: " prefix).
  const std::string& error() const { return error_; }

 private:
  bool Fill();  // refills pending_ from the input; false at the end

  int fd_ = -1;
  bool owned_ = false;
  bool may_wait_ = false;
  bool at_end_ = false;
  std::string name_;
  std::string error_;
  std::string pending_;  // read, not yet handed out (at most one block)
  size_t pending_at_ = 0;
  Progress* progress_ = nullptr;
};

// Opens `path` ("-" or empty: standard input) as the input of a subcommand
// that writes to `output` (empty: standard output), refusing an output that
// is this input. Returns 0 when open; otherwise prints the reason
// ("gnssrec: ...") and returns the exit code: 2 for an output that is the
// input, 1 for an input that cannot be read.
int OpenInputFor(InputFile& in, const std::string& path,
                 const std::string& output);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_INPUT_H_
