// SPDX-License-Identifier: BSD-2-Clause
// Str2StrCaster: rtklib's str2str as a real NTRIP caster (version 1) for one
// test, on 127.0.0.1 at free ports: one mountpoint with a user and a
// password, fed through a TCP input that the test connects to. What a client
// sends up (its GGA) is relayed back to that input (str2str -b 1). The caster
// is stopped by its process id when the object goes away.
#ifndef GNSSREC_TESTS_SUPPORT_STR2STRCASTER_H_
#define GNSSREC_TESTS_SUPPORT_STR2STRCASTER_H_

#include <sys/types.h>

#include <string>

namespace gnssrec::testing {

class Str2StrCaster {
 public:
  struct Options {
    std::string mountpoint = "MOUNT";
    std::string user = "rover", password = "secret";
    // The sourcetable fields of the mountpoint after "STR;MOUNT;".
    std::string str_fields;
  };

  Str2StrCaster() = default;
  ~Str2StrCaster();
  Str2StrCaster(const Str2StrCaster&) = delete;
  Str2StrCaster& operator=(const Str2StrCaster&) = delete;

  // Starts str2str and connects the feed; returns once both ports accept.
  // False with `error` set (str2str missing, a caster that exited).
  bool Start(const Options& options, std::string& error);
  // Kills the caster (SIGKILL) and closes the feed.
  void Kill();
  // Starts it again at the same ports.
  bool Restart(std::string& error);

  // Sends bytes into the caster's input, to every client of the mountpoint.
  bool Feed(const std::string& bytes);
  // What clients sent up and str2str relayed to the input within `ms`.
  std::string Relayed(int ms);

  int port() const { return caster_port_; }
  // "ntrip://127.0.0.1:PORT/MOUNT"
  std::string url() const;
  std::string Log() const;

 private:
  bool Launch(std::string& error);

  Options options_;
  std::string log_;
  int input_port_ = 0, caster_port_ = 0;
  pid_t pid_ = -1;
  int feed_ = -1;
};

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_STR2STRCASTER_H_
