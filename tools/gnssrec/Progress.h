// The progress line of long runs: on standard error, only when it is a
// terminal, never mixed into standard output.
#ifndef GNSSREC_TOOLS_PROGRESS_H_
#define GNSSREC_TOOLS_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace gnssrec::tool {

class Progress {
 public:
  // `total` bytes are expected (0: not known, as for standard input). Shows
  // nothing when `quiet` is set or standard error is not a terminal.
  Progress(uint64_t total, bool quiet);
  ~Progress();  // erases the line when one was shown
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `n` more bytes done. The line appears once the run has taken a second
  // and is redrawn at most four times a second.
  void Advance(uint64_t n);
  // Erases the line; call before writing anything else to standard error.
  void Finish();

  // The sizes of the regular files among `paths`, 0 when one is standard
  // input or not a regular file.
  static uint64_t TotalSize(const std::vector<std::string>& paths);

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  uint64_t total_, done_ = 0;
  Clock::time_point start_, next_;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_PROGRESS_H_
