// SPDX-License-Identifier: BSD-2-Clause
// The tool under the limits of the machine it runs on: an address-space
// limit (prlimit --as), and an input that another program cuts short while
// several threads read it. Every run must end, and say what went wrong.
#include <gtest/gtest.h>

#include <string>

#include "CliSupport.h"

namespace gnssrec::cli_test {
namespace {

// A million GGA lines (66 MB): large enough that nmea splits it over every
// core by default.
const std::string& BigLog() {
  static const std::string path = [] {
    const std::string p = ScratchPath("big.nmea");
    std::string text;
    const std::string line =
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n";
    text.reserve(line.size() * 1000000);
    for (int i = 0; i < 1000000; ++i) text += line;
    WriteFile(p, text);
    return p;
  }();
  return path;
}

// Under an address-space limit the decoding threads no longer get an arena
// of their own; the tool then runs with the threads that fit (saying so when
// more were asked for) and gives the whole result. Before, a table (whose
// rows allocate the most) with the default threads never ended. `timeout`
// turns a hang into status 124.
TEST(Limits, NmeaUnderAnAddressSpaceLimitEnds) {
  // The sanitizers map terabytes of shadow memory, which no address-space
  // limit leaves room for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer maps terabytes of shadow memory";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer maps terabytes of shadow memory";
#endif
#endif
  struct Case {
    int mib;
    const char* jobs;
    bool note;  // fewer threads than asked for are said
  };
  const Case cases[] = {
      {64, "", false},       {64, "-j 8", true},   {256, "", false},
      {256, "-j 4", true},   {256, "-j 16", true}, {512, "-j 16", true},
      {1024, "-j 2", false},
  };
  for (const Case& c : cases) {
    const std::string limit =
        std::to_string(static_cast<long long>(c.mib) << 20);
    const ShellResult r = ToolShell("timeout 60 prlimit --as=" + limit +
                           " \"$TOOL\" nmea --format table -q " + c.jobs +
                           " '" + BigLog() + "' > /dev/null");
    const std::string row =
        std::to_string(c.mib) + " MiB, " + c.jobs + ": " + r.err;
    EXPECT_EQ(r.code, 0) << row;
    EXPECT_NE(r.err.find("lines read: 1000000, GGA: 1000000, unknown: 0"),
              std::string::npos)
        << row;
    EXPECT_EQ(r.err.find("the address-space limit of " + std::to_string(c.mib) +
                         " MiB leaves room for") != std::string::npos,
              c.note)
        << row;
  }
}

// The file is cut to 1 MB while nmea -j reads it (held up by a reader that
// waits): the lines up to the cut are decoded and the cut is reported.
TEST(Limits, AFileThatShrinksWhileReadIsReported) {
  const std::string copy = ScratchPath("shrinking.nmea");
  ASSERT_EQ(ToolShell("cp '" + BigLog() + "' '" + copy + "'").code, 0);
  const std::string status = ScratchPath("status");
  const ShellResult r =
      ToolShell("{ \"$TOOL\" nmea --format jsonl -q -j 4 '" + copy +
            "'; echo $? > '" + status +
            "'; } | { sleep 0.5; truncate -s 1000000 '" + copy + "'; wc -l; }");
  EXPECT_EQ(ReadFile(status), "1\n") << r.err;
  EXPECT_NE(r.err.find("the file shrank while it was read (66000000 bytes at "
                       "the start, "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("unreadable: 1"), std::string::npos) << r.err;
  std::remove(copy.c_str());
  std::remove(status.c_str());
}

// A --reference in GPS seconds outside the years the tool shows was taken
// and gave times of 9.22e18; now it is refused as a usage error.
TEST(Limits, ReferenceOutsideTheYearsIsRefused) {
  const std::string gga =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n";
  struct Case {
    const char* reference;
    int code;
  };
  const Case cases[] = {{"1e308", 2}, {"-1e20", 2},      {"nan", 2},
                        {"inf", 2},   {"1400000000", 0}, {"2024-03-01", 0}};
  for (const Case& c : cases) {
    const ShellResult r = Tool(
        std::string("nmea --format jsonl --reference ") + c.reference, gga);
    EXPECT_EQ(r.code, c.code) << c.reference << ": " << r.err;
    if (c.code == 2) {
      EXPECT_EQ(r.err, std::string("gnssrec: nmea: --reference \"") +
                           c.reference +
                           "\" is neither GPS seconds of the years 1 ... 9999 "
                           "nor an ISO date\n")
          << c.reference;
      EXPECT_EQ(r.out, "") << c.reference;
    }
  }
}

}  // namespace
}  // namespace gnssrec::cli_test
