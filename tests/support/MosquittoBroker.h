// SPDX-License-Identifier: BSD-2-Clause
// MosquittoBroker: a real mosquitto broker for one test, on 127.0.0.1 at a
// free port, with a configuration generated in a scratch folder (and, on
// request, a TLS certificate made with openssl, a password file made with
// mosquitto_passwd, an ACL file and persistence). The broker is stopped by its
// process id when the object goes away, also when the test failed; on Linux
// it also dies with the test process.
#ifndef GNSSREC_TESTS_SUPPORT_MOSQUITTOBROKER_H_
#define GNSSREC_TESTS_SUPPORT_MOSQUITTOBROKER_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace gnssrec::testing {

class MosquittoBroker {
 public:
  struct Options {
    bool tls = false;          // the listener speaks TLS (mqtts://)
    bool persistence = false;  // sessions and queued messages survive Stop
    // user -> password; when not empty, anonymous clients are refused.
    std::vector<std::pair<std::string, std::string>> users;
    std::string acl;  // the ACL file's text; empty: no ACL
    // A configuration for mosquitto's dynamic security plugin (JSON), which,
    // unlike the ACL file, can refuse subscriptions; empty: no plugin.
    std::string dynamic_security;
  };

  MosquittoBroker() = default;
  ~MosquittoBroker();
  MosquittoBroker(const MosquittoBroker&) = delete;
  MosquittoBroker& operator=(const MosquittoBroker&) = delete;

  // Writes the configuration and starts the broker; returns once it accepts
  // connections. False with `error` set (mosquitto or openssl missing, a tool
  // that failed, a broker that exited, with the end of its log).
  bool Start(const Options& options, std::string& error);
  // Ends the broker with SIGTERM (it saves its persistence), SIGKILL after
  // five seconds. The scratch folder stays until the object goes away.
  void Stop();
  // Starts the broker again at the same port with the same folder.
  bool Restart(std::string& error);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  // "mqtt://127.0.0.1:PORT" or "mqtts://127.0.0.1:PORT".
  std::string url() const;
  const std::string& dir() const { return dir_; }
  std::string ca_file() const { return dir_ + "/ca.crt"; }
  std::string Log() const;

 private:
  bool Launch(std::string& error);

  Options options_;
  std::string dir_;
  std::string mosquitto_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_MOSQUITTOBROKER_H_
