// SPDX-License-Identifier: BSD-2-Clause
// How a publisher or subscriber reaches its broker: address, identity,
// session, reconnect, TLS and credentials.
#ifndef GNSSREC_MQTT_CONNECTOPTIONS_H_
#define GNSSREC_MQTT_CONNECTOPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "gnssrec/mqtt/Export.h"

namespace gnssrec::mqtt {

// A broker address parsed from "mqtt://host[:port]" (plain TCP, port 1883 by
// default) or "mqtts://host[:port]" (TLS, port 8883 by default). An IPv6
// host is written in brackets: "mqtt://[::1]:1883".
struct BrokerAddress {
  bool tls = false;
  std::string host;
  int port = 0;  // [1, 65535]
};
// False with `error` set when `url` has another scheme, no host, a port that
// is not a number in 1 ... 65535, or a path, user or query part.
GNSSREC_MQTT_API bool ParseBrokerUrl(const std::string& url,
                                     BrokerAddress& address,
                                     std::string& error);

// The user name and password a client logs in with. They are never part of
// an error text or a log line.
struct Credentials {
  std::string username;
  std::string password;
  bool empty() const { return username.empty() && password.empty(); }
};
// Reads credentials from a file: the first line is the user name, the
// second the password (a trailing CR of either is dropped; an empty second
// line means no password). False with `error` set (naming the file and the
// system's reason, never its content) when it cannot be read, names no user
// or has no second line.
GNSSREC_MQTT_API bool ReadCredentialsFile(const std::string& path,
                                          Credentials& credentials,
                                          std::string& error);
// Credentials from the environment: GNSSREC_MQTT_USERNAME and
// GNSSREC_MQTT_PASSWORD. Returns false (and leaves `credentials` alone) when
// neither is set.
GNSSREC_MQTT_API bool CredentialsFromEnvironment(Credentials& credentials);

struct ConnectOptions {
  std::string url = "mqtt://127.0.0.1:1883";
  // Empty: the broker picks one (only allowed without a persistent session).
  std::string client_id;
  int keep_alive_seconds = 30;  // [5, 65535]
  // A persistent session starts without a clean start and asks the broker to
  // keep it for session_expiry_seconds after a disconnect, so that messages
  // at QoS 1 or 2 sent while the client was away are delivered when it comes
  // back with the same client id.
  bool persistent_session = false;
  uint32_t session_expiry_seconds = 3600;
  // Reconnect after a lost connection: first after reconnect_min_seconds,
  // doubling up to reconnect_max_seconds.
  unsigned reconnect_min_seconds = 1;
  unsigned reconnect_max_seconds = 30;
  // How long Connect waits for the broker's answer.
  int connect_timeout_ms = 10000;
  // TLS (mqtts://): the CA certificates the broker's certificate is checked
  // against, and an optional client certificate with its key.
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
  Credentials credentials;
  // The most messages that may wait for their acknowledgement (or, at QoS 0,
  // for the network); a publish beyond waits for room.
  size_t max_queued = 10000;
};

}  // namespace gnssrec::mqtt

#endif  // GNSSREC_MQTT_CONNECTOPTIONS_H_
