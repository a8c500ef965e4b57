// SPDX-License-Identifier: BSD-2-Clause
// The gnssrec tool, run as a person or a script runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "CliSupport.h"
#include "gnssrec/gnssrec.h"

namespace {

using namespace gnssrec;

using namespace gnssrec::cli_test;

// Fixes the exit codes scripts rely on: 0 for help and version, 2 for a command line that cannot
// be understood. Later tests expect 1 when the command is fine but its input is not.
TEST(CliBasics, HelpVersionAndUsageErrors) {
  ShellResult help = Tool("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("nmea"), std::string::npos);
  EXPECT_NE(help.out.find("dump"), std::string::npos);
  // Each subcommand must answer --help by itself, without asking for input or an instant first.
  for (const char* sub : {"nmea", "dump", "pack", "time"}) {
    ShellResult r = Tool(std::string(sub) + " --help");
    EXPECT_EQ(r.code, 0) << sub;
    EXPECT_NE(r.out.find("--"), std::string::npos) << sub;
  }
  ShellResult version = Tool("--version");
  EXPECT_EQ(version.code, 0);
  // Compared whole, so neither extra text nor a missing newline gets by. The number comes from the
  // library's header, which ties the tool to the library it was built with.
  EXPECT_EQ(version.out,
            std::string("gnssrec ") + GNSSREC_VERSION_STRING + "\n");
  struct Case {
    const char* args;
  };
  // In turn: no subcommand, an unknown one, a format the subcommand does not offer (twice), no
  // instant, two instants at once, --week without its seconds, month 13, a reference that is no
  // date, and both conversions together.
  for (const char* args :
       {"", "frobnicate", "nmea --format xml", "dump --format csv", "time",
        "time now --mjd 5", "time --week 1", "time 2000-13-01",
        "nmea --reference yesterday", "time --to-utc --to-local now"}) {
    ShellResult r = Tool(args);
    EXPECT_EQ(r.code, 2) << "args=" << args;
    // A bare exit code is not enough; the user must be told something on standard error.
    EXPECT_FALSE(r.err.empty()) << "args=" << args;
  }
}

// Compares the sample session with its stored output, then requires the same bytes whether the
// input comes as a file name, by default from standard input, or as "-".
TEST(CliNmea, GoldenSessionAndStandardInput) {
  ShellResult r = Tool("nmea --format jsonl '" + Example("rover.nmea") + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(Golden("rover.nmea.jsonl")));
  // The summary goes to standard error, so the JSON lines on standard output can be compared with
  // the golden file byte for byte.
  EXPECT_NE(r.err.find("lines read: 295"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("GGA: 240"), std::string::npos) << r.err;
  // Three GGA lines have 12 commas: a known header, a refused field count.
  EXPECT_NE(r.err.find("GGA?: 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unknown: 6"), std::string::npos) << r.err;
  ShellResult from_stdin =
      Tool("nmea --format jsonl", ReadFile(Example("rover.nmea")));
  EXPECT_EQ(from_stdin.out, r.out);
  ShellResult dash =
      Tool("nmea --format jsonl -", ReadFile(Example("rover.nmea")));
  EXPECT_EQ(dash.out, r.out);
  // Table and CSV carry one row per line, after their header.
  for (const char* format : {"table", "csv"}) {
    ShellResult t = Tool(std::string("nmea --format ") + format + " '" +
                         Example("rover.nmea") + "'");
    EXPECT_EQ(t.code, 0);
    // 295 input lines and one header make 296, so lines that were refused or not recognised must
    // get a row as well.
    EXPECT_EQ(std::count(t.out.begin(), t.out.end(), '\n'), 296) << format;
  }
}

// Checks decoded values against ones worked out by hand, then follows the metadata options into an
// archive and back out through dump.
TEST(CliNmea, KnownValuesAndMetadata) {
  const std::string gga =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  // The sentence has a time of day but no date, so --reference supplies one: 123519 becomes
  // 12:35:19 on 2019-12-31.
  ShellResult r =
      Tool("nmea --format jsonl --reference 2019-12-31T12:00:00", gga);
  EXPECT_EQ(r.code, 0);
  // 4807.038 is 48 degrees and 7.038 minutes, so 48.1173 degrees or about 0.83981 radians. Reading
  // the field as plain decimal degrees would be far off.
  EXPECT_NE(r.out.find("\"lat_rad\":0.8398053121698675"), std::string::npos)
      << r.out;
  // 01131.000 is 11 degrees and 31 minutes: 11.51667 degrees, about 0.20100 radians.
  EXPECT_NE(r.out.find("\"lon_rad\":0.2010037521880136"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"time_iso\":\"2019-12-31T12:35:19.000Z\""),
            std::string::npos)
      << r.out;
  // The field "08" has to come out as the number 8, without its leading zero.
  EXPECT_NE(r.out.find("\"quality\":1,\"sats\":8,\"hdop\":0.9"),
            std::string::npos)
      << r.out;
  // A getter that says no leaves its key out.
  ShellResult nofix =
      Tool("nmea --format jsonl", "$GPGGA,,,,,,0,00,99.99,,,,,,*48\n");
  // The whole line is compared, so a position or time made up from empty fields would show.
  // Quality and sats stay because their fields hold "0" and "00": a zero that was sent is not the
  // same as an empty field.
  EXPECT_EQ(nofix.out,
            "{\"line\":1,\"kind\":\"GGA\",\"checksum\":\"ok\",\"quality\":0,"
            "\"sats\":0,\"hdop\":99.99}\n");

  const std::string archive = ScratchPath("nmea.bin");
  ShellResult a = Tool(
      "nmea --format jsonl --user anna --group survey --phone 112 --creator "
      "cli --archive '" +
          archive + "'",
      gga + "junk\n");
  // The line "junk" is no NMEA sentence, yet it is not a failure: the run ends with 0 and the line
  // is archived like the other.
  EXPECT_EQ(a.code, 0);
  ShellResult d = Tool("dump --format jsonl '" + archive + "'");
  EXPECT_EQ(d.code, 0) << d.err;
  EXPECT_NE(d.out.find("\"userName\":\"anna\",\"groupName\":\"survey\""),
            std::string::npos)
      << d.out;
  EXPECT_NE(d.out.find("\"sentence\":\"junk\""), std::string::npos) << d.out;
  // Two input lines, two records: one JSON line each.
  EXPECT_EQ(std::count(d.out.begin(), d.out.end(), '\n'), 2);
  std::remove(archive.c_str());
}

// --jobs may change the speed but nothing a user can see, so output, messages, exit code and
// archive are compared between one thread and four.
TEST(CliNmea, JobsGiveTheOutputOfOneThread) {
  // Several runs of whole lines: the sample session over and over, CRLF and
  // LF lines, a line that ends in two '\r', lines at and just over the line
  // cap (one longer than a run of lines, so it spans the cut between runs),
  // and no final newline. Both files are read with every thread count.
  const std::string session = ReadFile(Example("rover.nmea"));
  std::string big;
  // 101 copies of the session. The prefix "$GPGGA," has 7 characters, so the line at copy 30 is
  // exactly 1048576 long and still allowed, the one at copy 60 is one character over, and the one
  // at copy 90 is over three times the cap.
  for (int i = 0; i <= 100; ++i) {
    big += session;
    if (i == 30) big += "$GPGGA," + std::string((1 << 20) - 7, 'y') + "\r\n";
    if (i == 60) big += "$GPGGA," + std::string((1 << 20) - 6, 'y') + "\r\r\n";
    if (i == 90) big += std::string((3 << 20) + 5, 'x') + "\n";
    if (i == 100) big += "$PQXR,USER,lf only*00\n";
  }
  // Ends the file without a newline, so the last run of lines has to be closed by the end of the
  // input.
  big += "$PQXR,USER,last*00";
  const std::string one = ScratchPath("jobs1.nmea"),
                    two = ScratchPath("jobs2.nmea");
  WriteFile(one, big);
  WriteFile(two, session);
  const std::string files = " '" + one + "' '" + two + "'";
  for (const char* args : {"--format jsonl", "--format csv --strict",
                           "--format table --reference 2024-03-01T00:00:00"}) {
    // One archive name: it is in the message that the archive was kept.
    const std::string archive = ScratchPath("jobs.arc");
    const std::string command =
        std::string("nmea ") + args + files + " --archive '" + archive + "'";
    const ShellResult serial = Tool(command + " --jobs 1");
    const ShellResult parallel = Tool(command + " --jobs 4");
    // Exit code 1 although reading went on to the end: the two lines over the cap are enough.
    EXPECT_EQ(serial.code, 1) << args << ": the long lines are reported";
    EXPECT_EQ(parallel.code, serial.code) << args;
    EXPECT_EQ(parallel.err, serial.err) << args;
    // EXPECT_TRUE with the sizes, since EXPECT_EQ would print megabytes of text on a mismatch.
    EXPECT_TRUE(parallel.out == serial.out)
        << args << ": " << parallel.out.size() << " bytes, not "
        << serial.out.size();
    // A line number counted from the start of a run of lines instead of the start of the file
    // could come out as 1; neither long line is the first of its file.
    EXPECT_EQ(serial.err.find(":1: line longer"), std::string::npos);
    size_t reported = 0;
    // Counts the occurrences, moving on one character after each hit so that the search ends.
    for (size_t at = serial.err.find("line longer"); at != std::string::npos;
         at = serial.err.find("line longer", at + 1)) {
      ++reported;
    }
    // Copies 60 and 90 only. The line at copy 30 is exactly at the cap and must not be reported.
    EXPECT_EQ(reported, 2u) << serial.err;
    EXPECT_NE(serial.err.find("unreadable: 2\n"), std::string::npos)
        << serial.err;
  }
  // A complete run writes the archive, record for record the same.
  WriteFile(one, big.substr(0, big.find("$GPGGA,yyy")));
  // The first file now stops just before the line at copy 30, leaving 31 sessions with nothing
  // over the cap, so the runs succeed. Each job count gets its own archive name because both files
  // are needed for the comparison.
  for (const char* jobs : {"1", "4"}) {
    const std::string archive =
        ScratchPath(std::string("jobs") + jobs + ".arc");
    const ShellResult r =
        Tool("nmea --format jsonl --user anna --jobs " + std::string(jobs) +
             " --archive '" + archive + "'" + files);
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_TRUE(ReadFile(ScratchPath("jobs1.arc")) ==
              ReadFile(ScratchPath("jobs4.arc")));
  // Guards the comparison above, which two empty archives would also pass.
  EXPECT_GT(ReadFile(ScratchPath("jobs4.arc")).size(), session.size());
  std::remove(ScratchPath("jobs1.arc").c_str());
  std::remove(ScratchPath("jobs4.arc").c_str());
  std::remove(one.c_str());
  std::remove(two.c_str());
}

// One input with a good sentence, binary noise, a line over the cap and an unfinished last line:
// each is dealt with by itself, and none keeps the later ones from being read.
TEST(CliNmea, MalformedInputIsReportedAndTheRestRead) {
  std::string input =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n";
  // The length 18 is given because the text starts with a NUL and holds another; without it the
  // string would be empty.
  input += std::string("\0\xff\x01 binary \0 noise", 18) + "\n";
  input += std::string((1 << 20) + 10, 'x') + "\n";  // over the line cap
  input += "$PQXR,USER,late*00";                     // no final newline
  ShellResult r = Tool("nmea --format jsonl", input);
  EXPECT_EQ(r.code, 1);
  // The message names the third line and the exact cap, 1 << 20 bytes.
  EXPECT_NE(r.err.find("<stdin>:3: line longer than 1048576 bytes"),
            std::string::npos)
      << r.err;
  EXPECT_NE(
      r.out.find("{\"line\":2,\"kind\":\"UNKNOWN\",\"checksum\":\"none\"}"),
      std::string::npos);
  // Number 4 shows that the skipped long line is still counted, and that a last line without a
  // newline is read. A wrong checksum is noted, but the fields are decoded all the same.
  EXPECT_NE(r.out.find("{\"line\":4,\"kind\":\"USER\",\"checksum\":\"bad\","
                       "\"user_id\":\"late\"}"),
            std::string::npos);
  ShellResult missing = Tool("nmea --format jsonl /nonexistent/file.nmea");
  // A file that cannot be opened gives 1, not 2: the command line itself was valid.
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("/nonexistent/file.nmea"), std::string::npos);
}

// Dump and pack must be inverses on the sample archive: binary to JSON is checked against the
// golden file, and JSON to binary against the original bytes.
TEST(CliArchive, DumpGoldenAndPackReproducesTheBytes) {
  const std::string bin = ReadFile(Example("records.bin"));
  ShellResult d = Tool("dump --format jsonl '" + Example("records.bin") + "'");
  EXPECT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out, ReadFile(Golden("records.bin.jsonl")));
  ShellResult p = Tool("pack", d.out);
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_TRUE(p.out == bin) << "dump | pack differs from records.bin";
  // The JSON example is checked on its own as well, so the two sample files cannot drift apart.
  ShellResult from_jsonl = Tool("pack '" + Example("records.jsonl") + "'");
  EXPECT_TRUE(from_jsonl.out == bin)
      << "records.jsonl no longer packs to records.bin";
  ShellResult table = Tool("dump --format table", bin);
  EXPECT_EQ(table.code, 0);
  // The fourth record starts at byte 408, so the table has to give positions in the stream, not
  // record numbers.
  EXPECT_NE(table.out.find("CVRPStatus at offset 408"), std::string::npos)
      << table.out;
}

// Records the library writes, with every byte value in texts and doubles of
// every kind, go through dump and pack unchanged.
TEST(CliArchive, RoundTripOfLibraryRecords) {
  // 256 characters, from NUL to 0xFF. As a whole they are not valid UTF-8, so the JSON form has to
  // carry them in a way pack can turn back into single bytes.
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  std::string archive;
  // Stores one record at the end of `archive`. The buffer is sized by BinarySize() beforehand, and
  // only the part that Used() reports as written is kept.
  auto append = [&](NotifyData& r) {
    std::string bytes(static_cast<size_t>(r.BinarySize()), '\0');
    SOArchive out(bytes.data(), static_cast<uint32_t>(bytes.size()),
                  SOArchive::kStoring);
    r.Serialize(out);
    archive.append(bytes.data(), out.Used());
  };
  const RecordPtr<CNmeaRecord> nmea(new CNmeaRecord);
  *nmea = CString(all_bytes);
  // A NaN with a payload: writing it as a plain "nan" or null would lose the bits, and the byte
  // comparison at the end would fail. The -0.0 below does the same for the sign of zero.
  nmea->SetReceiveTime(std::nan("0x123"));
  nmea->SetConnectTime(-0.0);
  nmea->SetCreatorName(CString(all_bytes));
  append(*nmea);
  const RecordPtr<NetStationList> list(new NetStationList(-1, 254));
  // Extreme values in one station: the smallest int, written as a subtraction because 2147483648
  // does not fit an int, both infinities, the smallest positive double and the largest int.
  list->AddStation(-2147483647 - 1, CString(all_bytes), HUGE_VAL, -HUGE_VAL,
                   5e-324, 2147483647, false);
  append(*list);
  const RecordPtr<CRtcmOnlineStatus> online(new CRtcmOnlineStatus);
  // -0.1 has no exact binary form, so it survives only if enough digits are printed.
  online->SetDialInSeconds(-0.1);
  online->SetHangUpSeconds(1e15);
  online->SetIsOnline(true);
  // Starts at byte 1, which leaves 255 characters and no NUL.
  online->SetUserName(CString(all_bytes.substr(1)));
  append(*online);
  const RecordPtr<CVRPStatus> vrp(new CVRPStatus);
  // The largest week with negative seconds: the pair must come back as stored, not normalised into
  // the week before.
  vrp->SetGpsTime(Gps_Time(65535, -3.5));
  unsigned char sats[24];
  // Runs from 255 down to 232, so values above 127 would show a signed conversion.
  for (int i = 0; i < 24; ++i) sats[i] = static_cast<unsigned char>(255 - i);
  vrp->AddBaseline(1, 2, 24, -7, sats);
  vrp->AddBaseline(3, 4, 0, 0, sats);
  append(*vrp);

  ShellResult d = Tool("dump --format jsonl", archive);
  EXPECT_EQ(d.code, 0) << d.err;
  ShellResult p = Tool("pack", d.out);
  EXPECT_EQ(p.code, 0) << p.err;
  // Bytes are compared rather than values, since NaN is unequal to itself and -0.0 equals 0.0.
  EXPECT_TRUE(p.out == archive) << d.out;
}

// Each way a stream can go wrong is reported with the byte offset where the trouble starts. The
// sample's records begin at 0, 120, 266 and 408, and it ends at 533.
TEST(CliArchive, DumpReportsBadStreamsWithOffsets) {
  const std::string bin = ReadFile(Example("records.bin"));
  // Byte 300 lies inside the third record, which starts at 266.
  ShellResult cut = Tool("dump --format jsonl", bin.substr(0, 300));
  EXPECT_EQ(cut.code, 1);
  EXPECT_NE(cut.err.find("offset 266: CRtcmOnlineStatus version 1 cut short"),
            std::string::npos)
      << cut.err;
  // Two whole records and one more line: the record that was cut short is printed too, not
  // dropped.
  EXPECT_EQ(std::count(cut.out.begin(), cut.out.end(), '\n'), 3);
  // The first record is whole, and twelve bytes that form no known header follow at offset 120.
  ShellResult foreign =
      Tool("dump --format jsonl", bin.substr(0, 120) + std::string(12, '\x01'));
  EXPECT_EQ(foreign.code, 1);
  EXPECT_NE(foreign.err.find("offset 120: foreign record header"),
            std::string::npos)
      << foreign.err;
  std::string newer = bin.substr(0, 120);
  newer[8] = 3;  // station list version 3
  ShellResult too_new = Tool("dump --format jsonl", newer);
  EXPECT_EQ(too_new.code, 1);
  EXPECT_NE(too_new.err.find("offset 0: NetStationList version 3 is newer"),
            std::string::npos);
  ShellResult tail = Tool("dump --format jsonl", bin + "abc");
  EXPECT_EQ(tail.code, 1);
  // The archive is 533 bytes long, so the three extra bytes begin right there; they are too few
  // for a header.
  EXPECT_NE(tail.err.find("offset 533: 3 byte(s) left"), std::string::npos)
      << tail.err;
  // An empty stream is a valid archive of no records: success and no output.
  ShellResult empty = Tool("dump --format jsonl", "");
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.out, "");
}

// As for nmea, the thread count must not show. Four streams are used, so that errors in the middle
// and at the end are met with many records around them.
TEST(CliArchive, DumpJobsGiveTheOutputOfOneThread) {
  // The sample archive (one record of each class) over and over, a few runs
  // of records long, with one record that loads but does not store back the
  // same (a station's flag byte of 2) in the middle of a run.
  const std::string bin = ReadFile(Example("records.bin"));
  constexpr int kCopies = 1500;
  std::string whole;
  for (int i = 0; i < kCopies; ++i) {
    whole += bin;
    // Copy 700 was just appended, so its start is the total size less one copy. Byte 63 from there
    // lies in its first record, which begins at 700 * 533 = 373100, the offset expected in the
    // message.
    if (i == 700) whole[whole.size() - bin.size() + 63] = '\x02';
  }
  // Right after the first record of copy 750: 750 * 533 + 120 = 399870.
  const size_t foreign_at = 750 * bin.size() + 120;
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    size_t records;       // JSON lines printed
    const char* message;  // in standard error, besides the bad flag
  };
  // Even the whole stream ends with 1 because of the altered flag. The cut stream still has 6000
  // lines, its last record being printed as far as it goes. A foreign header ends the reading, so
  // only the 4 * 750 records before copy 750 and its first one are printed: 3001.
  const Case cases[] = {
      {"whole", whole, 1, 4 * kCopies, ""},
      {"cut short", whole.substr(0, whole.size() - 40), 1, 4 * kCopies,
       "CVRPStatus version 1 cut short by the end of the input"},
      {"foreign header",
       whole.substr(0, foreign_at) + std::string(12, '\x01') +
           whole.substr(foreign_at),
       1, 4 * 750 + 1, "foreign record header"},
      {"stray tail", whole + "abc", 1, 4 * kCopies, "3 byte(s) left"},
  };
  const std::string file = ScratchPath("jobs.bin");
  for (const Case& c : cases) {
    WriteFile(file, c.bytes);
    for (const char* format : {"jsonl", "table"}) {
      const std::string command =
          std::string("dump --format ") + format + " '" + file + "'";
      const ShellResult serial = Tool(command + " --jobs 1");
      const ShellResult parallel = Tool(command + " --jobs 4");
      EXPECT_EQ(serial.code, c.code) << c.name << " " << format;
      EXPECT_EQ(parallel.code, serial.code) << c.name << " " << format;
      EXPECT_EQ(parallel.err, serial.err) << c.name << " " << format;
      EXPECT_TRUE(parallel.out == serial.out)
          << c.name << " " << format << ": " << parallel.out.size()
          << " bytes, not " << serial.out.size();
      // The offset has to count from the start of the file, whichever thread met the record.
      EXPECT_NE(serial.err.find("offset " + std::to_string(700 * bin.size()) +
                                ": NetStationList holds bytes the library "
                                "would not write"),
                std::string::npos)
          << c.name << ": " << serial.err;
      // An empty message is found in any text, so the first case passes here without a further
      // demand.
      EXPECT_NE(serial.err.find(c.message), std::string::npos)
          << c.name << ": " << serial.err;
      // Only JSON has one line per record, so the table is left out of the count.
      if (std::string(format) == "jsonl") {
        EXPECT_EQ(static_cast<size_t>(
                      std::count(serial.out.begin(), serial.out.end(), '\n')),
                  c.records)
            << c.name;
      }
    }
  }
  // Standard input is read record by record whatever --jobs says.
  const ShellResult piped = Tool("dump --format jsonl --jobs 4", whole);
  const ShellResult serial = Tool("dump --format jsonl --jobs 1", whole);
  EXPECT_EQ(piped.code, serial.code);
  EXPECT_EQ(piped.err, serial.err);
  EXPECT_TRUE(piped.out == serial.out);
  std::remove(file.c_str());
}

// Puts one bad line between two good ones to show that the error names its line and that the lines
// around it are still packed.
TEST(CliArchive, PackRefusesBadRecordsByLine) {
  // Names only one field, so a record with the others left out must be accepted.
  const std::string good = "{\"class\":\"CVRPStatus\",\"setName\":\"ok\"}";
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"{not json", "not valid JSON"},
      {"[1,2]", "expected a JSON object"},
      {"{\"class\":\"Nope\"}", "class \"Nope\""},
      {"{\"class\":\"NetStationList\",\"issueOfNet\":2147483648}",
       "outside the 32-bit range"},
      {"{\"class\":\"NetStationList\",\"issueOfNet\":1.5}",
       "expected an integer"},
      {"{\"class\":\"CNmeaRecord\",\"sentence\":\"\\u0100\"}",
       "U+0100 is above U+00FF"},
      {"{\"class\":\"CNmeaRecord\",\"sentense\":\"x\"}",
       "unknown field \"sentense\""},
      {"{\"class\":\"CVRPStatus\",\"week\":65536}", "outside 0 ... 65535"},
      {"{\"class\":\"CVRPStatus\",\"baselines\":[{\"sats\":[256]}]}",
       "not a number from 0 to 255"},
      {"{\"class\":\"CRtcmOnlineStatus\",\"online\":1}",
       "expected true or false"},
      {"{\"class\":\"CRtcmOnlineStatus\",\"referencePosition\":[1,2]}",
       "expected three numbers"},
  };
  for (const Case& c : cases) {
    ShellResult r = Tool("pack", good + "\n" + c.line + "\n" + good + "\n");
    EXPECT_EQ(r.code, 1) << c.line;
    EXPECT_EQ(r.err.find("gnssrec: <stdin>:2: "), 0u)
        << c.line << " -> " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.line << " -> " << r.err;
    ShellResult alone = Tool("pack", good + "\n");
    // Twice the output of one good line means that the bad line wrote no bytes, not even a part of
    // a record, and that packing went on after it.
    EXPECT_EQ(r.out, alone.out + alone.out)
        << "only the good records are written: " << c.line;
  }
}

// Covers the ways to name an instant and the conversions between local time and UTC. The zones are
// given as rules in TZ, so the results do not depend on the zone set on the machine.
TEST(CliTime, InstantsAndZones) {
  struct Case {
    std::string args;
    std::string env;
    std::string expect;  // a fragment of the JSON line
  };
  // Rounding has to carry: 604799.9996 rounds up to 604800 and so to midnight of the next week,
  // while 604799.9994 stays at .999. Before the epoch the week is negative but the seconds are
  // not: -1 becomes week -1, second 604799. Under the first TZ rule 14:00 local is 12:00 UTC in
  // July and 13:00 in January, and a local result has no "Z".
  const Case cases[] = {
      {"2000-02-29T12:30:15.25", "",
       "\"calendar\":\"2000-02-29T12:30:15.250Z\",\"gps_week\":1051,\"gps_"
       "sow\":"
       "217815.25"},
      {"1970-01-01", "", "\"gps_week\":-523,\"gps_sow\":345600.0"},
      {"--week 1023 604799.9996", "",
       "\"calendar\":\"1999-08-22T00:00:00.000Z\""},
      {"--week 1023 604799.9994", "",
       "\"calendar\":\"1999-08-21T23:59:59.999Z\",\"gps_week\":1023,\"gps_"
       "sow\":"
       "604799.999"},
      {"--week 1023 604799.998", "",
       "\"calendar\":\"1999-08-21T23:59:59.998Z\""},
      {"--seconds 0", "",
       "\"calendar\":\"1980-01-06T00:00:00.000Z\",\"gps_week\":0"},
      {"--seconds -1", "",
       "\"calendar\":\"1980-01-05T23:59:59.000Z\",\"gps_week\":-1,\"gps_sow\":"
       "604799.0"},
      {"--mjd 51544.5", "", "\"calendar\":\"2000-01-01T12:00:00.000Z\""},
      {"--doy 2000 366 43200", "", "\"calendar\":\"2000-12-31T12:00:00.000Z\""},
      {"--period 2001 1096", "", "\"calendar\":\"2002-12-31T00:00:00.000Z\""},
      {"2004-02-29", "",
       "\"day_of_year\":60,\"day_of_week\":0,\"day_name\":\"Sunday\",\"period_"
       "year\":2004,\"day_of_"
       "period\":60"},
      {"1900-03-01", "", "\"day_of_week\":4"},
      {"--to-utc 2021-07-15T14:00:00", "TZ=CET-1CEST,M3.5.0,M10.5.0/3",
       "\"from\":\"2021-07-15T14:00:00.000\",\"conversion\":\"local to "
       "UTC\",\"calendar\":\"2021-07-15T12:00:00.000Z\""},
      {"--to-utc 2021-01-15T14:00:00", "TZ=CET-1CEST,M3.5.0,M10.5.0/3",
       "\"calendar\":\"2021-01-15T13:00:00.000Z\""},
      {"--to-local 2021-12-24T03:00:00", "TZ=EST5EDT,M3.2.0,M11.1.0",
       "\"calendar\":\"2021-12-23T22:00:00.000\""},
      {"--to-local 2021-12-24T03:00:00", "TZ=UTC0",
       "\"calendar\":\"2021-12-24T03:00:00.000\""},
  };
  for (const Case& c : cases) {
    ShellResult r = Tool("time --format jsonl " + c.args, "", c.env);
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    // Only a fragment is searched for, so a case fails only over the keys it is about.
    EXPECT_NE(r.out.find(c.expect), std::string::npos)
        << c.args << "\n got " << r.out;
  }
  ShellResult table = Tool("time --format table 2000-01-01");
  EXPECT_NE(table.out.find("gps_week        1042"), std::string::npos)
      << table.out;
  // The current time cannot be predicted, so only success and the presence of a key are checked.
  ShellResult now = Tool("time --format jsonl utc");
  EXPECT_EQ(now.code, 0);
  EXPECT_NE(now.out.find("\"gps_week\":"), std::string::npos);
}

// The whole text of each format, key order, padding and number forms
// included, for an instant with every optional key.
TEST(CliTime, WholeOutputOfEachFormat) {
  struct Case {
    std::string args;
    std::string expect;
  };
  // JSON writes 388800.0 where the table writes 388800. The input 1582-10-14 is shown as 4
  // October, ten days earlier, since dates before 1582-10-15 appear in the Julian calendar; its
  // long key "calendar_system" pushes the value one column to the right. Day 562 of the period is
  // 366 days of 2020 plus day 196 of 2021.
  const Case cases[] = {
      {"--format jsonl --to-utc 2021-07-15T14:00:00",
       "{\"from\":\"2021-07-15T14:00:00.000\",\"conversion\":\"local to UTC\","
       "\"calendar\":\"2021-07-15T12:00:00.000Z\",\"gps_week\":2166,\"gps_"
       "sow\":"
       "388800.0,\"gps_seconds\":1310385600.0,\"mjd\":59410.5,\"year\":2021,"
       "\"day_of_year\":196,\"day_of_week\":4,\"day_name\":\"Thursday\","
       "\"period_year\":2020,\"day_of_period\":562}\n"},
      {"--format table --to-utc 2021-07-15T14:00:00",
       "from            2021-07-15T14:00:00.000\n"
       "conversion      local to UTC\n"
       "calendar        2021-07-15T12:00:00.000Z\n"
       "gps_week        2166\n"
       "gps_sow         388800\n"
       "gps_seconds     1310385600\n"
       "mjd             59410.5\n"
       "year            2021\n"
       "day_of_year     196\n"
       "day_of_week     4\n"
       "day_name        Thursday\n"
       "period_year     2020\n"
       "day_of_period   562\n"},
      {"--format table 1582-10-14",
       "calendar        1582-10-04T00:00:00.000Z\n"
       "calendar_system  Julian (before 1582-10-15)\n"
       "gps_week        -20727\n"
       "gps_sow         345600\n"
       "gps_seconds     -12535344000\n"
       "mjd             -100841\n"
       "year            1582\n"
       "day_of_year     277\n"
       "day_of_week     4\n"
       "day_name        Thursday\n"
       "period_year     1580\n"
       "day_of_period   1018\n"},
      {"--format jsonl 2000-02-29T12:30:15.25",
       "{\"calendar\":\"2000-02-29T12:30:15.250Z\",\"gps_week\":1051,"
       "\"gps_sow\":217815.25,\"gps_seconds\":635862615.25,\"mjd\":"
       "51603.52100983796,\"year\":2000,\"day_of_year\":60,\"day_of_week\":2,"
       "\"day_name\":\"Tuesday\",\"period_year\":2000,\"day_of_period\":60}\n"},
  };
  for (const Case& c : cases) {
    // Every case runs in the same zone, though only --to-utc uses it; the other outputs must not
    // be shifted by it.
    ShellResult r = Tool("time " + c.args, "", "TZ=CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.expect) << c.args;
  }
}

}  // namespace
