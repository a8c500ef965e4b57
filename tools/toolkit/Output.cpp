// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "toolkit/Progress.h"

namespace gnssrec::tool {
namespace {

// Buffers output for a file descriptor and keeps the first errno, after which writes are dropped
// until the next Attach. OutputFile builds on that stream: Open picks standard output, a direct
// write or a temporary beside the target; Commit flushes, syncs, closes and renames in that order,
// and Discard undoes an unfinished file. Temporaries are also listed in a fixed table shared with
// a signal handler, which unlinks them before the process dies. Separate helpers compare an output
// with the inputs by file identity and escape control characters for terminals.
constexpr size_t kWriteBufferBytes = 64 * 1024;

// Writes all of `n` bytes; false with errno set on the first failure.
bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      // A signal came before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only a part: of 100 bytes with 60 taken, the last 40 go in the next round.
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The temporaries alive right now, removed by the signal handler. Fixed
// storage: the handler may only call async-signal-safe functions.
constexpr int kMaxTemporaries = 8;
constexpr size_t kMaxTemporaryPath = 4096;
char g_temporaries[kMaxTemporaries][kMaxTemporaryPath];
// A slot is marked only after its path is copied in, and cleared only after the file is unlinked
// or renamed, so the handler does not act on a path that is still being copied.
volatile std::sig_atomic_t g_temporary_used[kMaxTemporaries];

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (g_temporary_used[i]) ::unlink(g_temporaries[i]);
  }
  // With the default action back, the raised signal ends the process, and the parent sees a death
  // by that signal instead of a normal exit.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    sigaction(s, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;  // nohup keeps its meaning
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
}

// Returns the slot taken, or -1 when the path with its ending null does not fit or all slots are
// in use. The signal handler does not know such a temporary, but Commit and Discard still handle
// it.
int RememberTemporary(const std::string& path) {
  if (path.size() >= kMaxTemporaryPath) return -1;
  InstallSignalHandlers();
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (!g_temporary_used[i]) {
      std::memcpy(g_temporaries[i], path.c_str(), path.size() + 1);
      g_temporary_used[i] = 1;
      return i;
    }
  }
  return -1;
}

void ForgetTemporary(const std::string& path) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (g_temporary_used[i] && path == g_temporaries[i]) {
      g_temporary_used[i] = 0;
    }
  }
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so a slash and a name can be appended to the
// result.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at; `path` itself when it is no
// link or the chain is broken.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  // The limit ends a circle of links, such as a to b to a, which would otherwise be followed
  // forever.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return current;
    }
    std::string target(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a result that fills the buffer may be
    // incomplete and is not used.
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return current;
    target.resize(static_cast<size_t>(n));
    // A relative target counts from the link's own folder: /a/link pointing to b/c gives /a/b/c.
    current = target[0] == '/' ? target : FolderOf(current) + "/" + target;
  }
  return current;
}

// The umask can only be read by setting it, so it is put back at once. Open needs the mode because
// mkostemp creates its file with 0600; a mask of 022 gives 0644 here.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// ---------------------------------------------------------------------------

class FdStream::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), data_(new char[kWriteBufferBytes]) {
    setp(data_.get(), data_.get() + kWriteBufferBytes);
  }

  void Attach(int fd) {
    fd_ = fd;
    error_ = 0;
    setp(data_.get(), data_.get() + kWriteBufferBytes);
  }
  int fd() const { return fd_; }
  int error_number() const { return error_; }

  // Empties the buffer whether or not the write succeeds, so output after a failure does not pile
  // up. setp only resets the pointers: the count is taken before it, and the bytes are still in
  // place for WriteAll.
  bool Drain() {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    setp(data_.get(), data_.get() + kWriteBufferBytes);
    if (error_ != 0) return false;
    if (n > 0 && !WriteAll(fd_, data_.get(), n)) {
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
    return true;
  }

 protected:
  // The character that found the buffer full is stored after the drain; with eof there is none to
  // store, and the call only drains.
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  // Text that does not fit drains the buffer first, which keeps the bytes in order. With 100 bytes
  // of room, 300 bytes are buffered after the drain, while 70000 bytes, more than the buffer's
  // 65536, go straight to the descriptor.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (error_ != 0) return 0;
    const auto room = epptr() - pptr();
    if (n <= room) {
      std::memcpy(pptr(), s, static_cast<size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    if (!Drain()) return 0;
    if (static_cast<size_t>(n) >= kWriteBufferBytes) {
      if (!WriteAll(fd_, s, static_cast<size_t>(n))) {
        error_ = errno != 0 ? errno : EIO;
        return 0;
      }
      return n;
    }
    std::memcpy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  int fd_;
  int error_ = 0;
  std::unique_ptr<char[]> data_;
};

// The base is built before buffer_ exists, so it starts without a buffer, which sets badbit; rdbuf
// then installs the real one and clears the state.
FdStream::FdStream(int fd) : std::ostream(nullptr), buffer_(new Buffer(fd)) {
  rdbuf(buffer_.get());
}

FdStream::~FdStream() = default;

void FdStream::Attach(int fd) {
  buffer_->Attach(fd);
  // Without this, badbit from an earlier failure would block output to the new descriptor.
  clear();
}

int FdStream::fd() const { return buffer_->fd(); }

bool FdStream::Flush() {
  const bool drained = buffer_->Drain();
  // Drain is called past the stream's own flush, so the stream learns of the failure only here.
  if (!drained) setstate(std::ios::badbit);
  return drained;
}

bool FdStream::ok() const { return buffer_->error_number() == 0; }

int FdStream::error_number() const { return buffer_->error_number(); }

namespace {
// The OutputFile opened as "-", while it is open.
FdStream* g_standard_file = nullptr;
}  // namespace

void FlushStandardOutput() {
  Stdout().Flush();
  if (g_standard_file != nullptr) g_standard_file->Flush();
}

FdStream& Stdout() {
  // No destructor runs at exit, so text still buffered is lost unless it was flushed, as
  // FinishStdout does.
  static FdStream* const out = new FdStream(STDOUT_FILENO);  // never ends
  return *out;
}

bool FinishStdout() {
  static bool reported = false;
  if (Stdout().Flush()) return true;
  if (!reported) {
    reported = true;
    std::cerr << "gnssrec: cannot write standard output: "
              << std::strerror(Stdout().error_number()) << "\n";
  }
  return false;
}

void GuardStandardDescriptors() {
  // Opened in the direction that fails: reading a write-only descriptor and
  // writing a read-only one both give EBADF.
  const int flags[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  // open returns the lowest free number, so going up from 0 the placeholder normally lands on fd
  // itself; dup2 covers the other case.
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int placeholder = ::open("/dev/null", flags[fd]);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
  }
}

// ---------------------------------------------------------------------------

std::optional<FileId> IdentifyFd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, S_ISREG(st.st_mode)};
}

std::optional<FileId> IdentifyPath(const std::string& path) {
  if (path.empty() || path == "-") return IdentifyFd(STDIN_FILENO);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, S_ISREG(st.st_mode)};
}

bool CheckOutputIsNotAnInput(const std::string& output,
                             const std::vector<std::string>& inputs,
                             std::string& error) {
  const bool standard = output.empty() || output == "-";
  const std::optional<FileId> out =
      standard ? IdentifyFd(STDOUT_FILENO) : IdentifyPath(output);
  // An output that does not exist yet has no identity to compare, so it passes.
  if (!out || (standard && !out->regular)) return true;
  for (const std::string& input : inputs) {
    const std::optional<FileId> in = IdentifyPath(input);
    if (in && *in == *out) {
      const std::string in_name =
          input.empty() || input == "-" ? "standard input" : input;
      error =
          "gnssrec: " + (standard ? std::string("standard output") : output) +
          " is also an input (" + in_name + "); nothing was read";
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(const std::string& path, int error_number) {
  error_ = "cannot write " + path + ": " + std::strerror(error_number);
  return false;
}

bool OutputFile::Open(const std::string& path) {
  Discard();
  path_ = path;
  error_.clear();
  standard_ = path == "-";
  if (standard_) {
    Attach(STDOUT_FILENO);
    g_standard_file = this;
    return true;
  }
  if (path.empty()) return Fail("\"\"", ENOENT);
  target_ = FollowLinks(path);
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail(path, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail(path, errno);
    Attach(fd_);
    return true;
  }
  // rename works only within one file system, hence the same folder. For /data/out.csv the name
  // starts with /data/.out.csv.gnssrec- and mkostemp fills in the six X.
  std::string name =
      FolderOf(target_) + "/." + BaseOf(target_) + ".gnssrec-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(path, errno);
  temporary_ = name;
  RememberTemporary(temporary_);
  const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd_, mode) != 0) {
    // Saved first, because close and unlink in Discard may change errno.
    const int e = errno;
    Discard();
    return Fail(path, e);
  }
  Attach(fd_);
  return true;
}

bool OutputFile::Commit() {
  if (standard_) {
    const bool flushed = Flush();
    // Read before Attach(-1), which resets the stored error to 0.
    const int e = error_number();
    standard_ = false;
    g_standard_file = nullptr;
    Attach(-1);
    return flushed || Fail("standard output", e);
  }
  if (fd_ < 0) {
    if (error_.empty()) error_ = "cannot write " + path_ + ": not open";
    return false;
  }
  if (!Flush()) {
    const int e = error_number();
    Discard();
    return Fail(path_, e);
  }
  // EINVAL means that this kind of file cannot be synced, which is no failed write. Syncing before
  // the rename keeps the target's name from pointing at data that a crash could still lose.
  if (!temporary_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) {
    const int e = errno;
    Discard();
    return Fail(path_, e);
  }
  // Given up before close, because Linux releases the number even when close fails; Discard would
  // otherwise close it again, perhaps after another file took it.
  const int fd = fd_;
  fd_ = -1;
  Attach(-1);
  if (::close(fd) != 0 && errno != EINTR) {
    const int e = errno;
    Discard();
    return Fail(path_, e);
  }
  if (temporary_.empty()) return true;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int e = errno;
    Discard();
    return Fail(path_, e);
  }
  ForgetTemporary(temporary_);
  temporary_.clear();
  return true;
}

// Runs from Open, from failed commits and from the destructor, so each step first tests whether
// there is something to undo. After a successful Commit nothing is left to remove.
void OutputFile::Discard() {
  if (standard_) g_standard_file = nullptr;
  standard_ = false;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  Attach(-1);
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    ForgetTemporary(temporary_);
    temporary_.clear();
  }
}

// ---------------------------------------------------------------------------

bool CloseOutput(OutputFile& file, bool complete, const std::string& why) {
  if (!complete && !file.standard()) {
    file.Discard();
    std::cerr << "gnssrec: " << file.path() << " left as it was: " << why
              << "\n";
    return false;
  }
  if (!file.Commit()) {
    std::cerr << "gnssrec: " << file.error() << "\n";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

std::string EscapeControls(std::string_view text, bool escape_backslash) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char buf[8];
    if (c == '\\') {
      out += escape_backslash ? "\\\\" : "\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 ... U+009F in UTF-8: the C1 controls, which some terminals
      // obey as well.
      std::snprintf(buf, sizeof buf, "\\u%04X",
                    static_cast<unsigned char>(text[i + 1]));
      out += buf;
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace gnssrec::tool
