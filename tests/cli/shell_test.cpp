// SPDX-License-Identifier: BSD-2-Clause
// The tool keeps the habits of the shell: "-" as an output is standard
// output, a compressed input is read as the text it holds (from a file or a
// pipe, on one thread or many), a compressed input cut short or corrupt is
// reported after the lines before it, and an input that is not text says so
// in one message.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "CliSupport.h"
#include "ScratchFolder.h"

namespace {

using namespace gnssrec::cli_test;

using CliShell = ScratchFolder;

// The compressors of the test machine, each an independent writer of its
// format (gzip's own deflate, not zlib).
struct Codec {
  const char* name;
  const char* compress;  // shell command, input to output
  const char* suffix;
};
const Codec kCodecs[] = {{"gzip", "gzip -c -n", ".gz"},
                         {"xz", "xz -c", ".xz"},
                         {"zstd", "zstd -q -c", ".zst"}};

// Writes `file`, compressed with `codec`, to `file` + suffix.
std::string Compress(const Codec& codec, const std::string& file) {
  const std::string packed = file + codec.suffix;
  const ShellResult r = ToolShell(std::string(codec.compress) + " < '" + file + "' > '" +
                         packed + "'");
  EXPECT_EQ(r.code, 0) << codec.name << ": " << r.err;
  return packed;
}

// A session of several blocks and several runs of -j, with a line too long
// to keep in the middle: the message is part of what must stay the same.
std::string LongSession() {
  const std::string rover = ReadFile(Example("rover.nmea"));
  std::string text;
  for (int i = 0; i < 24; ++i) {
    text += rover;
    if (i == 11) text += std::string((1 << 20) + 3, 'x') + "\n";
  }
  return text;
}

// GGA lines that differ, so that the compressed bytes are spread over them
// (copies of one log would be a few back-references each).
std::string VariedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const int s = i * 7919 % 360000;
    text += "$GPGGA," + std::to_string(100000 + i) + ".00,48" +
            std::to_string(10000 + s % 9000) + ".5,N,011" +
            std::to_string(20000 + s % 7000) + ".25,E,1," +
            std::to_string(4 + i % 9) + ",0." + std::to_string(5 + i % 5) +
            "," + std::to_string(400 + s % 97) + ".1,M,47.3,M,,\n";
  }
  return text;
}

TEST_F(CliShell, ADashOutputIsStandardOutput) {
  const std::string rover = Example("rover.nmea");
  const std::string jsonl = Example("records.jsonl");
  struct Case {
    std::string to_file;  // the run writing a file named FILE
    std::string to_dash;  // the same run writing "-"
    std::string dropped;  // standard output of the run with FILE, dropped
  };
  const Case cases[] = {
      {"nmea --format jsonl --archive FILE '" + rover + "'",
       "nmea --format jsonl --archive - '" + rover + "'", "> /dev/null"},
      {"nmea --archive FILE < '" + rover + "'",
       "nmea --archive - < '" + rover + "'", "> /dev/null"},
      {"pack -o FILE '" + jsonl + "'", "pack -o - '" + jsonl + "'", ""},
      {"pack -o FILE < '" + jsonl + "'", "pack -o - < '" + jsonl + "'", ""},
      {"report -o FILE '" + rover + "'", "report -o - '" + rover + "'", ""},
      {"report -o FILE < '" + rover + "'", "report -o - < '" + rover + "'", ""},
  };
  for (const Case& c : cases) {
    std::string to_file = c.to_file;
    to_file.replace(to_file.find("FILE"), 4, "'" + Path("file") + "'");
    const ShellResult file =
        ToolShell("cd '" + dir_ + "' && \"$TOOL\" " + to_file + " " + c.dropped);
    const ShellResult dash = ToolShell("cd '" + dir_ + "' && \"$TOOL\" " + c.to_dash);
    EXPECT_EQ(file.code, 0) << to_file << "\n" << file.err;
    EXPECT_EQ(dash.code, 0) << c.to_dash << "\n" << dash.err;
    EXPECT_EQ(dash.err, file.err) << c.to_dash;
    const std::string written = ReadFile(Path("file"));
    EXPECT_GT(written.size(), 500u) << to_file;
    EXPECT_TRUE(dash.out == written) << c.to_dash << ": " << dash.out.size()
                                     << " bytes, the file " << written.size();
    EXPECT_EQ(Names(), std::set<std::string>{"file"})
        << c.to_dash << ": no file named -";
    std::remove(Path("file").c_str());
  }
  // Standard output that is a regular file is still an output: appended to
  // the input, it is refused before anything is read.
  WriteFile(Path("in.jsonl"), ReadFile(jsonl));
  for (const std::string& args :
       {"pack -o - '" + Path("in.jsonl") + "'",
        "pack -o - < '" + Path("in.jsonl") + "'",
        "report -o - '" + Path("in.jsonl") + "'",
        "nmea --archive - '" + Path("in.jsonl") + "'"}) {
    const ShellResult r = Tool(args + " >> '" + Path("in.jsonl") + "'");
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.err.find("gnssrec: standard output is also an input"),
              std::string::npos)
        << args << "\n"
        << r.err;
    EXPECT_EQ(ReadFile(Path("in.jsonl")), ReadFile(jsonl)) << args;
  }
}

TEST_F(CliShell, ACompressedInputReadsAsItsText) {
  WriteFile(Path("session.nmea"), LongSession());
  WriteFile(Path("records.bin"), ReadFile(Example("records.bin")));
  WriteFile(Path("records.jsonl"), ReadFile(Example("records.jsonl")));
  struct Case {
    const char* command;  // FILE: the input
    const char* file;
    const char* jobs;  // threads asked for, "" for none
    bool split;        // also with the signature split over two reads
  };
  const Case cases[] = {
      {"nmea --format jsonl", "session.nmea", "1", true},
      {"nmea --format jsonl", "session.nmea", "4", false},
      {"nmea --format csv --strict", "session.nmea", "4", false},
      {"nmea --format jsonl --archive -", "session.nmea", "4", false},
      {"dump --format jsonl", "records.bin", "1", true},
      {"dump --format table", "records.bin", "3", false},
      {"pack", "records.jsonl", "", false},
      {"report -o -", "session.nmea", "", false},
  };
  for (const Case& c : cases) {
    const std::string jobs =
        *c.jobs == '\0' ? std::string() : std::string(" -j ") + c.jobs;
    const std::string base = std::string("\"$TOOL\" ") + c.command;
    const std::string one = *c.jobs == '\0' ? "" : " -j 1";
    // The plain file, given by name and on standard input: the name is in
    // the messages (and the page).
    const std::string file = Path(c.file);
    const ShellResult by_name = ToolShell(base + one + " '" + file + "'");
    const ShellResult on_stdin = ToolShell(base + one + " < '" + file + "'");
    const bool long_line = std::string(c.file) == "session.nmea";
    EXPECT_EQ(by_name.code, long_line ? 1 : 0) << c.command << by_name.err;
    EXPECT_GT(by_name.out.size(), 500u) << c.command;
    for (const Codec& codec : kCodecs) {
      const std::string packed = Compress(codec, file);
      const auto renamed = [&](std::string text) {
        for (size_t at = text.find(file); at != std::string::npos;
             at = text.find(file, at + packed.size())) {
          text.replace(at, file.size(), packed);
        }
        return text;
      };
      struct Way {
        std::string command;
        const ShellResult& plain;
        bool named;
      };
      const Way ways[] = {
          {base + jobs + " '" + packed + "'", by_name, true},
          {base + jobs + " < '" + packed + "'", on_stdin, false},
          {"cat '" + packed + "' | " + base + jobs, on_stdin, false},
          // The signature split over two reads of the pipe.
          {"{ head -c 1 '" + packed + "'; sleep 0.2; tail -c +2 '" + packed +
               "'; } | " + base + jobs,
           on_stdin, false},
          {"{ head -c 5 '" + packed + "'; sleep 0.2; tail -c +6 '" + packed +
               "'; } | " + base + jobs,
           on_stdin, false},
      };
      for (const Way& way : ways) {
        if (!c.split && way.command[0] == '{') continue;
        const ShellResult r = ToolShell(way.command);
        const std::string where = codec.name + std::string(": ") + way.command;
        EXPECT_EQ(r.code, way.plain.code) << where << "\n" << r.err;
        EXPECT_EQ(r.err, way.named ? renamed(way.plain.err) : way.plain.err)
            << where;
        const std::string want =
            way.named ? renamed(way.plain.out) : way.plain.out;
        EXPECT_TRUE(r.out == want)
            << where << ": " << r.out.size() << " bytes, not " << want.size();
      }
      // Two streams in a row are one text: the lines of both.
      // (Not for a page or an archive, which is not two of the one.)
      const std::string command = c.command;
      if (command.substr(command.size() - 2) == " -") continue;
      const ShellResult twice =
          ToolShell("cat '" + packed + "' '" + packed + "' | " + base + jobs);
      EXPECT_EQ(twice.code, on_stdin.code) << codec.name << twice.err;
      EXPECT_GT(twice.out.size(), on_stdin.out.size()) << codec.name;
      EXPECT_EQ(twice.out.substr(0, on_stdin.out.size()), on_stdin.out)
          << codec.name << " " << c.command;
    }
  }
}

TEST_F(CliShell, ACompressedInputCutShortOrCorruptIsReportedAfterItsLines) {
  WriteFile(Path("s.nmea"), VariedLines(20000));
  const ShellResult plain = Tool("nmea --format jsonl '" + Path("s.nmea") + "'");
  ASSERT_EQ(plain.code, 0) << plain.err;
  std::string gz = ReadFile(Compress(kCodecs[0], Path("s.nmea")));
  std::string xz = ReadFile(Compress(kCodecs[1], Path("s.nmea")));
  std::string zst = ReadFile(Compress(kCodecs[2], Path("s.nmea")));
  std::string bad_crc = gz;
  bad_crc[gz.size() - 8] = static_cast<char>(bad_crc[gz.size() - 8] ^ 0x55);
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // after "gnssrec: <file>: "
    bool whole;           // every line was read before the fault
  };
  const Case cases[] = {
      {"gzip cut short", gz.substr(0, gz.size() / 2),
       "gzip data cut short at byte " + std::to_string(gz.size() / 2) +
           " (the file ends inside a stream)",
       false},
      {"gzip without its trailer", gz.substr(0, gz.size() - 4),
       "gzip data cut short at byte " + std::to_string(gz.size() - 4), true},
      {"gzip check", bad_crc,
       "corrupt gzip data at byte " + std::to_string(gz.size() - 4) +
           ": incorrect data check",
       true},
      {"gzip and garbage", gz + "garbage\n",
       "bytes that are not gzip data after its end, at byte " +
           std::to_string(gz.size()),
       true},
      {"xz cut short", xz.substr(0, xz.size() / 2), "xz data cut short at byte",
       false},
      {"zstd cut short", zst.substr(0, zst.size() / 2),
       "zstd data cut short at byte", false},
  };
  for (const Case& c : cases) {
    WriteFile(Path("cut"), c.bytes);
    for (const char* jobs : {"1", "4"}) {
      const std::string where = c.name + std::string(" -j ") + jobs;
      const ShellResult r = Tool("nmea --format jsonl -j " + std::string(jobs) +
                            " '" + Path("cut") + "'");
      EXPECT_EQ(r.code, 1) << where << "\n" << r.err;
      EXPECT_NE(r.err.find("gnssrec: " + Path("cut") + ": " + c.message),
                std::string::npos)
          << where << "\n"
          << r.err;
      EXPECT_NE(r.err.find("unreadable: 1\n"), std::string::npos) << r.err;
      if (c.whole) {
        EXPECT_TRUE(r.out == plain.out) << where;
        continue;
      }
      // Every line up to the fault, the last one as far as it came.
      const size_t last = r.out.rfind('\n', r.out.size() - 2);
      ASSERT_NE(last, std::string::npos) << where;
      EXPECT_GT(last, plain.out.size() / 4) << where;
      EXPECT_EQ(r.out.substr(0, last + 1), plain.out.substr(0, last + 1))
          << where;
      EXPECT_LT(r.out.size(), plain.out.size()) << where;
    }
  }
}

TEST_F(CliShell, AReaderThatGoesAwayStopsACompressedRunAtOnce) {
  WriteFile(Path("big.nmea"), VariedLines(200000));
  const std::string packed = Compress(kCodecs[0], Path("big.nmea"));
  for (const char* jobs : {"1", "4"}) {
    const std::string where = std::string("-j ") + jobs;
    const ShellResult r =
        ToolShell("trap '' PIPE; { \"$TOOL\" nmea --format jsonl -j " +
              std::string(jobs) + " '" + packed + "'; echo $? > '" +
              Path("status") + "'; } | head -1");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << where;
    EXPECT_EQ(ReadFile(Path("status")), "1\n") << where << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot write standard output: Broken pipe"),
              std::string::npos)
        << where << "\n"
        << r.err;
    const size_t at = r.err.find("lines read: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_LT(std::stol(r.err.substr(at + 12)), 100000) << where;
  }
}

TEST_F(CliShell, AnInputThatIsNotTextSaysSoOnce) {
  std::string binary;
  for (int round = 0; round < 16; ++round) {
    for (int b = 0; b < 256; ++b) binary.push_back(static_cast<char>(b));
  }
  WriteFile(Path("records.bin"), ReadFile(Example("records.bin")));
  WriteFile(Path("data.bin"), binary);
  // bzip2's signature and block header, as `bzip2` writes them.
  WriteFile(Path("log.bz2"), std::string("BZh91AY&SY\x8a\x1e\x53\x0c", 14));
  WriteFile(Path("noisy.nmea"),
       std::string("\0\x01\x02 noise\n", 10) + ReadFile(Example("rover.nmea")));
  ASSERT_EQ(ToolShell("gzip -c '" + Path("records.bin") + "' > '" +
                  Path("records.bin.gz") + "'")
                .code,
            0);
  struct Case {
    std::string file;
    std::string message;  // after "gnssrec: <file>: "
  };
  const Case cases[] = {
      {"records.bin",
       "not text (looks like a gnssrec archive, which gnssrec dump reads)"},
      {"records.bin.gz",
       "not text (looks like a gnssrec archive, which gnssrec dump reads)"},
      {"data.bin",
       "not text (binary data: 480 of the first 4096 bytes are control "
       "characters)"},
      {"log.bz2", "compressed with bzip2, which gnssrec does not read"},
  };
  for (const Case& c : cases) {
    for (const char* subcommand :
         {"nmea --format jsonl", "report -o -", "pack"}) {
      const std::string command = subcommand;
      for (const bool piped : {false, true}) {
        const std::string input = Path(c.file);
        const ShellResult r =
            piped ? ToolShell("cat '" + input + "' | \"$TOOL\" " + command)
                  : Tool(command + " '" + input + "'");
        const std::string name = piped ? "<stdin>" : input;
        const std::string where = command + " " + c.file + (piped ? " |" : "");
        EXPECT_EQ(r.code, 1) << where << "\n" << r.err;
        const std::string line = "gnssrec: " + name + ": " + c.message + "\n";
        EXPECT_EQ(r.err.substr(0, line.size()), line) << where;
        // The one message, and for nmea the summary: no line was read.
        EXPECT_EQ(r.err.find("gnssrec:", 1), std::string::npos) << where << "\n"
                                                                << r.err;
        if (command.find("report") == std::string::npos) {
          EXPECT_EQ(r.out, "") << where;
        }
      }
    }
  }
  // An archive compressed with bzip2 is not read either; a compressed
  // archive is.
  const ShellResult dump = Tool("dump '" + Path("log.bz2") + "'");
  EXPECT_EQ(dump.code, 1);
  EXPECT_EQ(dump.err, "gnssrec: " + Path("log.bz2") +
                          ": compressed with bzip2, which gnssrec does not "
                          "read\n");
  const ShellResult gz =
      Tool("dump --format jsonl '" + Path("records.bin.gz") + "'");
  EXPECT_EQ(gz.code, 0) << gz.err;
  EXPECT_EQ(gz.out,
            Tool("dump --format jsonl '" + Path("records.bin") + "'").out);
  // Noise in a log is still lines to report, not a reason to stop.
  const ShellResult noisy = Tool("nmea --format jsonl '" + Path("noisy.nmea") + "'");
  EXPECT_EQ(noisy.code, 0) << noisy.err;
  EXPECT_NE(noisy.err.find("lines read: 296,"), std::string::npos) << noisy.err;
}

}  // namespace
