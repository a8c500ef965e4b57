// SPDX-License-Identifier: BSD-2-Clause
// What the tool reports is what the input holds: older record versions,
// deterministic packing, honest times, and why a sentence was not decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CliSupport.h"

namespace {

using namespace gnssrec::cli_test;

// Takes a seed as directory and file, such as "nmea_archive/version1". The path comes back
// unquoted, so callers that put it into a command line add the single quotes themselves.
std::string Corpus(const std::string& name) {
  return kSource + "/fuzz/corpus/" + name;
}

// Takes one whole record of an old version, shows that dump accepts it, then feeds it in again
// with its tail missing. The error has to name the version found in the record, not the current
// one, and the exit code is 1 because the input is at fault, not the command line.
TEST(CliRecords, OlderVersionsCutShortAreReportedWithTheirVersion) {
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"nmea_archive/version1", "offset 0: CNmeaRecord version 1 cut short"},
      {"nmea_archive/version2", "offset 0: CNmeaRecord version 2 cut short"},
      {"station_list/version1", "offset 0: NetStationList version 1 cut short"},
  };
  for (const Case& c : cases) {
    // The first record of the file, as long as dump says it is.
    ShellResult t = Tool("dump --format table '" + Corpus(c.file) + "'");
    // The size is the number after the first ", " of the table output. std::stoul stops at the
    // first character that is not a digit, so the rest of the line does no harm. If no comma is
    // found the test ends here, before the position is used.
    const size_t comma = t.out.find(", ");
    ASSERT_NE(comma, std::string::npos) << c.file << ": " << t.out;
    const std::string whole =
        ReadFile(Corpus(c.file)).substr(0, std::stoul(t.out.substr(comma + 2)));
    // With at least 12 bytes both cuts below differ and leave something to read: at 12 bytes they
    // remove 1 and 6.
    ASSERT_GT(whole.size(), 11u) << c.file;
    // The control run: the uncut record must pass, so that a failure further down can only come
    // from the missing bytes.
    ShellResult full = Tool("dump --format jsonl", whole);
    EXPECT_EQ(full.code, 0) << c.file << ": " << full.err;
    for (size_t cut : {size_t{1}, whole.size() / 2}) {
      ShellResult r =
          Tool("dump --format jsonl", whole.substr(0, whole.size() - cut));
      EXPECT_EQ(r.code, 1) << c.file << " less " << cut;
      EXPECT_NE(r.err.find(c.message), std::string::npos)
          << c.file << " less " << cut << ": " << r.err;
    }
  }
}

// Sends an old record through dump and back through pack. Writing it as the current version is a
// notice on stderr and not an error, so the exit code stays 0.
TEST(CliRecords, PackSaysWhenItWritesAnOlderVersionAsTheCurrentOne) {
  ShellResult d =
      Tool("dump --format jsonl '" + Corpus("station_list/version1") + "'");
  ASSERT_EQ(d.code, 0) << d.err;
  // Without a version 1 record in the dump, pack would have nothing to convert and the checks
  // below would mean nothing.
  ASSERT_NE(d.out.find("\"version\":1"), std::string::npos) << d.out;
  // The same dump goes in twice to show that the notice is repeated for a later record and carries
  // that record's own line number.
  ShellResult p = Tool("pack", d.out + d.out);
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.err.find("<stdin>:1: NetStationList version 1 written as "
                       "version 2"),
            std::string::npos)
      << p.err;
  EXPECT_NE(p.err.find("<stdin>:2: NetStationList version 1"),
            std::string::npos)
      << p.err;
  // The current version says nothing; a version the class does not have is
  // refused.
  ShellResult current = Tool("pack '" + Example("records.jsonl") + "'");
  // An empty stderr is compared exactly, so a new notice for ordinary current records would fail
  // here.
  EXPECT_EQ(current.err, "");
  ShellResult future =
      Tool("pack", "{\"class\":\"NetStationList\",\"version\":3}\n");
  EXPECT_EQ(future.code, 1);
  EXPECT_NE(future.err.find("version 3 is not one NetStationList has"),
            std::string::npos)
      << future.err;
}

// Covers three rules of pack and of the archive: times left out become 0.0, a key may stand once
// per object, and command line texts are stored one byte per character.
TEST(CliRecords, PackIsDeterministicAndMapsCommandLineTexts) {
  // Without dialInTime the constructor would take the clock.
  ShellResult a = Tool("pack", "{\"class\":\"CRtcmOnlineStatus\"}\n");
  ASSERT_EQ(a.code, 0) << a.err;
  ShellResult d = Tool("dump --format jsonl", a.out);
  // Both times are left out of the input, so both must read 0.0. A clock value in either would
  // make two runs on the same input differ.
  EXPECT_NE(d.out.find("\"dialInTime\":0.0,\"hangUpTime\":0.0"),
            std::string::npos)
      << d.out;
  ShellResult dup =
      Tool("pack",
           "{\"class\":\"CVRPStatus\",\"setName\":\"a\",\"setName\":"
           "\"b\"}\n{\"class\":\"CVRPStatus\",\"stations\":[{\"id\":1,"
           "\"id\":2}]}\n");
  EXPECT_EQ(dup.code, 1);
  EXPECT_NE(dup.err.find("<stdin>:1: key \"setName\" given twice"),
            std::string::npos)
      << dup.err;
  EXPECT_NE(dup.err.find("<stdin>:2: key \"id\" given twice"),
            std::string::npos)
      << dup.err;
  // Neither line is a usable record, so nothing may reach stdout.
  EXPECT_EQ(dup.out, "");

  const std::string archive = ScratchPath("latin1.bin");
  // The shell passes the name as UTF-8, with the o umlaut as the two bytes C3 B6. The archive must
  // hold the single byte F6 for it, and dump must turn that back into C3 B6.
  ShellResult n = Tool(
      "nmea --format jsonl --user 'J\xc3\xb6rg' --archive '" + archive + "'",
      "$GPGGA\n");
  ASSERT_EQ(n.code, 0) << n.err;
  // One byte, 0xF6, in the archive: dump shows what the user typed.
  EXPECT_NE(ReadFile(archive).find("J\xf6rg"), std::string::npos);
  ShellResult shown = Tool("dump --format jsonl '" + archive + "'");
  EXPECT_NE(shown.out.find("\"userName\":\"J\xc3\xb6rg\""), std::string::npos)
      << shown.out;
  std::remove(archive.c_str());
  // The literal is split before the "d" because a hex escape takes in as many hex digits as
  // follow: "\xb3d" would be read as one escape. The text has two characters above U+00FF, and the
  // message names the first, U+0141.
  ShellResult refused = Tool(
      "nmea --group '\xc5\x81\xc3\xb3"
      "d\xc5\xba'",
      "");
  // Code 2 marks a fault in the command line, unlike the code 1 that pack gives for bad input
  // above.
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("--group: character U+0141 is above U+00FF"),
            std::string::npos)
      << refused.err;
}

// Values that cannot be shown are refused with code 2 instead of being clamped or wrapped into
// range.
TEST(CliTime, RefusesWhatItCannotShowCorrectly) {
  struct Case {
    std::string args;
    std::string message;
  };
  // The limits are tried at their edges. A week has 7 * 86400 = 604800 seconds, so 604800 is the
  // first value refused, as 86400 is for a day. The period from 2000 has 366 + 3 * 365 = 1461
  // days; the one from 2100 has 4 * 365 = 1460, because 2100 is not a leap year.
  const Case cases[] = {
      {"--seconds 1e308", "outside the years 1 ... 9999"},
      {"--seconds -1e12", "outside the years 1 ... 9999"},
      {"--mjd 1e9", "outside the years 1 ... 9999"},
      {"--week 1e6 0", "outside the years 1 ... 9999"},
      {"--week 100 604800", "seconds of week in [0, 604800)"},
      {"--week 100 -1", "seconds of week in [0, 604800)"},
      {"2000-01-01T00:00:nan", "seconds are not a decimal number"},
      {"2000-01-01T00:00:1e1", "seconds are not a decimal number"},
      {"2024-02-30", "2024-02-30 is not a day of the calendar"},
      {"2023-02-29", "2023-02-29 is not a day of the calendar"},
      {"2100-02-29", "2100-02-29 is not a day of the calendar"},
      {"10000-01-01", "the year is outside 1 ... 9999"},
      {"--doy 2000 367", "2000 has days 1 ... 366"},
      {"--doy 2001 366", "2001 has days 1 ... 365"},
      {"--doy 2000 0", "2000 has days 1 ... 366"},
      {"--doy 2000 1 86400", "seconds of day are in [0, 86400)"},
      {"--period 2000 -5", "the period from 2000 has days 1 ... 1461"},
      {"--period 2100 1461", "the period from 2100 has days 1 ... 1460"},
  };
  for (const Case& c : cases) {
    ShellResult r = Tool("time --format jsonl " + c.args);
    EXPECT_EQ(r.code, 2) << c.args << " -> " << r.out;
    // A result of 0 means that stderr begins with this prefix; finding it further on would not do.
    EXPECT_EQ(r.err.find("gnssrec: time: "), 0u) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.args << ": " << r.err;
  }
}

// The instant is rounded to the millisecond once, before it is split into fields. Were the fields
// rounded one by one, the seconds could reach 60 while the date stayed on the old day.
TEST(CliTime, EveryFieldIsTheInstantToTheMillisecond) {
  struct Case {
    std::string args;
    std::string expect;  // a fragment of the JSON line
  };
  // Tuesday is day 2 counted from Sunday as 0, so the last millisecond of 2024 is 2 * 86400 +
  // 86399.999 = 259199.999 seconds of week. 59.9996 rounds up and carries into 2025, while
  // 259199.9994 rounds down and stays. -0.0004 rounds to zero and so shows the first instant of
  // GPS time, not the day before it.
  const Case cases[] = {
      // Just before New Year: nothing may roll over into 2025.
      {"2024-12-31T23:59:59.999",
       "\"calendar\":\"2024-12-31T23:59:59.999Z\",\"gps_week\":2347,\"gps_"
       "sow\":"
       "259199.999"},
      {"2024-12-31T23:59:59.999",
       "\"year\":2024,\"day_of_year\":366,"
       "\"day_of_week\":2,\"day_name\":\"Tuesday\""},
      // Half a millisecond before: the next millisecond, in every field.
      {"2024-12-31T23:59:59.9996",
       "\"calendar\":\"2025-01-01T00:00:00.000Z\",\"gps_week\":2347,\"gps_"
       "sow\":"
       "259200.0"},
      {"2024-12-31T23:59:59.9996", "\"year\":2025,\"day_of_year\":1"},
      {"--week 2347 259199.9994", "\"calendar\":\"2024-12-31T23:59:59.999Z\""},
      {"--seconds -0.0004", "\"calendar\":\"1980-01-06T00:00:00.000Z\""},
      {"--doy 1980 366 86399.999",
       "\"calendar\":\"1980-12-31T23:59:59.999Z\","
       "\"gps_week\":51"},
      {"--doy 1980 366 86399.999", "\"year\":1980,\"day_of_year\":366"},
  };
  for (const Case& c : cases) {
    ShellResult r = Tool("time --format jsonl " + c.args);
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    EXPECT_NE(r.out.find(c.expect), std::string::npos)
        << c.args << "\n got " << r.out;
  }
}

TEST(CliTime, JulianDatesAreLabelled) {
  struct Case {
    std::string args;
    bool julian;
  };
  // Dates are read by the Gregorian rule; before the reform the calendar
  // shows them in the Julian one, ten days earlier in 1582.
  const Case cases[] = {{"1582-10-14T23:59:59.999", true},
                        {"1582-10-15", false},
                        {"0001-01-01", true},
                        {"1980-01-06", false}};
  for (const Case& c : cases) {
    ShellResult r = Tool("time --format jsonl " + c.args);
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    // Compares presence with the expected flag, so the label must be there for Julian dates and
    // must be absent for Gregorian ones.
    EXPECT_EQ(
        r.out.find("\"calendar_system\":\"Julian (before 1582-10-15)\"") !=
            std::string::npos,
        c.julian)
        << c.args << ": " << r.out;
  }
  ShellResult table = Tool("time --format table 1582-10-14T23:59:59.999");
  EXPECT_NE(table.out.find("calendar        1582-10-04T23:59:59.999Z\n"
                           "calendar_system  Julian (before 1582-10-15)\n"),
            std::string::npos)
      << table.out;
  // Julian 4 October 1582 was a Thursday, the next day Friday 15 October.
  EXPECT_NE(table.out.find("day_name        Thursday"), std::string::npos)
      << table.out;
  // Day of year in the calendar shown: Julian 1500 is a leap year, and 1582
  // keeps its ten missing days (15 October is day 278). --doy reads the
  // same count back.
  struct Count {
    std::string args, expect;
  };
  // The first case can be worked through: 29 February is day 31 + 29 = 60. The week is rounded
  // down, so the seconds of week stay positive before 1980: -25037 * 604800 + 561600 =
  // -15141816000. For 15 October 1582, January to September give 273 days and October 1 to 4
  // another 4, which makes it day 278.
  const Count counts[] = {
      {"1500-03-10T12:00:00",
       "\"calendar\":\"1500-02-29T12:00:00.000Z\",\"calendar_system\":"
       "\"Julian (before "
       "1582-10-15)\",\"gps_week\":-25037,\"gps_sow\":561600.0,"
       "\"gps_seconds\":-15141816000.0,\"mjd\":-131008.5,\"year\":1500,"
       "\"day_of_year\":60,\"day_of_week\":6"},
      {"--doy 1500 60 43200", "\"calendar\":\"1500-02-29T12:00:00.000Z\""},
      {"--doy 1500 366", "\"calendar\":\"1500-12-31T00:00:00.000Z\""},
      {"1582-10-15", "\"year\":1582,\"day_of_year\":278,\"day_of_week\":5"},
      {"--doy 1582 278", "\"calendar\":\"1582-10-15T00:00:00.000Z\""},
      {"1583-01-01", "\"year\":1583,\"day_of_year\":1,\"day_of_week\":6"},
  };
  for (const Count& c : counts) {
    const ShellResult r = Tool("time --format jsonl " + c.args);
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    EXPECT_NE(r.out.find(c.expect), std::string::npos)
        << c.args << ": " << r.out;
  }
  // 1582 lost ten days and so has 365 - 10 = 355: day 356 is refused. Day 366 of 1500 is accepted
  // because that year is counted in the Julian calendar.
  EXPECT_EQ(Tool("time --format jsonl --doy 1582 356").code, 2);
  EXPECT_EQ(Tool("time --format jsonl --doy 1500 366").code, 0);
  ShellResult next = Tool("time --format table 1582-10-15");
  // The gps_week line must follow the calendar line directly, which shows that the table has no
  // calendar_system line for a Gregorian date.
  EXPECT_NE(next.out.find("calendar        1582-10-15T00:00:00.000Z\ngps_week"),
            std::string::npos)
      << next.out;
  EXPECT_NE(next.out.find("day_name        Friday"), std::string::npos)
      << next.out;
}

// Runs one batch of sentences through jsonl, strict and table output. The position of a case in
// the array is its line number in the input, so adding or moving a case also changes the line
// numbers and counts expected after the loop.
TEST(CliNmea, SentencesSayWhyAndHowTheirChecksumStands) {
  struct Case {
    std::string sentence;
    std::string expect;  // the JSON line from "kind" on
  };
  const Case cases[] = {
      // 23:59:59.60 without --reference: the time of day, not -0.4.
      {"$GPGGA,235959.60,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*43",
       "\"kind\":\"GGA\",\"checksum\":\"bad\",\"lat_deg\""},
      {"$GPGGA,235959.60,,,,,0,00,99.99,,,,,,*4C",
       "\"kind\":\"GGA\",\"checksum\":\"bad\",\"time\":86399.6,"},
      {"$GPGGA,235959.99,,,,,0,00,99.99,,,,,,",
       "\"kind\":\"GGA\",\"checksum\":\"none\",\"time\":86399.99,"},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
       "\"kind\":\"GGA\",\"checksum\":\"ok\""},
      // The checksum ends the sentence; blanks after it and the CR of a
      // line ending CR CR LF are not part of it.
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47 \t",
       "\"kind\":\"GGA\",\"checksum\":\"ok\""},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r",
       "\"kind\":\"GGA\",\"checksum\":\"ok\""},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47 x",
       "\"kind\":\"GGA\",\"checksum\":\"bad\""},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4",
       "\"kind\":\"GGA\",\"checksum\":\"bad\""},
      // Real receivers send 13 and 15 commas; the library refuses them.
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,,*47",
       "\"kind\":\"GGA?\",\"checksum\":\"bad\",\"reason\":\"GGA header with 15 "
       "commas, 14 expected\"}"},
      {"$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,*47",
       "\"kind\":\"GGA?\",\"checksum\":\"bad\",\"reason\":\"GGA header with 13 "
       "commas, 14 expected\"}"},
      {"$PQXR,GGK,1",
       "\"kind\":\"GGK?\",\"checksum\":\"none\",\"reason\":"
       "\"GGK header with 2 commas, 12 expected\"}"},
      {"hello", "\"kind\":\"UNKNOWN\",\"checksum\":\"none\"}"},
  };
  std::string input;
  // The sentence that already ends in CR becomes the CR CR LF case here.
  for (const Case& c : cases) input += c.sentence + "\r\n";
  ShellResult r = Tool("nmea --format jsonl", input);
  EXPECT_EQ(r.code, 0) << r.err;
  size_t line = 0;
  for (const Case& c : cases) {
    ++line;
    const std::string start = "{\"line\":" + std::to_string(line) + ",";
    const size_t at = r.out.find(start);
    ASSERT_NE(at, std::string::npos) << c.sentence;
    // The fragment has to start right after the line number, which also fixes the order of the
    // keys. A fragment that ends in "}" shows that nothing follows: "hello" gets no reason, for
    // example.
    EXPECT_EQ(r.out.compare(at + start.size(), c.expect.size(), c.expect), 0)
        << c.sentence << "\n got "
        << r.out.substr(at, r.out.find('\n', at) - at);
  }
  EXPECT_NE(r.err.find("GGA?: 2, GGK?: 1"), std::string::npos) << r.err;

  // --strict keeps only sentences whose checksum is right, and counts the
  // rest.
  ShellResult strict = Tool("nmea --format jsonl --strict", input);
  EXPECT_EQ(strict.code, 0);
  // Cases 4, 5 and 6 have a correct checksum, so 3 of the 12 lines are kept and 9 skipped. A
  // missing checksum counts as not ok, just like a wrong one. The kept lines retain their input
  // numbers 4 to 6.
  EXPECT_EQ(std::count(strict.out.begin(), strict.out.end(), '\n'), 3)
      << strict.out;
  EXPECT_NE(strict.out.find("{\"line\":4,"), std::string::npos);
  EXPECT_NE(strict.out.find("{\"line\":6,"), std::string::npos);
  EXPECT_NE(strict.err.find("lines read: 12, GGA: 3, unknown: 0, skipped "
                            "(checksum not ok): 9"),
            std::string::npos)
      << strict.err;
  ShellResult table = Tool("nmea --format table", input);
  // The second sentence has no position, so its columns are blanks up to the time. Changing the
  // width or order of the columns before the time changes the number 68.
  EXPECT_NE(table.out.find("\n2        GGA           bad       " +
                           std::string(68, ' ') + "23:59:59.600  0"),
            std::string::npos)
      << table.out;
}

// Line numbers start again at 1 in the second file, so a number means something only with its file
// name. JSON and CSV give the name as a field of its own; the table joins the two as "name:1".
TEST(CliNmea, SeveralFilesNameTheFileAndCountLinesInEach) {
  const std::string a = ScratchPath("a.nmea"), b = ScratchPath("b.nmea");
  WriteFile(a, "$PQXR,USER,one*00\n$PQXR,USER,two*00\n");
  WriteFile(b, "$PQXR,USER,three*00\n");
  ShellResult r = Tool("nmea --format jsonl '" + a + "' '" + b + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("{\"file\":\"" + a + "\",\"line\":2,"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"file\":\"" + b + "\",\"line\":1,"),
            std::string::npos)
      << r.out;
  ShellResult csv = Tool("nmea --format csv '" + a + "' '" + b + "'");
  EXPECT_EQ(csv.out.substr(0, 15), "file,line,kind,");
  EXPECT_NE(csv.out.find("\n" + b + ",1,USER,"), std::string::npos) << csv.out;
  ShellResult table = Tool("nmea --format table '" + a + "' '" + b + "'");
  EXPECT_NE(table.out.find("\n" + b + ":1  USER"), std::string::npos)
      << table.out;
  std::remove(a.c_str());
  std::remove(b.c_str());
}

// Reads CSV as RFC 4180 writes it: records end in CRLF, a field with a
// comma, quote or line break is quoted and its quotes doubled. False at the
// first byte a strict reader would refuse (a bare CR or LF, a quote inside
// an unquoted field, an unterminated quote, a last record without CRLF).
bool ParseRfc4180(const std::string& text,
                  std::vector<std::vector<std::string>>& rows,
                  std::string& why) {
  // Starts with one open row. Each CRLF closes the current row and opens the next, so good input
  // ends with an empty row too many, which is dropped at the end; empty input gives no rows. The
  // text "a""b",c followed by CRLF gives one row with the fields a"b and c.
  rows.assign(1, {});
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a comma, CR or LF is plain text; a quote is the one character that needs a
      // closer look.
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // A doubled quote stands for one. The extra step skips its second half, which would
        // otherwise be taken as the closing quote.
        field += '"';
        ++i;
      } else {
        quoted = false;
        // After a closing quote the field must be over. A CR is let through here, and the next
        // round refuses it unless an LF follows.
        if (i + 1 < text.size() && text[i + 1] != ',' && text[i + 1] != '\r') {
          why = "text after a closing quote at byte " + std::to_string(i);
          return false;
        }
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++i;
    } else if (c == '"' || c == '\r' || c == '\n') {
      // Reached by a quote in the middle of an unquoted field, a CR without LF, or an LF on its
      // own.
      why = "bare quote, CR or LF at byte " + std::to_string(i);
      return false;
    } else {
      field += c;
    }
  }
  // Three signs of an unfinished record: a quote still open, text not yet stored as in "c", or
  // fields already in the open row as in "c,".
  if (quoted || !field.empty() || !rows.back().empty()) {
    why = "the last record does not end in CRLF";
    return false;
  }
  rows.pop_back();
  return true;
}

TEST(CliNmea, CsvIsRfc4180WithTheTableColumns) {
  const std::string table =
      Tool("nmea --format table '" + Example("rover.nmea") + "'").out;
  std::vector<std::string> columns;
  // Splits the table's header line at blanks to get the column names in order. The CSV header is
  // compared with this list, so the two formats cannot drift apart. It relies on column names
  // without blanks in them.
  for (size_t at = 0, end; at < table.find('\n'); at = end) {
    at = table.find_first_not_of(' ', at);
    end = std::min(table.find_first_of(" \n", at), table.find('\n'));
    columns.push_back(table.substr(at, end - at));
  }
  struct Case {
    std::string name;
    std::string input;
    std::string other;  // the last column of the first row, if given
  };
  // The inputs cover sentences that are not understood, an empty line, which still gets a row, and
  // no input at all, which gives just the header.
  const Case cases[] = {
      {"rover", ReadFile(Example("rover.nmea")), ""},
      // A text holding a quote and a CR is quoted (the reasons of the rover
      // session hold commas).
      {"texts", "$PQXR,USER,a\"b\rc*00\r\n$GPUID,pro;ject,x y\n",
       "user_id=a\"b\rc"},
      {"garbage", "not, a \"sentence\"\n\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    const ShellResult r = Tool("nmea --format csv", c.input);
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
    std::vector<std::vector<std::string>> rows;
    std::string why;
    ASSERT_TRUE(ParseRfc4180(r.out, rows, why)) << c.name << ": " << why;
    // One row per input line, after the header.
    const size_t lines = std::count(c.input.begin(), c.input.end(), '\n');
    // The count must hold before rows[0] and rows[1] are used below. The quoted CR in "texts" must
    // not add a row.
    ASSERT_EQ(rows.size(), lines + 1) << c.name;
    EXPECT_EQ(rows[0], columns) << c.name;
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].size(), columns.size()) << c.name << " row " << i;
      // Input from stdin has no file column, so the first field is the line number counted from 1.
      EXPECT_EQ(rows[i][0], std::to_string(i)) << c.name << " row " << i;
    }
    if (!c.other.empty()) {
      EXPECT_EQ(rows[1].back(), c.other) << c.name;
    }
  }
}

// The CSV's times, one type per column: `time` an ISO instant in UTC where
// the date is known, else empty; `time_of_day` a number. A date alone as
// --reference puts every GGA on that day, so a GGA and the GGK of the same
// instant show the same time; an instant puts each fix within half a day of
// it (12:30 is nearer 2024-05-16T12:30 than 2024-05-17T12:30).
TEST(CliNmea, ReferenceDatesAndCsvTimeColumns) {
  struct Case {
    std::string reference;
    std::string gga_date;  // the date of every dated GGA of the sample
  };
  // The fixes lie shortly after noon. From 2024-05-17T00:00, 12:30 on the 17th is 12.5 hours away
  // but 12:30 on the 16th just 11.5, so the 16th wins. From 06:00 the 17th is 6.5 hours away and
  // wins. Without a reference a GGA has no date at all.
  const Case cases[] = {{"2024-05-17", "2024-05-17"},
                        {"2024-05-17Z", "2024-05-17"},
                        {"2024-05-17T00:00:00", "2024-05-16"},
                        {"2024-05-17T06:00:00", "2024-05-17"},
                        {"", ""}};
  for (const Case& c : cases) {
    const ShellResult r =
        Tool("nmea --format csv " +
             (c.reference.empty() ? "" : "--reference " + c.reference + " ") +
             "'" + Example("rover.nmea") + "'");
    ASSERT_EQ(r.code, 0) << c.reference << ": " << r.err;
    std::vector<std::vector<std::string>> rows;
    std::string why;
    ASSERT_TRUE(ParseRfc4180(r.out, rows, why)) << why;
    ASSERT_GT(rows.size(), 1u);
    // Looks a column up by its name in the header, so the test does not depend on column order. A
    // name that is not found gives the number of columns, one past the last valid index.
    const auto column = [&](const char* name) {
      return static_cast<size_t>(
          std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin());
    };
    const size_t kind = column("kind"), time = column("time"),
                 tod = column("time_of_day");
    ASSERT_LT(tod, rows[0].size());
    // The key is the text of the time of day, so a GGA and a GGK pair up when both print it
    // identically.
    std::map<std::string, std::string> ggk_at;  // time_of_day -> time
    size_t gga = 0, ggk = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string>& row = rows[i];
      const std::string where = c.reference + " row " + std::to_string(i);
      if (!row[time].empty()) {
        // 24 characters is the length of "2024-05-17T12:30:00.000Z".
        EXPECT_EQ(row[time].size(), 24u) << where << ": " << row[time];
        EXPECT_EQ(row[time].back(), 'Z') << where;
      }
      if (!row[tod].empty()) {
        size_t used = 0;
        const double seconds = std::stod(row[tod], &used);
        // std::stod stops quietly at the first character it cannot use; comparing the used length
        // shows that the whole field is a number.
        EXPECT_EQ(used, row[tod].size()) << where;
        EXPECT_TRUE(seconds >= 0 && seconds < 86400) << where;
      }
      if (row[kind] == "GGK") {
        ++ggk;
        // A GGK brings its own date, so its time must be filled in even when no reference is
        // given.
        ASSERT_FALSE(row[time].empty()) << where;
        ggk_at[row[tod]] = row[time];
      }
      if (row[kind] == "GGA" && !row[tod].empty()) {
        ++gga;
        // Without a reference the time is empty, its substr is empty too, and that equals the
        // empty gga_date.
        EXPECT_EQ(row[time].substr(0, 10), c.gga_date) << where;
      }
    }
    // The counts belong to rover.nmea. They also make sure that the checks in the loop really ran
    // on the expected rows.
    EXPECT_EQ(ggk, 24u);
    EXPECT_EQ(gga, 240u);
    // Each GGK has a GGA of the same instant.
    for (size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string>& row = rows[i];
      if (row[kind] != "GGA" || ggk_at.count(row[tod]) == 0) continue;
      const bool same = row[time] == ggk_at[row[tod]];
      // The times must agree exactly when the GGA were put on 2024-05-17, the date the GGK carry.
      // For the other references a match would be as wrong as a mismatch is here.
      EXPECT_EQ(same, c.gga_date == "2024-05-17")
          << c.reference << " row " << i << ": " << row[time];
    }
  }
}

// Checks the exit codes, 2 for a command line that makes no sense and 1 for a file that cannot be
// read, and that messages on stderr have a known form.
TEST(CliBasics, MessagesNameWhatWasWrong) {
  ShellResult bogus = Tool("bogus");
  EXPECT_EQ(bogus.code, 2);
  EXPECT_EQ(bogus.err.find("gnssrec: unknown subcommand \"bogus\""), 0u)
      << bogus.err;
  struct Case {
    std::string args;
    int code;
  };
  const Case cases[] = {
      {"", 2},
      {"nmea --format xml", 2},
      {"dump --format csv", 2},
      {"time", 2},
      {"time --week 1", 2},
      {"nmea --reference yesterday", 2},
      {"nmea /nonexistent/file.nmea", 1},
      {"dump /nonexistent/file.bin", 1},
      {"pack /nonexistent/file.jsonl", 1},
  };
  for (const Case& c : cases) {
    ShellResult r = Tool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    size_t start = 0;
    // Walks through stderr line by line; rfind with position 0 tests whether a line starts with
    // the text. If the last line has no newline, end is npos: substr then takes what is left, and
    // start moves to the end of the text to stop the loop.
    while (start < r.err.size()) {
      const size_t end = r.err.find('\n', start);
      const std::string line = r.err.substr(start, end - start);
      EXPECT_TRUE(line.rfind("gnssrec: ", 0) == 0 ||
                  line.rfind("Run with --help", 0) == 0 ||
                  line.rfind("lines read: ", 0) == 0)
          << c.args << ": " << line;
      start = end == std::string::npos ? r.err.size() : end + 1;
    }
  }
  ShellResult missing = Tool("nmea /nonexistent/file.nmea");
  EXPECT_NE(missing.err.find("gnssrec: cannot read /nonexistent/file.nmea: "
                             "No such file or directory"),
            std::string::npos)
      << missing.err;
  ShellResult help = Tool("time --help");
  EXPECT_NE(help.out.find("--doy YEAR DAY [SECONDS]"), std::string::npos)
      << help.out;
  ShellResult nmea_help = Tool("nmea --help");
  EXPECT_NE(nmea_help.out.find("csv has the table's columns"),
            std::string::npos);
  EXPECT_NE(nmea_help.out.find("--strict"), std::string::npos);
}

}  // namespace
