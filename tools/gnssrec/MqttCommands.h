// SPDX-License-Identifier: BSD-2-Clause
// The subcommands that move records over an MQTT broker (built with
// gnssrec::mqtt), and the broker options they share.
#ifndef GNSSREC_TOOLS_CLI_MQTTCOMMANDS_H_
#define GNSSREC_TOOLS_CLI_MQTTCOMMANDS_H_

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "gnssrec/mqtt.h"

namespace gnssrec::tool {

struct MqttOptions {
  std::string broker = "mqtt://127.0.0.1:1883";
  std::string client_id;
  int keep_alive = 30;
  bool session = false;
  unsigned session_expiry = 3600;
  int qos = 1;
  std::string ca_file, cert_file, key_file;
  std::string credentials_file;
  double timeout = 10;  // seconds to connect and to deliver at the end
  std::string prefix = "gnssrec";
};

// Adds the shared options to a subcommand; the credentials file is
// `credentials_flag` (another name where the subcommand has credentials of
// its own).
void AddMqttOptions(CLI::App& command, MqttOptions& options,
                    const std::string& credentials_flag = "--credentials");

// The connection settings; credentials from --credentials or, without it,
// from GNSSREC_MQTT_USERNAME and GNSSREC_MQTT_PASSWORD. Returns kExitOk, or
// prints one "gnssrec: ..." message and returns kExitUsage for an option
// that does not fit (a malformed broker URL, --session without --client-id,
// a prefix with wildcards, ...) or kExitBadInput for a credentials file
// that cannot be used. No message holds a credential.
int MakeConnectOptions(const MqttOptions& options, mqtt::ConnectOptions& out);

// SIGINT, SIGTERM and SIGHUP as requests to stop: while the object lives,
// they are blocked in the thread that made it and in every thread started
// after, and taken with Take(). A signal the process ignores (nohup) stays
// ignored. Make it before any thread starts.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // Waits up to `ms` for one of them; its number, or 0.
  int Take(int ms);

 private:
  sigset_t set_, old_;
};
// "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal_number);

// The wall-clock time now, as 2026-12-25T23:59:01Z, for messages about the
// connection.
std::string UtcNow();

// What --help says about the topic layout, for publish or subscribe.
std::string TopicLayoutHelp(bool publisher);

struct PublishOptions {
  std::vector<std::string> files;
  bool nmea = false;
  std::string user, group, phone, creator;
  std::string network = "default";
  MqttOptions mqtt;
};
CLI::App* AddPublishCommand(CLI::App& app, PublishOptions& options);
int RunPublish(const PublishOptions& options);

struct SubscribeOptions {
  std::vector<std::string> filters;
  std::string archive;
  // Append each record to the archive as it arrives, made durable every
  // sync_records records (0: no such bound) or sync_seconds seconds.
  bool append = false;
  uint64_t sync_records = 0;
  double sync_seconds = 1;
  uint64_t count = 0;     // 0: no limit
  double stop_after = 0;  // seconds; 0: no limit
  MqttOptions mqtt;
};
CLI::App* AddSubscribeCommand(CLI::App& app, SubscribeOptions& options);
int RunSubscribe(const SubscribeOptions& options);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_CLI_MQTTCOMMANDS_H_
