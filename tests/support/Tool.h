// SPDX-License-Identifier: BSD-2-Clause
// The gnssrec tool under test, run from a test as a shell runs it.
// The test target defines GNSSREC_TOOL_PATH and GNSSREC_SOURCE_DIR.
#ifndef GNSSREC_TESTS_SUPPORT_TOOL_H_
#define GNSSREC_TESTS_SUPPORT_TOOL_H_

#include <cstdlib>
#include <string>

#include "support/Shell.h"

namespace gnssrec::testing {

// The tool; GNSSREC_TOOL may name another build of it (to see which tests
// an older tool fails).
inline const std::string kTool = std::getenv("GNSSREC_TOOL")
                                     ? std::getenv("GNSSREC_TOOL")
                                     : GNSSREC_TOOL_PATH;
inline const std::string kSource = GNSSREC_SOURCE_DIR;

// Runs `command` in sh with `input` on standard input; "$TOOL" in it is the
// tool. Standard output is captured unless `command` redirects it.
inline ShellResult ToolShell(const std::string& command,
                             const std::string& input = "") {
  return Shell("TOOL='" + kTool + "'\n" + command, input);
}

// Runs the tool with `args` (shell words), `input` on standard input.
inline ShellResult Tool(const std::string& args, const std::string& input = "",
                        const std::string& env = "") {
  return ToolShell(env + (env.empty() ? "" : " ") + "\"$TOOL\" " + args, input);
}

inline std::string Example(const std::string& name) {
  return kSource + "/examples/" + name;
}
inline std::string Golden(const std::string& name) {
  return kSource + "/tests/cli/golden/" + name;
}

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_TOOL_H_
