// SPDX-License-Identifier: BSD-2-Clause
// The tool's output files, output checks and block input, on real files.
#include "toolkit/Output.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ScratchFolder.h"
#include "toolkit/Input.h"

namespace {

using gnssrec::tool::CheckOutputIsNotAnInput;
using gnssrec::tool::EscapeControls;
using gnssrec::tool::FdStream;
using gnssrec::tool::InputFile;
using gnssrec::tool::OutputFile;

// A file that can't be opened reads as an empty string, so a missing file and an empty one look
// alike here. Tests that must tell them apart also compare the folder's Names().
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The stream flushes and closes when it goes out of scope, so the bytes are in the file before the
// caller's next statement.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

using Folder = gnssrec::cli_test::ScratchFolder;
using OutputFileTest = Folder;

TEST_F(OutputFileTest, TargetChangesOnlyOnCommit) {
  const std::string target = Path("log.arc");
  Spit(target, "old bytes");
  OutputFile out;
  ASSERT_TRUE(out.Open(target)) << out.error();
  out << "new bytes";
  // Pushes the bytes out of the buffer first. Otherwise the unchanged target below could just mean
  // that nothing had been written yet.
  ASSERT_TRUE(out.Flush());
  EXPECT_EQ(Slurp(target), "old bytes");
  EXPECT_EQ(Names().size(), 2u) << "the temporary sits beside the target";
  ASSERT_TRUE(out.Commit()) << out.error();
  EXPECT_EQ(Slurp(target), "new bytes");
  EXPECT_EQ(Names(), std::set<std::string>{"log.arc"});
  EXPECT_FALSE(out.Commit()) << "a second commit has nothing to commit";
  EXPECT_EQ(Slurp(target), "new bytes");
}

TEST_F(OutputFileTest, AbandonedOutputLeavesTargetAndNoTemporary) {
  struct Case {
    const char* how;
    bool target_exists;
  };
  const Case cases[] = {{"destroyed", true},
                        {"destroyed", false},
                        {"discarded", true},
                        {"discarded", false},
                        {"reopened", true}};
  for (const Case& c : cases) {
    // All cases share one folder, so each starts by removing the target that the case before may
    // have left.
    const std::string target = Path("out.bin");
    ::unlink(target.c_str());
    if (c.target_exists) Spit(target, "keep me");
    {
      OutputFile out;
      ASSERT_TRUE(out.Open(target)) << out.error();
      out << std::string(100000, 'x');  // more than the buffer holds
      if (std::string(c.how) == "discarded") out.Discard();
      // Opening a second path gives up the first output, and leaving the scope then gives up the
      // second. Neither a temporary nor other.bin may remain.
      if (std::string(c.how) == "reopened") {
        ASSERT_TRUE(out.Open(Path("other.bin")));
      }
    }
    // For a target that never existed this compares "" with "", so the Names() check below is what
    // proves that none was created.
    EXPECT_EQ(Slurp(target), c.target_exists ? "keep me" : "") << c.how;
    std::set<std::string> expect;
    if (c.target_exists) expect.insert("out.bin");
    EXPECT_EQ(Names(), expect) << c.how << " exists=" << c.target_exists;
  }
}

TEST_F(OutputFileTest, ModeAndLinksOfTheTargetAreKept) {
  // The umask belongs to the whole process. Fixing it at 022 makes the mode of a new file
  // predictable (0666 & ~022 = 0644), and the old mask is put back at the end.
  const mode_t old_mask = ::umask(022);
  const std::string fresh = Path("fresh");
  OutputFile a;
  ASSERT_TRUE(a.Open(fresh));
  ASSERT_TRUE(a.Commit()) << a.error();
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file gets 0666 less umask";

  const std::string kept = Path("kept");
  Spit(kept, "old");
  // 0640 differs from the 0644 a new file would get, so a replacement that lost the target's mode
  // would show.
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("kept", Path("link").c_str()), 0);
  OutputFile b;
  ASSERT_TRUE(b.Open(Path("link")));
  b << "through the link";
  ASSERT_TRUE(b.Commit()) << b.error();
  EXPECT_EQ(Slurp(kept), "through the link");
  // lstat looks at the link itself where stat follows it. Replacing the link's own path instead of
  // the file it points to would leave a regular file here.
  ASSERT_EQ(::lstat(Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ::umask(old_mask);
}

TEST_F(OutputFileTest, WriteFailuresAreReportedAndLeaveTheTarget) {
  // A device is written directly; /dev/full fails like a full disk.
  OutputFile full;
  // Opening the device succeeds and only writing to it fails, so the error has to come out of
  // Commit.
  ASSERT_TRUE(full.Open("/dev/full")) << full.error();
  full << "x";
  EXPECT_FALSE(full.Commit());
  EXPECT_EQ(full.error(), "cannot write /dev/full: No space left on device");
  OutputFile null;
  ASSERT_TRUE(null.Open("/dev/null"));
  null << "x";
  EXPECT_TRUE(null.Commit()) << null.error();

  OutputFile missing;
  EXPECT_FALSE(missing.Open(Path("no/such/folder/out")));
  EXPECT_NE(missing.error().find("No such file or directory"),
            std::string::npos)
      << missing.error();
  OutputFile folder;
  EXPECT_FALSE(folder.Open(dir_));
  EXPECT_NE(folder.error().find("Is a directory"), std::string::npos);

  // A regular file on a size-limited disk: in a child, where the limit
  // cannot reach the test runner.
  const std::string target = Path("limited");
  Spit(target, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process. Ignored, it lets the write past the limit fail with
    // EFBIG, the "File too large" expected below.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    OutputFile out;
    // The child answers by exit code, and _exit keeps it from running the test runner's cleanup.
    // It also skips destructors, so the temporary must already be gone when Commit returns its
    // failure; the parent's Names() check relies on that.
    if (!out.Open(target)) ::_exit(10);
    out << std::string(10000, 'y');
    if (out.Commit()) ::_exit(11);
    ::_exit(out.error() == "cannot write " + target + ": File too large" ? 0
                                                                         : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: open, 11: commit, 12: message";
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"limited"});
}

TEST_F(Folder, AnOutputThatIsAnInputIsRefused) {
  Spit(Path("in"), "x");
  Spit(Path("other"), "x");
  ASSERT_EQ(::link(Path("in").c_str(), Path("hard").c_str()), 0);
  ASSERT_EQ(::symlink(Path("in").c_str(), Path("soft").c_str()), 0);
  struct Case {
    std::string output;
    bool refused;
  };
  // A hard link, a symbolic link and a path spelled with "/./" all reach the same file, so
  // comparing path text would miss them.
  const Case cases[] = {{Path("in"), true},     {Path("hard"), true},
                        {Path("soft"), true},   {dir_ + "/./in", true},
                        {Path("other"), false}, {Path("new"), false}};
  for (const Case& c : cases) {
    std::string error;
    // The first input, other2, does not exist; it must neither cause a refusal nor keep the second
    // from being checked.
    EXPECT_EQ(
        !CheckOutputIsNotAnInput(c.output, {Path("other2"), Path("in")}, error),
        c.refused)
        << c.output;
    if (c.refused) {
      EXPECT_EQ(error, "gnssrec: " + c.output + " is also an input (" +
                           Path("in") + "); nothing was read");
    }
  }
}

TEST_F(Folder, LinesComeWholeAcrossBlocksAndLongOnesAreCut) {
  // Longer than a block, so no single block can hold the whole line.
  const std::string across(InputFile::kBlockBytes + 100, 'a');
  const std::string too_long(300, 'b');
  Spit(Path("lines"),
       "one\r\n\ntwo\n" + across + "\n" + too_long + "\nlast\rline");
  struct Want {
    std::string line;
    bool too_long;
  };
  // A line end loses its "\r\n", a lone "\r" inside a line stays, and the last line counts without
  // a newline. Of the 300 b's, a cap of 200 returns 201, one past the cap, and the rest is skipped
  // so that the next read starts on the following line.
  const Want want[] = {{"one", false},
                       {"", false},
                       {"two", false},
                       {across, false},
                       {std::string(201, 'b'), true},
                       {"last\rline", false}};
  std::string line;
  bool cut = false;
  InputFile again;
  ASSERT_TRUE(again.Open(Path("lines")));
  for (const Want& w : want) {
    const size_t cap =
        w.line.size() > 1000 ? InputFile::kBlockBytes + 200 : 200;
    ASSERT_TRUE(again.ReadLine(line, cap, cut)) << w.line.substr(0, 10);
    EXPECT_EQ(line, w.line) << w.line.substr(0, 10);
    EXPECT_EQ(cut, w.too_long) << w.line.substr(0, 10);
  }
  // ReadLine returns false at the end of the file too; failed() tells that from a read error.
  EXPECT_FALSE(again.ReadLine(line, 200, cut));
  EXPECT_FALSE(again.failed());

  InputFile folder;
  EXPECT_FALSE(folder.Open(dir_));
  EXPECT_EQ(folder.error(), "cannot read " + dir_ + ": Is a directory");
  InputFile missing;
  EXPECT_FALSE(missing.Open(Path("none")));
  EXPECT_EQ(missing.error(),
            "cannot read " + Path("none") + ": No such file or directory");
}

TEST(FdStreamTest, AReaderThatWentAwayStopsTheWriter) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // Without this, writing to a pipe with no reader would kill the test process instead of failing
  // with EPIPE.
  void (*old)(int) = std::signal(SIGPIPE, SIG_IGN);
  FdStream out(fds[1]);
  out << "lost";
  EXPECT_TRUE(out.ok()) << "nothing written yet";
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(out.error_number(), EPIPE);
  out << std::string(200000, 'z');
  EXPECT_FALSE(out.Flush()) << "the first failure stays";
  EXPECT_EQ(out.error_number(), EPIPE);
  std::signal(SIGPIPE, old);
  ::close(fds[1]);
}

TEST(EscapeControlsTest, TerminalControlsBecomeText) {
  struct Case {
    std::string in, out;
  };
  // Backslashes are doubled so that text already holding "\x1B" can't pass for an escaped control.
  // The string with a NUL needs its length, 3 + 1 + 3 = 7, or it would end at "nul". The bytes C2
  // 9B are UTF-8 for U+009B, and their literal is split because "31" would otherwise be read as
  // more hex digits.
  const Case cases[] = {
      {"plain text, Jörg", "plain text, Jörg"},
      {"\x1b[2J\x07", "\\x1B[2J\\x07"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"back\\slash \x7f", "back\\\\slash \\x7F"},
      {"\xc2\x9b"
       "31m \xc2\xa0",
       "\\u009B31m \xc2\xa0"},  // C1 CSI; NBSP stays
  };
  for (const Case& c : cases) {
    // The label shows the escaped form, as the raw input would send its controls to the terminal.
    EXPECT_EQ(EscapeControls(c.in), c.out) << "in=" << c.out;
  }
}

}  // namespace
