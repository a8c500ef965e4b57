#include "toolkit/LineSource.h"

#include <iostream>

namespace gnssrec::tool {

LineSource::LineSource(const std::vector<std::string>& files,
                       Progress* progress, ProblemHandler on_problem)
    : files_(files), progress_(progress), on_problem_(std::move(on_problem)) {}

bool LineSource::Next(std::string& line, size_t max_bytes) {
  for (;;) {
    if (!open_) {
      if (next_file_ == files_.size()) return false;
      open_ = in_.Open(files_[next_file_++]);
      in_.CountOn(progress_);
      number_ = 0;
      if (!open_) {
        Problem(0, in_.error(), in_.error());
        continue;
      }
    }
    bool too_long = false;
    if (!in_.ReadLine(line, max_bytes, too_long)) {
      if (in_.failed()) Problem(0, in_.error(), in_.error());
      open_ = false;
      continue;
    }
    ++number_;
    if (too_long || line.size() > max_bytes) {
      const std::string what =
          "line longer than " + std::to_string(max_bytes) + " bytes, skipped";
      Problem(number_, what,
              in_.name() + ":" + std::to_string(number_) + ": " + what);
      continue;
    }
    return true;
  }
}

void LineSource::Problem(size_t line, const std::string& what,
                         const std::string& message) {
  std::cerr << "gnssrec: " << message << "\n";
  ++problems_;
  if (on_problem_) on_problem_(in_.name(), line, what);
}

}  // namespace gnssrec::tool
