// SPDX-License-Identifier: BSD-2-Clause
// The tool never loses a file, never reports a failed write as success,
// never crashes on bad input and streams what it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "CliSupport.h"
#include "ScratchFolder.h"

namespace {

using namespace gnssrec::cli_test;

using CliFiles = ScratchFolder;

// Runs the tool as a child process and checks what it leaves behind: exit code, error text, output
// bytes and the names in a scratch folder. Most tests keep their cases in a table and loop over
// it, so a new case is usually a new row. Exit code 2 marks a command that was refused, 1 a run
// that failed and 0 success. The streaming test sets up its own pipes, since it has to see output
// before the input ends.
const char kGga[] =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n";

// The files are written once and compared in full after each command, so damage shows at the first
// command that does it.
TEST_F(CliFiles, AnOutputThatIsAnInputIsRefusedBeforeReading) {
  WriteFile(Path("log.nmea"), kGga);
  WriteFile(Path("in.jsonl"), ReadFile(Example("records.jsonl")));
  // Both links are second names for an input: the hard link shares its inode, and the symlink
  // resolves in.jsonl within its own folder. Comparing path strings would miss them.
  ASSERT_EQ(::link(Path("log.nmea").c_str(), Path("hard.nmea").c_str()), 0);
  ASSERT_EQ(::symlink("in.jsonl", Path("soft.jsonl").c_str()), 0);
  // The redirected outputs use >> because the shell truncates the target of > before the tool
  // starts, and the input would be lost whatever the tool did.
  const std::string cases[] = {
      "nmea --archive '" + Path("log.nmea") + "' '" + Path("log.nmea") + "'",
      "nmea --archive '" + Path("hard.nmea") + "' '" + Path("log.nmea") + "'",
      "nmea --archive '" + Path("log.nmea") + "' < '" + Path("log.nmea") + "'",
      "pack -o '" + Path("soft.jsonl") + "' '" + Path("in.jsonl") + "'",
      "pack -o '" + Path("in.jsonl") + "' < '" + Path("in.jsonl") + "'",
      // Standard output appended to an input would be read back forever.
      "nmea '" + Path("log.nmea") + "' >> '" + Path("log.nmea") + "'",
      "dump - < '" + Path("in.jsonl") + "' >> '" + Path("in.jsonl") + "'",
      "report -o '" + Path("hard.nmea") + "' '" + Path("log.nmea") + "'",
      "report -o '" + Path("log.nmea") + "' < '" + Path("log.nmea") + "'",
  };
  for (const std::string& c : cases) {
    ShellResult r = ToolShell("\"$TOOL\" " + c);
    EXPECT_EQ(r.code, 2) << c << "\n" << r.err;
    EXPECT_NE(r.err.find("is also an input"), std::string::npos) << c;
    EXPECT_EQ(ReadFile(Path("log.nmea")), kGga) << c;
    EXPECT_EQ(ReadFile(Path("in.jsonl")), ReadFile(Example("records.jsonl")))
        << c;
  }
  EXPECT_EQ(Names().size(), 4u) << "no temporary left";
}

TEST_F(CliFiles, AFailedRunLeavesTheOldOutputAndNoTemporary) {
  const std::string old = "old bytes, a day's log";
  struct Case {
    std::string args;
    std::string input;
  };
  // The rows fail at different points: at the first input, at a missing second input after a good
  // line from standard input, at a first bad record, and at a bad record after a whole file of
  // good ones. In the late failures output may already have been produced.
  const Case cases[] = {
      {"nmea --format jsonl --archive '" + Path("out") + "' '" +
           Path("missing.nmea") + "'",
       ""},
      {"nmea --format jsonl --archive '" + Path("out") + "' - '" +
           Path("missing.nmea") + "'",
       kGga},
      {"nmea --format jsonl --archive '" + Path("out") + "' '" + dir_ + "'",
       ""},
      {"pack -o '" + Path("out") + "'", "{\"class\":\"Nope\"}\n{bad\n"},
      {"pack -o '" + Path("out") + "'",
       ReadFile(Example("records.jsonl")) + "{\"class\":\"Nope\"}\n"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("out"), old);
    ShellResult r = Tool(c.args, c.input);
    EXPECT_EQ(r.code, 1) << c.args << "\n" << r.err;
    EXPECT_EQ(ReadFile(Path("out")), old) << c.args;
    EXPECT_NE(r.err.find("left as it was"), std::string::npos) << r.err;
    EXPECT_EQ(Names(), std::set<std::string>{"out"}) << c.args;
  }
  // A run that succeeds replaces the file, keeping its mode.
  ASSERT_EQ(::chmod(Path("out").c_str(), 0640), 0);
  // Mode 0640 differs from the 0644 a new file gets under the usual umask 022 and from the 0600 of
  // mkstemp, so a replacement that did not carry the mode over would show.
  ShellResult ok =
      Tool("pack -o '" + Path("out") + "' '" + Example("records.jsonl") + "'");
  EXPECT_EQ(ok.code, 0) << ok.err;
  // Compared inside EXPECT_TRUE so that a mismatch does not print binary records.
  EXPECT_TRUE(ReadFile(Path("out")) == ReadFile(Example("records.bin")));
  struct stat st {};
  ASSERT_EQ(::stat(Path("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(), std::set<std::string>{"out"});
}

TEST_F(CliFiles, AFullDiskFailsTheRunAndKeepsTheOldFile) {
  // A file size limit stands for a full disk: writes past it fail (EFBIG)
  // like a disk out of space, on any machine and without privileges.
  std::string big;
  for (int i = 0; i < 2000; ++i) big += kGga;  // 134 kB of archive
  WriteFile(Path("big.nmea"), big);
  std::string jsonl;
  for (int i = 0; i < 500; ++i) jsonl += ReadFile(Example("records.jsonl"));
  WriteFile(Path("big.jsonl"), jsonl);
  struct Limited {
    // In units of the shell's ulimit, 512 bytes in POSIX and 1024 in some shells: 64 is 32 or 64
    // KiB, under the 134 kB archive, and 8 is 4 or 8 KiB, under the 17 kB page.
    int blocks;  // the file size limit
    std::string args;
  };
  const Limited limited[] = {
      {64, "nmea --format jsonl --archive '" + Path("out") + "' '" +
               Path("big.nmea") + "' > /dev/null"},
      {64, "pack -o '" + Path("out") + "' '" + Path("big.jsonl") + "'"},
      // The page of the sample session is some 17 kB.
      {8, "report -o '" + Path("out") + "' '" + Example("rover.nmea") + "'"},
  };
  for (const Limited& l : limited) {
    const std::string& c = l.args;
    WriteFile(Path("out"), "old");
    // Writing past the limit raises SIGXFSZ, which kills a process by default. The tool inherits
    // the ignored signal from the shell, so its write returns EFBIG and it can report that.
    ShellResult r = ToolShell("trap '' XFSZ; ulimit -f " +
                              std::to_string(l.blocks) + "; \"$TOOL\" " + c);
    EXPECT_EQ(r.code, 1) << c << "\n" << r.err;
    EXPECT_NE(
        r.err.find("gnssrec: cannot write " + Path("out") + ": File too large"),
        std::string::npos)
        << c << "\n"
        << r.err;
    EXPECT_EQ(ReadFile(Path("out")), "old") << c;
    EXPECT_EQ(Names(), (std::set<std::string>{"big.jsonl", "big.nmea", "out"}))
        << c;
  }
  // A small output onto a full device fails only at the last flush.
  struct Small {
    const char* args;
    std::string input;
  };
  const Small small[] = {{"pack -o /dev/full", "{\"class\":\"CVRPStatus\"}\n"},
                         {"nmea --format jsonl --archive /dev/full", kGga},
                         {"report -o /dev/full", kGga}};
  for (const Small& c : small) {
    ShellResult r = Tool(c.args, c.input);
    EXPECT_EQ(r.code, 1) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot write /dev/full: No space left on device"),
              std::string::npos)
        << c.args << "\n"
        << r.err;
  }
}

TEST(CliOutput, EveryFailedStandardOutputGivesExit1AndTheReason) {
  const std::string rover = "'" + Example("rover.nmea") + "'";
  const std::string records = "'" + Example("records.bin") + "'";
  const std::string cases[] = {
      "nmea --format jsonl " + rover,
      "nmea --format table " + rover,
      "nmea --format csv " + rover,
      "dump --format jsonl " + records,
      "dump --format table " + records,
      "pack '" + Example("records.jsonl") + "'",
      "time --format jsonl 2000-01-01",
      "time --format table 2000-01-01",
      "--help",
      "--version",
      "nmea --help",
  };
  struct Sink {
    const char* redirect;
    const char* reason;
  };
  // /dev/full accepts the open and fails the write, while >&- starts the tool without descriptor
  // 1. The next open then gets the lowest free number, so an input opened by name may become
  // descriptor 1.
  const Sink sinks[] = {{"> /dev/full", "No space left on device"},
                        {">&-", "Bad file descriptor"}};
  for (const Sink& s : sinks) {
    for (const std::string& c : cases) {
      ShellResult r = ToolShell("\"$TOOL\" " + c + " " + s.redirect);
      EXPECT_EQ(r.code, 1) << c << " " << s.redirect << "\n" << r.err;
      EXPECT_NE(r.err.find(std::string("gnssrec: cannot write standard "
                                       "output: ") +
                           s.reason),
                std::string::npos)
          << c << " " << s.redirect << "\n"
          << r.err;
    }
  }
}

TEST_F(CliFiles, AReaderThatGoesAwayStopsTheToolAtOnce) {
  // 200,000 sentences of 66 bytes are 13.2 MB of input. Their output is far more than a pipe
  // holds, so the tool cannot finish before head has left.
  std::string big;
  for (int i = 0; i < 200000; ++i) big += kGga;
  WriteFile(Path("big.nmea"), big);
  // With SIGPIPE ignored, as some parents leave it, the write fails with
  // EPIPE; the tool must stop there, not decode the remaining lines.
  ShellResult r = ToolShell("trap '' PIPE; { \"$TOOL\" nmea --format jsonl '" +
                            Path("big.nmea") + "'; echo $? > '" +
                            Path("status") + "'; } | head -1");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  // The pipeline's exit code is that of head, so the echo inside the braces saves the tool's own
  // code to a file.
  EXPECT_EQ(ReadFile(Path("status")), "1\n") << r.err;
  EXPECT_NE(r.err.find("cannot write standard output: Broken pipe"),
            std::string::npos)
      << r.err;
  const size_t at = r.err.find("lines read: ");
  ASSERT_NE(at, std::string::npos) << r.err;
  const long read = std::stol(r.err.substr(at + 12));
  // Half the input leaves room for lines read ahead of the failed write, but not for a run to the
  // end.
  EXPECT_LT(read, 100000) << "stopped after " << read << " of 200000 lines";
}

TEST_F(CliFiles, UnreadableInputsAreReportedWithTheReason) {
  const std::string missing = Path("missing");
  const std::string cases[] = {"dump", "pack", "nmea --format jsonl"};
  for (const std::string& c : cases) {
    // A directory can be opened for reading and fails at the read, while a missing file fails at
    // the open, so the two names take different error paths.
    for (const std::string& file : {dir_, missing}) {
      ShellResult r = Tool(c + " '" + file + "'");
      EXPECT_EQ(r.code, 1) << c << " " << file << "\n" << r.err;
      const std::string reason =
          file == dir_ ? "Is a directory" : "No such file or directory";
      EXPECT_NE(r.err.find("gnssrec: cannot read " + file + ": " + reason),
                std::string::npos)
          << c << "\n"
          << r.err;
    }
  }
}

TEST(CliInput, HostileInputsEndWithAShortMessage) {
  // 10^5 nested arrays once overflowed the stack while the message printed
  // the value whole.
  std::string deep =
      "{\"class\":\"CVRPStatus\",\"baselines\":" + std::string(100000, '[') +
      std::string(100000, ']') + "}";
  struct Case {
    std::string args;
    std::string input;
    std::string message;
  };
  // The first four rows put 100,000 characters or more where a message might quote them: nesting,
  // class name, list value and field name. /dev/zero has no end, so the last row returns only if
  // the dump gives up by itself.
  const Case cases[] = {
      {"pack", deep + "\n", "nested deeper than 4 levels"},
      {"pack", "{\"class\":\"" + std::string(100000, 'C') + "\"}\n",
       "class \"CCCC"},
      {"pack",
       "{\"class\":\"CVRPStatus\",\"baselines\":[{\"sats\":[\"" +
           std::string(100000, 's') + "\"]}]}\n",
       "is not a number from 0 to 255"},
      {"pack",
       "{\"class\":\"CVRPStatus\",\"" + std::string(100000, 'k') + "\":1}\n",
       "unknown field"},
      // Zeros are no record header; the dump stops at once.
      {"dump --format jsonl /dev/zero", "", "offset 0: foreign record header"},
  };
  for (const Case& c : cases) {
    ShellResult r = Tool(c.args, c.input);
    EXPECT_EQ(r.code, 1) << c.message << "\n" << r.err.substr(0, 300);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 300);
    // The bound covers the whole of standard error, so a message may quote the start of a long
    // value but not all of it.
    EXPECT_LT(r.err.size(), 300u) << r.err.substr(0, 300);
  }
}

TEST(CliOutput, TablesShowControlCharactersEscaped) {
  // The literals are split after \x9b because a hex escape takes in as many hex digits as follow
  // it. The byte 0x9B stands alone in the first sentence and as the UTF-8 pair C2 9B in the
  // second; both are the control character U+009B.
  const std::string input =
      "$PQXR,USER,evil\x1b[2J\x07\rname\x9b"
      "31m*00\n"
      "$GPUID,proj\x1b]0;title\x07,details\xc2\x9b"
      "31m\n";
  ShellResult t = Tool("nmea --format table", input);
  EXPECT_EQ(t.out.find_first_of("\x1b\x07\r"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("\xc2\x9b"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("user_id=evil\\x1B[2J\\x07\\rname\\u009B31m"),
            std::string::npos)
      << t.out;
  // The same texts in an archive, shown by dump's table.
  const std::string archive = ScratchPath("controls.bin");
  ShellResult a = Tool(
      "nmea --format jsonl --user 'a\x1b[31mb' --archive '" + archive + "'",
      input);
  ASSERT_EQ(a.code, 0) << a.err;
  ShellResult d = Tool("dump --format table '" + archive + "'");
  EXPECT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out.find_first_of("\x1b\x07\r"), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("\xc2\x9b"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("userName            \"a\\u001b[31mb\""),
            std::string::npos)
      << d.out;
  std::remove(archive.c_str());
}

// Starts the tool on pipes, feeds `first`, and waits for `n` lines of
// output while keeping standard input open: the tool must answer before its
// input ends. Returns the n-th line, or "" when they did not come within
// `seconds` (a bound against hanging, not a speed target).
std::string LineWhileInputStaysOpen(const std::string& args,
                                    const std::string& first, size_t n,
                                    int seconds) {
  int to_tool[2], from_tool[2];
  if (::pipe(to_tool) != 0 || ::pipe(from_tool) != 0) return "";
  // The child's sh uses exec to become the tool, so pid is the tool's own process, and the SIGTERM
  // and waitpid below act on it and not on a shell.
  const pid_t pid = ::fork();
  // The child closes the parent's ends. If it kept to_tool[1], it would hold its own standard
  // input open and could not see the input end.
  if (pid == 0) {
    ::dup2(to_tool[0], 0);
    ::dup2(from_tool[1], 1);
    ::close(to_tool[1]);
    ::close(from_tool[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl("/bin/sh", "sh", "-c", ("exec '" + kTool + "' " + args).c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_tool[0]);
  ::close(from_tool[1]);
  if (::write(to_tool[1], first.data(), first.size()) !=
      static_cast<ssize_t>(first.size())) {
    return "";
  }
  std::string line;
  pollfd p{from_tool[0], POLLIN, 0};
  auto lines = [&] {
    return static_cast<size_t>(std::count(line.begin(), line.end(), '\n'));
  };
  // The timeout starts anew for each wait, 20,000 ms for seconds = 20. poll also returns 1 when
  // the tool closes its output; the read then gives 0 bytes and ends the loop.
  while (lines() < n && ::poll(&p, 1, seconds * 1000) == 1) {
    char buf[4096];
    // This n is a byte count and hides the parameter inside the loop body; the loop condition
    // still uses the number of lines asked for.
    const ssize_t n = ::read(from_tool[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  ::close(to_tool[1]);
  ::close(from_tool[0]);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (lines() < n) return "";
  size_t start = 0;
  // Steps over n - 1 newlines. For n = 2 and the text "ab\ncd\n", start moves from 0 to 3, and the
  // line returned is "cd".
  for (size_t i = 1; i < n; ++i) start = line.find('\n', start) + 1;
  return line.substr(start, line.find('\n', start) - start);
}

TEST(CliStreaming, OutputAppearsWhileTheInputIsStillOpen) {
  const std::string bin = ReadFile(Example("records.bin"));
  struct Case {
    std::string args;
    std::string first;
    size_t line;         // the line to wait for (after a header)
    std::string expect;  // its start
  };
  // The first 120 bytes of the archive must be enough for the record at offset 0 to come out. The
  // pack row gives the length 4 because its expected bytes include zeros, which would end a C
  // string.
  const Case cases[] = {
      {"dump --format jsonl", bin.substr(0, 120), 1,
       "{\"class\":\"NetStationList\",\"offset\":0"},
      {"dump --format table", bin.substr(0, 120), 1,
       "NetStationList at offset 0"},
      {"nmea --format jsonl", kGga, 1, "{\"line\":1,\"kind\":\"GGA\""},
      {"nmea --format table", kGga, 2, "1        GGA"},
      {"nmea --format csv", kGga, 2, "1,GGA,ok"},
      // A record whose text holds a newline, so that it ends a "line".
      {"pack", "{\"class\":\"CVRPStatus\",\"setName\":\"\\n\"}\n", 1,
       std::string("\x1a\x04\0\0", 4)},
  };
  for (const Case& c : cases) {
    const std::string line =
        LineWhileInputStaysOpen(c.args, c.first, c.line, 20);
    // A timeout comes back as an empty line, which fails here because no expected start is empty.
    EXPECT_EQ(line.substr(0, c.expect.size()), c.expect) << c.args;
  }
}

}  // namespace
