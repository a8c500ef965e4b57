// SPDX-License-Identifier: BSD-2-Clause
// Running a shell command from a test as a user's shell runs it, and the
// scratch files around it.
#ifndef GNSSREC_TESTS_SUPPORT_SHELL_H_
#define GNSSREC_TESTS_SUPPORT_SHELL_H_

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace gnssrec::testing {

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A path of its own for this process under $TMPDIR.
inline std::string ScratchPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/gnssrec-test-" +
         std::to_string(::getpid()) + "-" + name;
}

struct ShellResult {
  int code;  // the exit status, or 128 + the signal that ended the shell
  std::string out;
  std::string err;
};

// Runs `script` in sh with `input` on standard input; standard output and
// standard error are kept apart (standard output only where the script does
// not redirect it).
inline ShellResult Shell(const std::string& script,
                         const std::string& input = "") {
  // Runs may overlap (one in the background, one in the foreground): each
  // has files of its own.
  static std::atomic<unsigned> runs{0};
  const std::string run = std::to_string(runs++);
  const std::string in = ScratchPath("sh.in" + run),
                    out = ScratchPath("sh.out" + run),
                    err = ScratchPath("sh.err" + run),
                    file = ScratchPath("sh.script" + run);
  WriteFile(in, input);
  WriteFile(file, script + "\n");
  const std::string line =
      "sh '" + file + "' < '" + in + "' > '" + out + "' 2> '" + err + "'";
  const int status = std::system(line.c_str());
  ShellResult r{WIFEXITED(status)     ? WEXITSTATUS(status)
                : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                      : -1,
                ReadFile(out), ReadFile(err)};
  for (const std::string& f : {in, out, err, file}) std::remove(f.c_str());
  return r;
}

// Whether `program` is on PATH; a test that needs it fails, loudly, when it
// is not, since CI installs every program the tests run.
inline bool Have(const std::string& program, const std::string& package) {
  if (Shell("command -v '" + program + "'").code == 0) return true;
  ADD_FAILURE() << program << " is not installed: the Debian package "
                << package << " is needed (scripts/install-deps.sh)";
  return false;
}

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_SHELL_H_
