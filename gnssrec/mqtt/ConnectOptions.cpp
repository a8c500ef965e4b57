// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/mqtt/ConnectOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace gnssrec::mqtt {

// Turns user-supplied broker settings into checked values: a URL becomes host, port and TLS flag,
// and a login comes from a two-line file or from the environment. The three functions are
// independent of each other and share no state. The URL and file readers fill a local result and
// assign it to the caller's object as the last step, so on failure that object keeps its old
// contents and only the error text changes.
bool ParseBrokerUrl(const std::string& url, BrokerAddress& address,
                    std::string& error) {
  BrokerAddress out;
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
    out.port = 1883;
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    out.tls = true;
    out.port = 8883;
  } else {
    error = "broker URL \"" + url + "\" must start with mqtt:// or mqtts://";
    return false;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // Must come before the checks below, whose messages quote the whole URL.
  if (rest.find('@') != std::string::npos) {
    // Not echoed: the part before '@' may be a password.
    error =
        "a broker URL may hold only a host and a port; credentials come from "
        "a file or the environment";
    return false;
  }
  if (rest.find_first_of("/?#") != std::string::npos) {
    error = "broker URL \"" + url + "\" may hold only a host and a port";
    return false;
  }
  std::string port_text;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "broker URL \"" + url + "\": unclosed '[' around the host";
      return false;
    }
    out.host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "broker URL \"" + url + "\": text after the host";
        return false;
      }
      port_text = after.substr(1);
      // The placeholder is not a digit, so the loop below rejects it; left empty, the text would
      // read as no port given and the scheme's default would apply.
      if (port_text.empty()) port_text = "x";  // "host:" has no port
    }
  } else {
    // Splits at the first colon, so an IPv6 host without brackets fails: "::1" leaves an empty
    // host, "fe80::1" the port text ":1".
    const size_t colon = rest.find(':');
    out.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
      port_text = rest.substr(colon + 1);
      if (port_text.empty()) port_text = "x";
    }
  }
  if (out.host.empty()) {
    error = "broker URL \"" + url + "\" names no host";
    return false;
  }
  if (!port_text.empty()) {
    long port = 0;
    for (const char c : port_text) {
      // Testing the range before multiplying keeps long digit strings from overflowing: 655350
      // passes the loop and fails the range check after it, while a seventh digit stops here.
      if (c < '0' || c > '9' || port > 65535) {
        port = -1;
        break;
      }
      port = port * 10 + (c - '0');  // [0, 655359]
    }
    if (port < 1 || port > 65535) {
      error = "broker URL \"" + url + "\": port must be 1 ... 65535";
      return false;
    }
    out.port = static_cast<int>(port);
  }
  address = out;
  return true;
}

bool ReadCredentialsFile(const std::string& path, Credentials& credentials,
                         std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error =
        "cannot read credentials file " + path + ": " + std::strerror(errno);
    return false;
  }
  Credentials read;
  std::getline(in, read.username);
  // "user\n" fails here because no character is left to read, whereas "user\n\n" succeeds with an
  // empty password.
  const bool second_line = static_cast<bool>(std::getline(in, read.password));
  for (std::string* s : {&read.username, &read.password}) {
    if (!s->empty() && s->back() == '\r') s->pop_back();
  }
  if (read.username.empty()) {
    error =
        "credentials file " + path + " holds no user name on its first line";
    return false;
  }
  if (!second_line) {
    // Most likely a password line forgotten, which would log in as a user
    // without a password. No password is an empty second line.
    error = "credentials file " + path +
            " has no second line (the password; an empty line for none)";
    return false;
  }
  credentials = std::move(read);
  return true;
}

bool CredentialsFromEnvironment(Credentials& credentials) {
  const char* user = std::getenv("GNSSREC_MQTT_USERNAME");
  const char* password = std::getenv("GNSSREC_MQTT_PASSWORD");
  // A variable set to an empty string counts as set, so true may come with empty credentials.
  if (user == nullptr && password == nullptr) return false;
  credentials.username = user != nullptr ? user : "";
  credentials.password = password != nullptr ? password : "";
  return true;
}

}  // namespace gnssrec::mqtt
