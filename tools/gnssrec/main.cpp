// gnssrec: inspect rover logs and record archives, convert times.
#include <CLI/CLI.hpp>
#include <iostream>

#include "commands.h"
#include "common.h"
#include "gnssrec/version.h"
#if defined(GNSSREC_TOOL_MQTT)
#include "mqtt_commands.h"
#endif

int main(int argc, char** argv) {
  using namespace gnssrec::tool;
  CLI::App app{
      "gnssrec: decode rover NMEA logs, dump and pack record archives, convert "
      "times"};
  app.set_version_flag("--version",
                       std::string("gnssrec ") + GNSSREC_VERSION_STRING);
  app.require_subcommand(1);

  NmeaOptions nmea;
  auto* nmea_cmd =
      app.add_subcommand("nmea", "Decode NMEA sentences, one per line");
  nmea_cmd->add_option("files", nmea.files,
                       "Input files (none or -: standard input)");
  nmea_cmd->add_option("--format", nmea.format,
                       "jsonl, table, csv, geojson, gpx or kml (default: table "
                       "on a terminal). Map formats draw GGA, GGK and ADV 110 "
                       "fixes; heights are above the WGS 84 ellipsoid except "
                       "where a GGA left its geoid separation empty (marked); "
                       "a GGA fix has a date with --reference or after a "
                       "dated GGK, else only its time of day");
  nmea_cmd->add_option("--geoid", nmea.geoid,
                       "Fill empty GGA geoid separations from a model: egm96");
  nmea_cmd->add_flag("-q,--quiet", nmea.quiet, "No progress line");
  nmea_cmd->add_option(
      "--reference", nmea.reference,
      "Reference for the GGA day rule: GPS seconds or an ISO date-time");
  nmea_cmd->add_option("--user", nmea.user, "User name to set on every record");
  nmea_cmd->add_option("--group", nmea.group,
                       "Group name to set on every record");
  nmea_cmd->add_option("--phone", nmea.phone,
                       "Phone number to set on every record");
  nmea_cmd->add_option("--creator", nmea.creator,
                       "Creator name to set on every record");
  nmea_cmd->add_option("--archive", nmea.archive,
                       "Also write every sentence as a record to this file");

  ReportOptions report;
  auto* report_cmd = app.add_subcommand(
      "report", "Write one self-contained HTML page showing a rover session");
  report_cmd->add_option("files", report.files,
                         "NMEA logs (none or -: standard input)");
  report_cmd->add_option("-o,--output", report.output, "The HTML file")
      ->required();
  report_cmd->add_option(
      "--reference", report.reference,
      "ISO date-time near the session, to date GGA fixes (else a GGK date)");
  report_cmd->add_flag("-q,--quiet", report.quiet, "No progress line");

  DumpOptions dump;
  auto* dump_cmd =
      app.add_subcommand("dump", "Print the records of an archive byte stream");
  dump_cmd->add_option("file", dump.file,
                       "Archive file (none or -: standard input)");
  dump_cmd->add_option("--format", dump.format,
                       "jsonl or table (default: table on a terminal)");

  PackOptions pack;
  auto* pack_cmd = app.add_subcommand(
      "pack",
      "Write JSON Lines records (as dump prints them) as archive bytes");
  pack_cmd->add_option("file", pack.file,
                       "JSON Lines file (none or -: standard input)");
  pack_cmd->add_option(
      "-o,--output", pack.output,
      "Output file (default: standard output, not a terminal)");

  TimeOptions time;
  auto* time_cmd = app.add_subcommand(
      "time", "Convert one instant between every representation");
  time_cmd->add_option("input", time.input,
                       "ISO date-time (2000-02-29T12:30:15.25), now or utc");
  time_cmd->add_option("--week", time.week, "GPS week and seconds of week")
      ->expected(2);
  time_cmd->add_option("--seconds", time.seconds,
                       "Continuous GPS seconds since 1980-01-06");
  time_cmd->add_option("--mjd", time.mjd, "Modified Julian date");
  time_cmd
      ->add_option("--doy", time.doy,
                   "Year, day of year and optional seconds of day")
      ->expected(2, 3);
  time_cmd
      ->add_option("--period", time.period,
                   "Year and day of its four-year period")
      ->expected(2);
  time_cmd->add_flag("--to-utc", time.to_utc,
                     "Convert a local time to UTC (process time zone)");
  time_cmd->add_flag("--to-local", time.to_local,
                     "Convert a UTC time to local time");
  time_cmd->add_option("--format", time.format,
                       "jsonl or table (default: table on a terminal)");

#if defined(GNSSREC_TOOL_MQTT)
  PublishOptions publish;
  CLI::App* publish_cmd = AddPublishCommand(app, publish);
  SubscribeOptions subscribe;
  CLI::App* subscribe_cmd = AddSubscribeCommand(app, subscribe);
#endif

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  if (*nmea_cmd) return RunNmea(nmea);
  if (*report_cmd) return RunReport(report);
  if (*dump_cmd) return RunDump(dump);
  if (*pack_cmd) return RunPack(pack);
  if (*time_cmd) return RunTime(time);
#if defined(GNSSREC_TOOL_MQTT)
  if (*publish_cmd) return RunPublish(publish);
  if (*subscribe_cmd) return RunSubscribe(subscribe);
#endif
  return kExitUsage;
}
