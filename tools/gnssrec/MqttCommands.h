// The subcommands that move records over an MQTT broker (built with
// gnssrec::mqtt), and the broker options they share.
#ifndef GNSSREC_TOOLS_CLI_MQTTCOMMANDS_H_
#define GNSSREC_TOOLS_CLI_MQTTCOMMANDS_H_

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
// from GNSSREC_MQTT_USERNAME and GNSSREC_MQTT_PASSWORD. False with `error`
// set (never holding a credential) when something does not fit.
bool MakeConnectOptions(const MqttOptions& options, mqtt::ConnectOptions& out,
                        std::string& error);

// What --help says about the topic layout.
extern const char* const kTopicLayoutHelp;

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
  uint64_t count = 0;     // 0: no limit
  double stop_after = 0;  // seconds; 0: no limit
  MqttOptions mqtt;
};
CLI::App* AddSubscribeCommand(CLI::App& app, SubscribeOptions& options);
int RunSubscribe(const SubscribeOptions& options);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_CLI_MQTTCOMMANDS_H_
