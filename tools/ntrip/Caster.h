// SPDX-License-Identifier: BSD-2-Clause
// A connection to an NTRIP caster: the address of a mountpoint, the request
// (version 1 or 2, Basic authentication, the rover's GGA), and the bytes
// that come back, read through Response.
#ifndef GNSSREC_TOOLS_NTRIP_CASTER_H_
#define GNSSREC_TOOLS_NTRIP_CASTER_H_

#include <string>
#include <string_view>

#include "ntrip/Response.h"

namespace gnssrec::tool::ntrip {

// "ntrip://host[:port][/mountpoint]", "http://..." or "host[:port][/...]";
// port 2101 when none is given. A user name may stand before the host
// ("ntrip://user@host"); a password may not (it would show in the process
// list): give it with Credentials.
struct Address {
  std::string host;
  int port = 2101;
  std::string mountpoint;  // empty: the sourcetable
  std::string user;
};
// False with `error` set for anything else.
bool ParseAddress(std::string_view url, Address& out, std::string& error);

struct Credentials {
  std::string user, password;
};
// The user name on the first line of `path`, the password on the second (a
// trailing CR dropped); a file without the second line is refused. False
// with `error` set, never holding a credential.
bool ReadCredentials(const std::string& path, Credentials& out,
                     std::string& error);
// GNSSREC_NTRIP_USERNAME and GNSSREC_NTRIP_PASSWORD, where set.
void CredentialsFromEnvironment(Credentials& out);

// Base64 of `bytes` (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

// The request a client sends for `address`: version 1 ("GET /MOUNT
// HTTP/1.0", the GGA after it as a line of its own) or 2 ("HTTP/1.1",
// "Ntrip-Version: Ntrip/2.0", the first GGA in "Ntrip-GGA"). `gga` may be
// empty; credentials with an empty user send no Authorization.
std::string Request(const Address& address, const Credentials& credentials,
                    int version, std::string_view gga);

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects within `timeout_ms` and sends `request`. False with `error`
  // set ("cannot connect to host:port: Connection refused").
  bool Open(const Address& address, const std::string& request, int timeout_ms,
            std::string& error);
  // Waits at most `timeout_ms` for bytes and feeds them to response();
  // appends the body they hold to `body`. Returns the bytes read, 0 when
  // none came in time, -1 when the caster closed the connection or it
  // failed (error()).
  long Read(std::string& body, int timeout_ms);
  // Sends `bytes` (a GGA line with its CR LF). False when the connection
  // failed (error()).
  bool Send(std::string_view bytes);
  void Close();

  const Response& response() const { return response_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  Response response_;
  std::string error_;
};

}  // namespace gnssrec::tool::ntrip

#endif  // GNSSREC_TOOLS_NTRIP_CASTER_H_
