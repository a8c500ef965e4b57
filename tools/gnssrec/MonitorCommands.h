// SPDX-License-Identifier: BSD-2-Clause
// gnssrec monitor (the live state of the network from a broker, served over
// HTTP) and gnssrec simulate (synthetic rovers published to a broker).
#ifndef GNSSREC_TOOLS_CLI_MONITORCOMMANDS_H_
#define GNSSREC_TOOLS_CLI_MONITORCOMMANDS_H_

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "MqttCommands.h"

namespace gnssrec::tool {

struct MonitorOptions {
  std::string listen = "127.0.0.1:9480";
  double stale_after = 30;
  double forget_after = 3600;
  size_t max_rovers = 100000;
  size_t max_rover_labels = 1000;
  double stop_after = 0;  // seconds; 0: until INT or TERM
  MqttOptions mqtt;
};
CLI::App* AddMonitorCommand(CLI::App& app, MonitorOptions& options);
int RunMonitor(const MonitorOptions& options);

struct SimulateOptions {
  unsigned rovers = 10;
  double rate = 1;       // GGA sentences a second, per rover
  double duration = 60;  // seconds of each rover's session
  uint64_t seed = 1;
  bool realtime = true;  // false: as fast as the broker takes them
  MqttOptions mqtt;
};
CLI::App* AddSimulateCommand(CLI::App& app, SimulateOptions& options);
int RunSimulate(const SimulateOptions& options);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_CLI_MONITORCOMMANDS_H_
