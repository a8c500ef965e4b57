// SPDX-License-Identifier: BSD-2-Clause
// The lines of a subcommand's input files, one file after another, read in
// blocks through InputFile (so a compressed file gives its text's lines).
#ifndef GNSSREC_TOOLS_TOOLKIT_LINESOURCE_H_
#define GNSSREC_TOOLS_TOOLKIT_LINESOURCE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/Input.h"
#include "toolkit/Output.h"

namespace gnssrec::tool {

class Progress;

// The message of a line longer than `max_bytes`, at `number` in `file`
// ("<file>:<number>: line longer than <max_bytes> bytes, skipped"), for a
// reader that splits lines itself to say it as LineSource does.
std::string LineTooLong(const std::string& file, size_t number,
                        size_t max_bytes);

class LineSource {
 public:
  // Called for each problem after it was printed: `line` is the line's
  // number in `file`, 0 when the file as a whole could not be read.
  using ProblemHandler = std::function<void(
      const std::string& file, size_t line, const std::string& what)>;

  // `files` ("-": standard input) must outlive the source; each is read as
  // text (InputFile::Content::kText). The bytes read are counted on
  // `progress` when one is given.
  explicit LineSource(const std::vector<std::string>& files,
                      Progress* progress = nullptr,
                      ProblemHandler on_problem = nullptr);

  // The next line of at most `max_bytes`, without its "\n" or "\r\n", from
  // this file or the ones after it. A file that cannot be opened or read,
  // and a longer line, is a problem: printed as "gnssrec: <what>", counted
  // and skipped (a skipped line keeps its number). False after the last
  // line of the last file.
  bool Next(std::string& line, size_t max_bytes);

  // The same, file by file: NextFile ends the file open now (a failure to
  // read it is a problem) and opens the next one that opens; false after
  // the last. NextLine gives the lines of the open file, false at its end.
  // Between the two, input() may be read in blocks instead.
  bool NextFile();
  bool NextLine(std::string& line, size_t max_bytes);
  InputFile& input() { return in_; }

  const std::string& file() const { return in_.name(); }  // of the last line
  size_t number() const { return number_; }               // in its file
  size_t problems() const { return problems_; }

 private:
  void Problem(size_t line, const std::string& what,
               const std::string& message);

  const std::vector<std::string>& files_;
  Progress* progress_;
  ProblemHandler on_problem_;
  size_t next_file_ = 0;
  bool open_ = false;
  InputFile in_;
  size_t number_ = 0;
  size_t problems_ = 0;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_LINESOURCE_H_
