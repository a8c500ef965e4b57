// gnssrec ntrip: a client of NTRIP casters (version 1 and 2): their
// sourcetable, and the stream of a mountpoint with the rover's GGA sent up.
#ifndef GNSSREC_TOOLS_CLI_NTRIPCOMMAND_H_
#define GNSSREC_TOOLS_CLI_NTRIPCOMMAND_H_

#include <CLI/CLI.hpp>
#include <string>

namespace gnssrec::tool {

struct NtripOptions {
  std::string url;
  int version = 1;
  std::string credentials_file;
  std::string format;
  double timeout = 10;  // seconds to connect and between bytes
  // get
  std::string output;    // the stream's bytes as they come
  std::string position;  // "lat,lon,h": a GGA made from it
  std::string nmea;      // or the GGA sentences of this file, in turn
  double gga_interval = 10;
  double duration = 0;  // 0: until the caster ends it or a signal
  double max_backoff = 30;
  bool quiet = false;
};

// Adds "ntrip" with its two actions, "sourcetable" and "get".
CLI::App* AddNtripCommand(CLI::App& app, NtripOptions& sourcetable,
                          NtripOptions& get);
int RunNtripSourcetable(const NtripOptions& options);
int RunNtripGet(const NtripOptions& options);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_CLI_NTRIPCOMMAND_H_
