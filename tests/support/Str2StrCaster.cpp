// SPDX-License-Identifier: BSD-2-Clause
#include "support/Str2StrCaster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/Services.h"

namespace gnssrec::testing {
namespace {

// Runs str2str as a local NTRIP caster with a test at its input. Start fixes the log name and two
// distinct ports, and Launch forks the program and waits until the caster port accepts and a
// connection to the input port is held in feed_. Feed sends bytes over that connection and Relayed
// reads what comes back on it, so both need a successful launch. Kill drops the connection and
// reaps the process; Restart then launches again with the same ports and options.
int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Str2StrCaster::~Str2StrCaster() {
  // Ends the process before its log file is removed.
  Kill();
  if (!log_.empty()) std::remove(log_.c_str());
}

std::string Str2StrCaster::url() const {
  return "ntrip://127.0.0.1:" + std::to_string(caster_port_) + "/" +
         options_.mountpoint;
}

std::string Str2StrCaster::Log() const {
  std::ifstream in(log_);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool Str2StrCaster::Start(const Options& options, std::string& error) {
  options_ = options;
  const char* tmp = std::getenv("TMPDIR");
  // The process id separates test processes, and the port number helps to separate casters within
  // one process; it is not used as a port.
  log_ = std::string(tmp ? tmp : "/tmp") + "/gnssrec-str2str-" +
         std::to_string(::getpid()) + "-" + std::to_string(FreePort()) + ".log";
  input_port_ = FreePort();
  // FreePort closes its socket before returning, so a second call can give the same number again,
  // and the two listeners cannot share one.
  caster_port_ = FreePort();
  while (caster_port_ == input_port_) caster_port_ = FreePort();
  return Launch(error);
}

bool Str2StrCaster::Restart(std::string& error) {
  Kill();
  return Launch(error);
}

bool Str2StrCaster::Launch(std::string& error) {
  const std::string program = FindProgram("str2str");
  if (program.empty()) {
    error = "str2str not found (Debian package rtklib)";
    return false;
  }
  const std::string in = "tcpsvr://:" + std::to_string(input_port_);
  const std::string out = "ntripc://" + options_.user + ":" +
                          options_.password +
                          "@:" + std::to_string(caster_port_) + "/" +
                          options_.mountpoint + ":" + options_.str_fields;
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = "fork failed";
    return false;
  }
  if (pid == 0) {
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // Appending keeps the output from before a Restart, so Log covers all runs of this object.
    FILE* log = std::fopen(log_.c_str(), "a");
    if (log != nullptr) {
      ::dup2(fileno(log), 1);
      ::dup2(fileno(log), 2);
    }
    ::execl(program.c_str(), program.c_str(), "-in", in.c_str(), "-out",
            out.c_str(), "-b", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has already reaped the child, so Kill must not signal or wait for that number
      // again.
      pid_ = -1;
      error = "str2str exited: " + Log();
      return false;
    }
    if (Accepts(caster_port_) && (feed_ = ConnectTo(input_port_)) >= 0) {
      // str2str starts its caster only once it has an input connection.
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error = "str2str did not open its ports: " + Log();
  Kill();
  return false;
}

void Str2StrCaster::Kill() {
  if (feed_ >= 0) ::close(feed_);
  // Resetting both members lets Kill run twice, as it does when the destructor follows a failed
  // Launch.
  feed_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

bool Str2StrCaster::Feed(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // send may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test.
    const ssize_t n =
        ::send(feed_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

std::string Str2StrCaster::Relayed(int ms) {
  std::string got;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Collects for the whole period, even after data has arrived. Each poll waits at most 20 ms, so
  // a quiet connection overruns the period by about that much at most.
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{feed_, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char buffer[4096];
      const ssize_t n = ::recv(feed_, buffer, sizeof buffer, 0);
      // 0 means the peer closed and a negative value an error; either way the bytes gathered so
      // far are returned.
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  }
  return got;
}

}  // namespace gnssrec::testing
