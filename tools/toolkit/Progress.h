// SPDX-License-Identifier: BSD-2-Clause
// The progress line of long runs: on standard error, only when it is a
// terminal, never mixed into standard output.
#ifndef GNSSREC_TOOLS_TOOLKIT_PROGRESS_H_
#define GNSSREC_TOOLS_TOOLKIT_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace gnssrec::tool {

// One at a time: while it is alive, anything written to std::cerr first
// erases the line, so that a message starts at the left margin and the
// line comes back below it at the next redraw.
class Progress {
 public:
  // `total` bytes are expected (0: not known, as for a pipe). Shows nothing
  // when `quiet` is set or standard error is not a terminal.
  Progress(uint64_t total, bool quiet);
  ~Progress();  // erases the line when one is shown
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `n` more bytes done. The line appears once the run has taken a second
  // and is redrawn at most four times a second.
  void Advance(uint64_t n);
  // Erases the line when one is shown.
  void Finish();

  // The sizes of the regular files among `paths` ("-" or empty: standard
  // input, counted when it is a regular file); 0 when one is not regular.
  static uint64_t TotalSize(const std::vector<std::string>& paths);

 private:
  class Eraser;
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  uint64_t total_, done_ = 0;
  Clock::time_point start_, next_;
  std::unique_ptr<Eraser> eraser_;
  std::streambuf* cerr_buffer_ = nullptr;  // std::cerr's own, while replaced
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_PROGRESS_H_
