// SPDX-License-Identifier: BSD-2-Clause
// What the fixtures that start a real service for a test share: finding its
// program, running a helper program, a free port on 127.0.0.1, and whether
// a port accepts connections yet.
#ifndef GNSSREC_TESTS_SUPPORT_SERVICES_H_
#define GNSSREC_TESTS_SUPPORT_SERVICES_H_

#include <string>
#include <vector>

namespace gnssrec::testing {

// The full path of `name` on PATH (or in the sbin folders), or "".
std::string FindProgram(const std::string& name);
// Runs `argv` with standard output and error appended to `log`; returns its
// exit status, or -1 when it could not be started.
int Run(const std::vector<std::string>& argv, const std::string& log);
// A TCP port on 127.0.0.1 that nothing listens on now; 0 when none is found.
int FreePort();
// Whether something accepts TCP connections on 127.0.0.1:`port`.
bool Accepts(int port);

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_SERVICES_H_
