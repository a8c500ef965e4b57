#include "MqttCommands.h"

#include <cmath>

namespace gnssrec::tool {

const char* const kTopicLayoutHelp =
    "Topics: <prefix>/<ClassName>/<key>, prefix gnssrec by default. The key is "
    "the user name for CNmeaRecord and CRtcmOnlineStatus, the station set "
    "name for CVRPStatus and the network (--network) for NetStationList; "
    "'/', '+', '#', '%', spaces, controls and bytes above 127 are written "
    "%XX, an empty key is '_'. NetStationList, CRtcmOnlineStatus and "
    "CVRPStatus are published retained (a late subscriber gets the current "
    "state), sentences are not. Each message is exactly one record's archive "
    "bytes. Credentials come from --credentials FILE (user name on the first "
    "line, password on the second) or from GNSSREC_MQTT_USERNAME and "
    "GNSSREC_MQTT_PASSWORD, never from the command line.";

void AddMqttOptions(CLI::App& command, MqttOptions& o,
                    const std::string& credentials_flag) {
  command
      .add_option("--broker", o.broker,
                  "mqtt://host[:port] or mqtts://host[:port] (TLS)")
      ->capture_default_str();
  command.add_option("--client-id", o.client_id,
                     "Client id (needed with --session)");
  command.add_option("--keep-alive", o.keep_alive, "Keep-alive in seconds")
      ->capture_default_str();
  command.add_flag("--session", o.session,
                   "Persistent session: the broker keeps what arrives at QoS "
                   ">= 1 while this client is away");
  command
      .add_option("--session-expiry", o.session_expiry,
                  "Seconds the broker keeps the session after a disconnect")
      ->capture_default_str();
  command.add_option("--qos", o.qos, "0, 1 or 2")->capture_default_str();
  command.add_option("--ca-file", o.ca_file,
                     "CA certificates for mqtts:// (PEM)");
  command.add_option("--cert", o.cert_file, "Client certificate (PEM)");
  command.add_option("--key", o.key_file, "Client certificate key (PEM)");
  command.add_option(credentials_flag, o.credentials_file,
                     "File with the user name and the password, one a line");
  command.add_option("--prefix", o.prefix, "First topic level(s)")
      ->capture_default_str();
}

bool MakeConnectOptions(const MqttOptions& o, mqtt::ConnectOptions& out,
                        std::string& error) {
  if (o.qos < 0 || o.qos > 2) {
    error = "--qos must be 0, 1 or 2";
    return false;
  }
  if (!(o.timeout > 0) || o.timeout > 86400) {
    error = "--timeout must be more than 0 and at most 86400 seconds";
    return false;
  }
  if (o.prefix.empty()) {
    error = "--prefix must not be empty";
    return false;
  }
  out.url = o.broker;
  out.client_id = o.client_id;
  out.keep_alive_seconds = o.keep_alive;
  out.persistent_session = o.session;
  out.session_expiry_seconds = o.session_expiry;
  out.ca_file = o.ca_file;
  out.cert_file = o.cert_file;
  out.key_file = o.key_file;
  out.connect_timeout_ms = static_cast<int>(std::ceil(o.timeout * 1000));
  if (!o.credentials_file.empty()) {
    if (!mqtt::ReadCredentialsFile(o.credentials_file, out.credentials, error))
      return false;
  } else {
    mqtt::CredentialsFromEnvironment(out.credentials);
  }
  return true;
}

}  // namespace gnssrec::tool
