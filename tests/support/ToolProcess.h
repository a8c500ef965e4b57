// SPDX-License-Identifier: BSD-2-Clause
// A run of the gnssrec tool (or another program) in the background, the way
// a person runs it in a second terminal: its output goes to files, it can be
// signalled, and it is killed by its process id when the object goes away.
#ifndef GNSSREC_TESTS_SUPPORT_TOOLPROCESS_H_
#define GNSSREC_TESTS_SUPPORT_TOOLPROCESS_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace gnssrec::testing {

class ToolProcess {
 public:
  // Runs `program` with `args`; standard output and error go to
  // `dir`/`name`.out and .err. `env` entries ("NAME=value") are added.
  ToolProcess(const std::string& program, const std::string& dir,
              const std::string& name, std::vector<std::string> args,
              std::vector<std::string> env = {})
      : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".err") {
    pid_ = ::fork();
    if (pid_ == 0) {
      for (std::string& e : env) ::putenv(e.data());
      FILE* out = std::fopen(out_.c_str(), "w");
      FILE* err = std::fopen(err_.c_str(), "w");
      if (out == nullptr || err == nullptr) ::_exit(126);
      ::dup2(fileno(out), 1);
      ::dup2(fileno(err), 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~ToolProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) {
    if (pid_ > 0) ::kill(pid_, signal_number);
  }
  bool Running() {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // The exit status (256 + the signal that ended it, which no exit status
  // can be), or -1 (and the process killed) after `seconds`.
  int Wait(int seconds = 30) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status)     ? WEXITSTATUS(status)
           : WIFSIGNALED(status) ? 256 + WTERMSIG(status)
                                 : -1;
  }
  std::string out() const { return Slurp(out_); }
  std::string err() const { return Slurp(err_); }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_TOOLPROCESS_H_
