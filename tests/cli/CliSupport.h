// SPDX-License-Identifier: BSD-2-Clause
// What the command-line tests use of tests/support: the tool, its shell and
// the scratch files, by their plain names.
#ifndef GNSSREC_TESTS_CLI_CLISUPPORT_H_
#define GNSSREC_TESTS_CLI_CLISUPPORT_H_

#include "support/Tool.h"

namespace gnssrec::cli_test {

using gnssrec::testing::Example;
using gnssrec::testing::Golden;
using gnssrec::testing::kSource;
using gnssrec::testing::kTool;
using gnssrec::testing::ReadFile;
using gnssrec::testing::ScratchPath;
using gnssrec::testing::ShellResult;
using gnssrec::testing::Tool;
using gnssrec::testing::ToolShell;
using gnssrec::testing::WriteFile;

}  // namespace gnssrec::cli_test

#endif  // GNSSREC_TESTS_CLI_CLISUPPORT_H_
