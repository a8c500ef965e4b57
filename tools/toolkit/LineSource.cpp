// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/LineSource.h"

#include <iostream>

namespace gnssrec::tool {
namespace {

// Walks a list of input files as one run of lines. Next takes lines from the open file through
// NextLine and, when that gives none, moves on through NextFile until no file is left. Both report
// what they skip through Problem, which prints it, counts it and passes it to the handler if there
// is one.
std::string TooLongWhat(size_t max_bytes) {
  return "line longer than " + std::to_string(max_bytes) + " bytes, skipped";
}

}  // namespace

std::string LineTooLong(const std::string& file, size_t number,
                        size_t max_bytes) {
  return file + ":" + std::to_string(number) + ": " + TooLongWhat(max_bytes);
}

LineSource::LineSource(const std::vector<std::string>& files,
                       Progress* progress, ProblemHandler on_problem)
    : files_(files), progress_(progress), on_problem_(std::move(on_problem)) {}

bool LineSource::Next(std::string& line, size_t max_bytes) {
  for (;;) {
    if (open_ && NextLine(line, max_bytes)) return true;
    if (!NextFile()) return false;
  }
}

bool LineSource::NextFile() {
  // NextLine returns false both at the end of a file and on a failed read, so the failure is told
  // apart here, before the next Open.
  if (open_ && in_.failed()) Problem(0, in_.error(), in_.error());
  open_ = false;
  while (next_file_ < files_.size()) {
    in_.CountOn(progress_);
    number_ = 0;
    if (in_.Open(files_[next_file_++], InputFile::Content::kText)) {
      open_ = true;
      return true;
    }
    Problem(0, in_.error(), in_.error());
  }
  return false;
}

bool LineSource::NextLine(std::string& line, size_t max_bytes) {
  bool too_long = false;
  while (open_ && in_.ReadLine(line, max_bytes, too_long)) {
    ++number_;
    if (!too_long && line.size() <= max_bytes) return true;
    Problem(number_, TooLongWhat(max_bytes),
            LineTooLong(in_.name(), number_, max_bytes));
  }
  return false;
}

void LineSource::Problem(size_t line, const std::string& what,
                         const std::string& message) {
  std::cerr << "gnssrec: " << message << "\n";
  ++problems_;
  if (on_problem_) on_problem_(in_.name(), line, what);
}

}  // namespace gnssrec::tool
