// Runs a shell command for the map and report tests and keeps what it said.
#ifndef GNSSREC_TESTS_MAPS_RUN_H_
#define GNSSREC_TESTS_MAPS_RUN_H_

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace gnssrec::testing {

struct Ran {
  int code;
  std::string out;
  std::string err;
};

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
  return std::string(dir ? dir : "/tmp") + "/gnssrec-maps-" +
         std::to_string(::getpid()) + "-" + name;
}

// `command` through /bin/sh with standard output and error kept apart.
inline Ran Shell(const std::string& command) {
  const std::string out = ScratchPath("sh.out"), err = ScratchPath("sh.err");
  const int status = std::system(
      ("(" + command + ") > '" + out + "' 2> '" + err + "'").c_str());
  Ran r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out),
        ReadFile(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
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

#endif  // GNSSREC_TESTS_MAPS_RUN_H_
