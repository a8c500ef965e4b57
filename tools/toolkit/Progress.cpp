// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/Progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <vector>

namespace gnssrec::tool {
namespace {

// Keeps one status line on a terminal's standard error, with the bytes done, the rate and the time
// left. Advance counts the bytes and redraws the line at intervals. While this is enabled,
// std::cerr writes through an Eraser, which calls Finish to clear the line before a message; the
// status line itself goes through stdio and so bypasses the Eraser.
std::string Bytes(double n) {
  const char* units[] = {"B", "kB", "MB", "GB", "TB"};
  int u = 0;
  while (n >= 1000 && u < 4) {
    n /= 1000;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", n, units[u]);
  return buf;
}

}  // namespace

// Passes everything on to std::cerr's own buffer, erasing the line first.
class Progress::Eraser : public std::streambuf {
 public:
  Eraser(Progress& owner, std::streambuf* next) : owner_(owner), next_(next) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return next_->pubsync() == 0 ? traits_type::not_eof(c) : c;
    }
    owner_.Finish();
    return next_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    owner_.Finish();
    return next_->sputn(s, n);
  }
  int sync() override { return next_->pubsync(); }

 private:
  Progress& owner_;
  std::streambuf* next_;
};

Progress::Progress(uint64_t total, bool quiet)
    : enabled_(!quiet && isatty(STDERR_FILENO) == 1),
      total_(total),
      start_(Clock::now()),
      next_(start_ + std::chrono::seconds(1)) {
  // When disabled, std::cerr keeps its own buffer and Advance only counts.
  if (!enabled_) return;
  eraser_ = std::make_unique<Eraser>(*this, std::cerr.rdbuf());
  cerr_buffer_ = std::cerr.rdbuf(eraser_.get());
}

Progress::~Progress() {
  Finish();
  // The Eraser dies with this object, so std::cerr must get its old buffer back first.
  if (cerr_buffer_ != nullptr) std::cerr.rdbuf(cerr_buffer_);
}

void Progress::Advance(uint64_t n) {
  done_ += n;
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now < next_) return;
  // At most about four redraws a second, and none in the first second, so short runs show nothing.
  next_ = now + std::chrono::milliseconds(250);
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? done_ / seconds : 0;
  std::string text = Bytes(static_cast<double>(done_));
  // Past the total, the unsigned difference below would wrap, so only count and rate are shown.
  // With 3 MB of 12 MB done in 2 s, the rate is 1.5 MB/s and 6 s are left.
  if (total_ > 0 && done_ <= total_) {
    text += " of " + Bytes(static_cast<double>(total_));
    if (rate > 0) {
      char left[32];
      std::snprintf(left, sizeof left, ", %.0f s left",
                    (total_ - done_) / rate);
      text += ", " + Bytes(rate) + "/s" + left;
    }
  } else if (rate > 0) {
    text += ", " + Bytes(rate) + "/s";
  }
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Finish() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

uint64_t Progress::TotalSize(const std::vector<std::string>& paths) {
  uint64_t total = 0;
  for (const std::string& p : paths) {
    struct stat st;
    const bool standard = p.empty() || p == "-";
    // One pipe or unreadable path makes the whole sum unknown, which 0 stands for.
    if ((standard ? ::fstat(STDIN_FILENO, &st) : ::stat(p.c_str(), &st)) != 0 ||
        !S_ISREG(st.st_mode))
      return 0;
    total += static_cast<uint64_t>(st.st_size);
  }
  return paths.empty() ? 0 : total;
}

}  // namespace gnssrec::tool
