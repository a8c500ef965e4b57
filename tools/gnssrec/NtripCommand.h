// SPDX-License-Identifier: BSD-2-Clause
// gnssrec ntrip: a client of NTRIP casters (version 1 and 2): their
// sourcetable, and the stream of a mountpoint with the rover's GGA sent up.
#ifndef GNSSREC_TOOLS_CLI_NTRIPCOMMAND_H_
#define GNSSREC_TOOLS_CLI_NTRIPCOMMAND_H_

#include <CLI/CLI.hpp>
#include <string>

#if defined(GNSSREC_TOOL_MQTT)
#include "MqttCommands.h"
#endif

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
#if defined(GNSSREC_TOOL_MQTT)
  // --publish: the GGA sent as CNmeaRecord, the session as CRtcmOnlineStatus.
  bool publish = false;
  MqttOptions mqtt;
#endif
};

// The station-list side: `table` writes the sourcetable of the station
// lists in an archive, `stations` reads a sourcetable back into a station
// list (JSON Lines that pack reads).
struct NtripTableOptions {
  std::string file;
  std::string format;  // "" (the sourcetable's own text) or jsonl
  std::string network = "gnssrec";
};

// Adds "ntrip" with its actions: "sourcetable", "get", "table", "stations".
struct NtripCommands {
  NtripOptions sourcetable, get;
  NtripTableOptions table, stations;
};
CLI::App* AddNtripCommand(CLI::App& app, NtripCommands& options);
// Runs the action that was given.
int RunNtrip(CLI::App& command, const NtripCommands& options);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_CLI_NTRIPCOMMAND_H_
