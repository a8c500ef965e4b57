// SPDX-License-Identifier: BSD-2-Clause
// The subcommands of the gnssrec tool.
#ifndef GNSSREC_TOOLS_CLI_COMMANDS_H_
#define GNSSREC_TOOLS_CLI_COMMANDS_H_

#include <optional>
#include <string>
#include <vector>

namespace gnssrec::tool {

struct NmeaOptions {
  std::vector<std::string> files;
  std::string format;
  std::string reference;
  std::string user, group, phone, creator;
  std::string archive;
  bool strict = false;  // skip sentences whose checksum is bad or missing
  std::string geoid;
  bool quiet = false;
  // Threads; 0: the machine's cores for a regular file over 4 MiB, else 1.
  unsigned jobs = 0;
};
int RunNmea(const NmeaOptions& options);

struct ReportOptions {
  std::vector<std::string> files;
  std::string output;
  std::string reference;
  bool quiet = false;
};
int RunReport(const ReportOptions& options);

struct StatsOptions {
  std::vector<std::string> files;
  std::string format;
  std::string reference;
  double gap = 10.0;  // seconds: a longer GGA interval is a gap
  bool quiet = false;
};
int RunStats(const StatsOptions& options);
// The --reference of report and stats: an ISO date-time, as GPS seconds
// into `reference`; nothing for an empty text. False, with the message
// printed, when it does not read.
bool IsoReference(const char* command, const std::string& text,
                  std::optional<double>& reference);

struct DumpOptions {
  std::string file;
  std::string format;
  bool quiet = false;
  // Threads for a regular file. One unless asked: the records are found one
  // after another in any case, so more threads gain little and cost a run
  // of output each in memory.
  unsigned jobs = 1;
};
int RunDump(const DumpOptions& options);

struct PackOptions {
  std::string file;
  std::string output;
  bool quiet = false;
};
int RunPack(const PackOptions& options);

struct TimeOptions {
  std::string input;
  std::vector<double> week;  // W SOW
  std::optional<double> seconds;
  std::optional<double> mjd;
  std::vector<double> doy;     // YEAR DAY [SECONDS]
  std::vector<double> period;  // YEAR DAY
  bool to_utc = false;
  bool to_local = false;
  std::string format;
};
int RunTime(const TimeOptions& options);

struct RtcmOptions {
  std::vector<std::string> files;
  std::string format;
  bool quiet = false;
};
int RunRtcm(const RtcmOptions& options);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_CLI_COMMANDS_H_
