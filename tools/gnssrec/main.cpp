// SPDX-License-Identifier: BSD-2-Clause
// gnssrec: inspect rover logs and record archives, convert times.
#include <CLI/CLI.hpp>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

#include "Commands.h"
#include "NtripCommand.h"
#include "gnssrec/gnssrec.h"
#include "gnssrec/version.h"
#include "toolkit/Format.h"
#include "toolkit/Output.h"
#if defined(GNSSREC_TOOL_MQTT)
#include "MqttCommands.h"
#endif
#if defined(GNSSREC_TOOL_MONITOR)
#include "MonitorCommands.h"
#endif

namespace {

using namespace gnssrec::tool;

// A subcommand: its parsed options live in main; `run` uses them.
struct Subcommand {
  // Borrowed, not owned: the parent CLI::App in Run keeps its subcommands alive. That app is
  // declared before the vector of these, so it is destroyed after it.
  CLI::App* app;
  // Captures the options by reference, so it may be called only while Run's locals exist. Its
  // result becomes the exit code of the program.
  std::function<int()> run;
};

// Works in three steps: register every subcommand with its options, parse the command line, then
// run the one that was named. Returns the exit code. Exceptions other than CLI11's parse errors
// pass through to main, which turns them into a message and a code.
int Run(int argc, char** argv) {
  CLI::App app{
      "gnssrec: decode rover NMEA logs, dump and pack record archives, convert "
      "times"};
  app.set_version_flag("--version",
                       std::string("gnssrec ") + GNSSREC_VERSION_STRING);
  // Exactly one subcommand has to be given, which is why the dispatch loop at the end can return
  // at the first one that was parsed.
  app.require_subcommand(1);
  // Keeps the order of registration. The message about an unknown subcommand lists the names in
  // this order.
  std::vector<Subcommand> commands;

  // This and the other option structs stay in the scope of the whole function. CLI11 keeps
  // references to their members and writes to them during the parse, and the lambdas read them
  // after it, so none of them may move into an inner block.
  NmeaOptions nmea;
  auto* nmea_cmd =
      app.add_subcommand("nmea", "Decode NMEA sentences, one per line");
  nmea_cmd->add_option("files", nmea.files,
                       "Input files (none or -: standard input)");
  nmea_cmd->add_option(
      "--format", nmea.format,
      "jsonl, table, csv, geojson, gpx or kml (default: table on a terminal; "
      "csv has the table's columns with every digit, as RFC 4180 with CRLF "
      "line ends). Map formats draw GGA, GGK and ADV 110 fixes; heights are "
      "above the WGS 84 ellipsoid except "
      "where a GGA left its geoid separation empty (marked); a GGA fix has a "
      "date with --reference or after a dated GGK, else only its time of day");
  nmea_cmd->add_option("--geoid", nmea.geoid,
                       "Fill empty GGA geoid separations from a model: egm96");
  nmea_cmd->add_flag("-q,--quiet", nmea.quiet, "No progress line");
  nmea_cmd->add_option(
      "--reference", nmea.reference,
      "Dates GGA fixes: a date alone (2024-05-17) puts every fix on that UTC "
      "day; GPS seconds or an ISO date-time put each fix within half a day "
      "of that instant");
  nmea_cmd->add_option("--user", nmea.user, "User name to set on every record");
  nmea_cmd->add_option("--group", nmea.group,
                       "Group name to set on every record");
  nmea_cmd->add_option("--phone", nmea.phone,
                       "Phone number to set on every record");
  nmea_cmd->add_option("--creator", nmea.creator,
                       "Creator name to set on every record");
  nmea_cmd->add_option("--archive", nmea.archive,
                       "Also write every sentence as a record to this file "
                       "(-: to standard output, instead of the lines)");
  nmea_cmd->add_flag("--strict", nmea.strict,
                     "Skip sentences whose checksum is bad or missing");
  // The range check runs during the parse, so 0 or 1025 ends as a usage error before RunNmea is
  // called. Without the option, nmea.jobs keeps the value NmeaOptions gives it, and that value is
  // not checked here.
  nmea_cmd
      ->add_option("-j,--jobs", nmea.jobs,
                   "Threads for a regular or compressed file (default: the "
                   "machine's cores for one over 4 MiB, or a compressed one "
                   "over 512 KiB, else 1); the output is the same")
      ->check(CLI::Range(1u, 1024u));
  // The capture has to be by reference: at this point nmea still holds its defaults, and the parse
  // further down fills it. A copy taken here would run the subcommand without the user's options.
  commands.push_back({nmea_cmd, [&nmea] { return RunNmea(nmea); }});

  ReportOptions report;
  auto* report_cmd = app.add_subcommand(
      "report", "Write one self-contained HTML page showing a rover session");
  report_cmd->add_option("files", report.files,
                         "NMEA logs (none or -: standard input)");
  // The one option marked as required here: without it the parse fails with a usage error and
  // RunReport never starts, so no page goes to standard output unless -o - asks for it.
  report_cmd
      ->add_option("-o,--output", report.output,
                   "The HTML file (-: standard output)")
      ->required();
  report_cmd->add_option(
      "--reference", report.reference,
      "ISO date-time near the session, to date GGA fixes (else a GGK date)");
  report_cmd->add_flag("-q,--quiet", report.quiet, "No progress line");
  commands.push_back({report_cmd, [&report] { return RunReport(report); }});

  StatsOptions stats;
  auto* stats_cmd = app.add_subcommand(
      "stats", "Session quality of each file and each user (docs/stats.md)");
  stats_cmd->add_option("files", stats.files, "NMEA logs (none or -: stdin)");
  stats_cmd->add_option("--format", stats.format, "jsonl or table");
  stats_cmd->add_option("--reference", stats.reference,
                        "ISO date-time that dates the GGA times");
  stats_cmd->add_option("--gap", stats.gap,
                        "Seconds: a longer GGA interval is a gap (default 10)");
  stats_cmd->add_flag("-q,--quiet", stats.quiet, "No progress line");
  commands.push_back({stats_cmd, [&stats] { return RunStats(stats); }});

  DumpOptions dump;
  auto* dump_cmd =
      app.add_subcommand("dump", "Print the records of an archive byte stream");
  dump_cmd->add_option("file", dump.file,
                       "Archive file (none or -: standard input)");
  dump_cmd->add_option("--format", dump.format,
                       "jsonl or table (default: table on a terminal)");
  dump_cmd->add_flag("-q,--quiet", dump.quiet, "No progress line");
  dump_cmd
      ->add_option("-j,--jobs", dump.jobs,
                   "Threads for a regular or compressed file (default 1: "
                   "records are found one after another, the threads only "
                   "check and print them); the output is the same")
      ->check(CLI::Range(1u, 1024u));
  commands.push_back({dump_cmd, [&dump] { return RunDump(dump); }});

  PackOptions pack;
  auto* pack_cmd = app.add_subcommand(
      "pack",
      "Write JSON Lines records (as dump prints them) as archive bytes");
  pack_cmd->add_option("file", pack.file,
                       "JSON Lines file (none or -: standard input)");
  pack_cmd->add_option(
      "-o,--output", pack.output,
      "Output file (default or -: standard output, not a terminal)");
  pack_cmd->add_flag("-q,--quiet", pack.quiet, "No progress line");
  commands.push_back({pack_cmd, [&pack] { return RunPack(pack); }});

  TimeOptions time;
  auto* time_cmd = app.add_subcommand(
      "time", "Convert one instant between every representation");
  time_cmd->add_option("input", time.input,
                       "ISO date-time (2000-02-29T12:30:15.25), now or utc");
  // Takes exactly two values, as in --week 2300 345600; one value alone is a parse error. The
  // option text only changes how the help shows them.
  time_cmd->add_option("--week", time.week, "GPS week and seconds of week")
      ->expected(2)
      ->option_text("WEEK SOW");
  time_cmd->add_option("--seconds", time.seconds,
                       "Continuous GPS seconds since 1980-01-06");
  time_cmd->add_option("--mjd", time.mjd, "Modified Julian date");
  // Two or three values: --doy 2024 138 names a day, and --doy 2024 138 43200 also gives the
  // seconds of that day. RunTime can tell the two forms apart by the number of values.
  time_cmd
      ->add_option("--doy", time.doy,
                   "Year, day of year and optional seconds of day")
      ->expected(2, 3)
      ->option_text("YEAR DAY [SECONDS]");
  time_cmd
      ->add_option("--period", time.period,
                   "Year and day of its four-year period")
      ->expected(2)
      ->option_text("YEAR DAY");
  time_cmd->add_flag("--to-utc", time.to_utc,
                     "Convert a local time to UTC (process time zone)");
  time_cmd->add_flag("--to-local", time.to_local,
                     "Convert a UTC time to local time");
  time_cmd->add_option("--format", time.format,
                       "jsonl or table (default: table on a terminal)");

  commands.push_back({time_cmd, [&time] { return RunTime(time); }});

  NtripCommands ntrip;
  CLI::App* ntrip_cmd = AddNtripCommand(app, ntrip);
  // RunNtrip gets the parsed CLI::App besides the options. The pointer is captured by value, while
  // the options are captured by reference because the parse fills them later.
  commands.push_back(
      {ntrip_cmd, [ntrip_cmd, &ntrip] { return RunNtrip(*ntrip_cmd, ntrip); }});
  RtcmOptions rtcm;
  auto* rtcm_cmd = app.add_subcommand(
      "rtcm", "Find and decode the frames of RTCM 3 streams, with a summary");
  rtcm_cmd->add_option("files", rtcm.files,
                       "Input files (none or -: standard input)");
  rtcm_cmd->add_option("--format", rtcm.format,
                       "jsonl or table (default: table on a terminal)");
  rtcm_cmd->add_flag("-q,--quiet", rtcm.quiet, "No progress line");
  commands.push_back({rtcm_cmd, [&rtcm] { return RunRtcm(rtcm); }});

#if defined(GNSSREC_TOOL_MQTT)
  // These two exist only in a build with GNSSREC_TOOL_MQTT. Both the dispatch and the list of
  // known names come from the commands vector, so a build without them treats publish as an
  // unknown word with no further change.
  PublishOptions publish;
  CLI::App* publish_cmd = AddPublishCommand(app, publish);
  commands.push_back({publish_cmd, [&publish] { return RunPublish(publish); }});
  SubscribeOptions subscribe;
  CLI::App* subscribe_cmd = AddSubscribeCommand(app, subscribe);
  commands.push_back(
      {subscribe_cmd, [&subscribe] { return RunSubscribe(subscribe); }});
#endif
#if defined(GNSSREC_TOOL_MONITOR)
  MonitorOptions monitor;
  CLI::App* monitor_cmd = AddMonitorCommand(app, monitor);
  commands.push_back({monitor_cmd, [&monitor] { return RunMonitor(monitor); }});
  SimulateOptions simulate;
  CLI::App* simulate_cmd = AddSimulateCommand(app, simulate);
  commands.push_back(
      {simulate_cmd, [&simulate] { return RunSimulate(simulate); }});
#endif

  // A first word that is no option and no subcommand is named as such
  // (CLI11 would only say that a subcommand is required).
  if (argc > 1 && argv[1][0] != '-') {
    // The check looks at the first word alone. A line that starts with an option goes straight to
    // CLI11, while an empty first argument counts as a word and is reported as unknown.
    bool known = false;
    // The names are compared exactly, so NMEA is not taken for nmea.
    for (const Subcommand& c : commands) known |= c.app->get_name() == argv[1];
    if (!known) {
      std::cerr << "gnssrec: unknown subcommand \"" << argv[1] << "\"; one of:";
      for (const Subcommand& c : commands)
        std::cerr << " " << c.app->get_name();
      std::cerr << "\n";
      return kExitUsage;
    }
  }
  try {
    // CLI11 reports --help and --version by throwing as well, as a ParseError whose exit code is
    // 0, so the handler below sees successes and mistakes alike.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {  // --help, --version
      // Requested help and version texts are results and go to standard output, so main still
      // checks that they were delivered.
      app.exit(e, Stdout(), std::cerr);
      return kExitOk;
    }
    // Mistakes are printed here and not through app.exit, so they carry the program's prefix and
    // give kExitUsage in place of CLI11's own error numbers.
    std::cerr << "gnssrec: " << e.what() << "\n"
              << "Run with --help for more information.\n";
    return kExitUsage;
  }
  for (const Subcommand& c : commands) {
    // A CLI::App converts to true once the parse has met it on the command line.
    if (*c.app) return c.run();
  }
  // A fallback the compiler needs: require_subcommand(1) already makes a line without a subcommand
  // a ParseError.
  return kExitUsage;
}

}  // namespace

// Turns every standard exception of a subcommand into one line on standard error and
// kExitBadInput, then settles whether the output was delivered.
int main(int argc, char** argv) {
  // Has to stay first, ahead of any file a subcommand opens and any output it writes.
  GuardStandardDescriptors();
  int code = kExitBadInput;
  try {
    code = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "gnssrec: out of memory\n";
    code = kExitBadInput;
  } catch (const std::exception& e) {
    std::cerr << "gnssrec: " << e.what() << "\n";
    code = kExitBadInput;
  }
  // Whatever the subcommand printed must have reached its reader.
  if (!FinishStdout() && code == kExitOk) code = kExitBadInput;
  // FinishStdout stands first in the condition above, so it runs whatever the code is. A failed
  // delivery changes only a success: kExitOk becomes kExitBadInput, while kExitUsage stays as it
  // was.
  return code;
}
