// Running the gnssrec tool from a test, as a shell runs it.
#ifndef GNSSREC_TESTS_CLI_CLISUPPORT_H_
#define GNSSREC_TESTS_CLI_CLISUPPORT_H_

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace gnssrec::cli_test {

// The tool under test; GNSSREC_TOOL may name another build of it (to see
// which tests an older tool fails).
inline const std::string kTool = std::getenv("GNSSREC_TOOL")
                                     ? std::getenv("GNSSREC_TOOL")
                                     : GNSSREC_TOOL_PATH;
inline const std::string kSource = GNSSREC_SOURCE_DIR;

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

inline void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Result {
  int code;  // the exit status, or 128 + the signal that ended the tool
  std::string out;
  std::string err;
};

inline std::string Scratch(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  const std::string base = std::string(dir ? dir : "/tmp") + "/gnssrec-cli-" +
                           std::to_string(::getpid()) + "-";
  return base + name;
}

// Runs `command` in sh with `input` on standard input; "$TOOL" in it is the
// tool. Standard output is captured unless `command` redirects it.
inline Result Shell(const std::string& command, const std::string& input = "") {
  // Runs may overlap (one in the background, one in the foreground): each
  // has files of its own.
  static std::atomic<unsigned> runs{0};
  const std::string run = std::to_string(runs++);
  const std::string in = Scratch("in" + run), out = Scratch("out" + run),
                    err = Scratch("err" + run), script = Scratch("script" + run);
  Spit(in, input);
  Spit(script, "TOOL='" + kTool + "'\n" + command + "\n");
  const std::string line =
      "sh '" + script + "' < '" + in + "' > '" + out + "' 2> '" + err + "'";
  const int status = std::system(line.c_str());
  Result r{WIFEXITED(status)     ? WEXITSTATUS(status)
           : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                 : -1,
           Slurp(out), Slurp(err)};
  for (const std::string& f : {in, out, err, script}) std::remove(f.c_str());
  return r;
}

// Runs the tool with `args` (shell words), `input` on standard input.
inline Result Tool(const std::string& args, const std::string& input = "",
                   const std::string& env = "") {
  return Shell(env + (env.empty() ? "" : " ") + "\"$TOOL\" " + args, input);
}

inline std::string Example(const std::string& name) {
  return kSource + "/examples/" + name;
}
inline std::string Golden(const std::string& name) {
  return kSource + "/tests/cli/golden/" + name;
}

}  // namespace gnssrec::cli_test

#endif  // GNSSREC_TESTS_CLI_CLISUPPORT_H_
