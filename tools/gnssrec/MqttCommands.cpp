// SPDX-License-Identifier: BSD-2-Clause
#include "MqttCommands.h"

#include <pthread.h>

#include <cmath>
#include <ctime>
#include <iostream>

#include "toolkit/Format.h"

namespace gnssrec::tool {

std::string TopicLayoutHelp(bool publisher) {
  return std::string(
             "Topics: <prefix>/<ClassName>/<key>, prefix gnssrec by default. "
             "The key is the user name for CNmeaRecord and CRtcmOnlineStatus, "
             "the station set name for CVRPStatus and ") +
         (publisher ? "the network (--network)"
                    : "the network the publisher serves") +
         " for NetStationList; '/', '+', '#', '%', spaces, controls and bytes "
         "above 127 are written %XX, an empty key is '_'. NetStationList, "
         "CRtcmOnlineStatus and CVRPStatus are published retained (a late "
         "subscriber gets the current state), sentences are not. Each "
         "message is exactly one record's archive bytes. Credentials come "
         "from --credentials FILE (user name on the first line, password on "
         "the second) or from GNSSREC_MQTT_USERNAME and "
         "GNSSREC_MQTT_PASSWORD, never from the command line. What a crash "
         "or a lost connection can cost: docs/mqtt.md.";
}

// CLI11 writes the parsed values into the fields of `o` later, so `o` must outlive the parse.
// capture_default_str() puts the value a field holds now into the help, so a subcommand with other
// defaults must set them before this call.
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

// The checks on the options come before the first write to `out`, so a failed one leaves `out` as
// it was. The credentials are read last, when the other fields are already filled in.
int MakeConnectOptions(const MqttOptions& o, mqtt::ConnectOptions& out) {
  const auto usage = [](const std::string& message) {
    std::cerr << "gnssrec: " << message << "\n";
    return kExitUsage;
  };
  if (o.qos < 0 || o.qos > 2) return usage("--qos must be 0, 1 or 2");
  // Written as !(x > 0) so that NaN is refused too, which x <= 0 would let through. The upper
  // bound keeps the milliseconds computed below, at most 86400000, within an int.
  if (!(o.timeout > 0) || o.timeout > 86400) {
    return usage("--timeout must be more than 0 and at most 86400 seconds");
  }
  if (!mqtt::IsValidTopicName(o.prefix)) {
    return usage("--prefix \"" + o.prefix +
                 "\" is not a topic: it must not be empty nor hold + or #");
  }
  // The parsed address serves only to validate the URL and to tell TLS from plain; `out` gets the
  // URL text itself.
  mqtt::BrokerAddress address;
  std::string error;
  if (!mqtt::ParseBrokerUrl(o.broker, address, error)) return usage(error);
  if (o.session && o.client_id.empty()) {
    return usage(
        "--session needs --client-id: the broker keeps a session "
        "under the client's id");
  }
  // MQTT carries the keep-alive in 16 bits, hence 65535. A 0 would turn the keep-alive off and is
  // refused with the other small values.
  if (o.keep_alive < 5 || o.keep_alive > 65535) {
    return usage("--keep-alive must be 5 ... 65535 seconds");
  }
  if (o.cert_file.empty() != o.key_file.empty()) {
    return usage("--cert and --key go together");
  }
  if (address.tls && o.ca_file.empty()) {
    return usage("an mqtts:// broker needs --ca-file");
  }
  if (!address.tls &&
      !(o.ca_file.empty() && o.cert_file.empty() && o.key_file.empty())) {
    return usage("--ca-file, --cert and --key need an mqtts:// broker");
  }
  out.url = o.broker;
  out.client_id = o.client_id;
  out.keep_alive_seconds = o.keep_alive;
  out.persistent_session = o.session;
  out.session_expiry_seconds = o.session_expiry;
  out.ca_file = o.ca_file;
  out.cert_file = o.cert_file;
  out.key_file = o.key_file;
  // Rounded up so that a tiny positive timeout does not become 0: 0.0004 s gives 1 ms.
  out.connect_timeout_ms = static_cast<int>(std::ceil(o.timeout * 1000));
  // A credentials file wins outright: the environment is not looked at when one is given, even if
  // reading it fails.
  if (!o.credentials_file.empty()) {
    if (!mqtt::ReadCredentialsFile(o.credentials_file, out.credentials,
                                   error)) {
      return usage(error);
    }
  } else {
    mqtt::CredentialsFromEnvironment(out.credentials);
  }
  return kExitOk;
}

StopSignals::StopSignals() {
  sigemptyset(&set_);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    // With a null new action sigaction only reports the current one, so nothing is changed here.
    // An ignored signal stays out of the set and is therefore neither blocked nor taken.
    struct sigaction current {};
    sigaction(s, nullptr, &current);
    if (current.sa_handler != SIG_IGN) sigaddset(&set_, s);
  }
  // Blocked signals stay pending until Take() collects them instead of ending the process. Threads
  // inherit the mask of their creator, so one started earlier could still receive the signal with
  // its default action.
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
}

// A signal still pending here is delivered as soon as the old mask lets it through, with whatever
// action the process has for it.
StopSignals::~StopSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

int StopSignals::Take(int ms) {
  // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  const timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  const int s = sigtimedwait(&set_, nullptr, &wait);
  // sigtimedwait returns -1 on a timeout but also when a handler for another signal interrupts it,
  // so 0 can come back before `ms` has passed.
  return s > 0 ? s : 0;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace gnssrec::tool
