#include "toolkit/Input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "toolkit/Output.h"
#include "toolkit/Progress.h"

namespace gnssrec::tool {

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& path) {
  const bool standard = path.empty() || path == "-";
  name_ = standard ? "<stdin>" : path;
  error_.clear();
  pending_.clear();
  pending_at_ = 0;
  at_end_ = false;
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
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = "cannot read " + name_ + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error_ = "cannot read " + name_ + ": " + std::strerror(EISDIR);
    return false;
  }
  may_wait_ = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
  return true;
}

size_t InputFile::ReadBlock(std::string& buffer) {
  if (pending_at_ < pending_.size()) {
    const size_t n = pending_.size() - pending_at_;
    buffer.append(pending_, pending_at_, n);
    pending_.clear();
    pending_at_ = 0;
    return n;
  }
  if (at_end_ || failed() || fd_ < 0) return 0;
  if (may_wait_) Stdout().Flush();
  const size_t before = buffer.size();
  buffer.resize(before + kBlockBytes);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data() + before, kBlockBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = "cannot read " + name_ + ": " + std::strerror(errno);
      buffer.resize(before);
      return 0;
    }
    buffer.resize(before + static_cast<size_t>(n));
    if (n == 0) at_end_ = true;
    if (progress_ != nullptr) progress_->Advance(static_cast<uint64_t>(n));
    return static_cast<size_t>(n);
  }
}

bool InputFile::Fill() {
  pending_.clear();
  pending_at_ = 0;
  return ReadBlock(pending_) > 0;
}

bool InputFile::ReadLine(std::string& line, size_t max_bytes, bool& too_long) {
  line.clear();
  too_long = false;
  bool any = false;
  for (;;) {
    if (pending_at_ >= pending_.size() && !Fill()) break;
    any = true;
    const char* start = pending_.data() + pending_at_;
    const size_t left = pending_.size() - pending_at_;
    const void* nl = std::memchr(start, '\n', left);
    const size_t take =
        nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : left;
    const size_t keep = std::min(take, max_bytes + 1 - line.size());
    line.append(start, keep);
    if (keep < take) too_long = true;
    pending_at_ += nl ? take + 1 : take;
    if (nl) break;
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r' && !too_long) line.pop_back();
  return true;
}

// ---------------------------------------------------------------------------

int OpenInputFor(InputFile& in, const std::string& path,
                 const std::string& output) {
  std::string error;
  if (!CheckOutputIsNotAnInput(output, {path}, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  if (!in.Open(path)) {
    std::cerr << "gnssrec: " << in.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace gnssrec::tool
