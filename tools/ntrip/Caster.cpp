// SPDX-License-Identifier: BSD-2-Clause
#include "ntrip/Caster.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "gnssrec/version.h"

namespace gnssrec::tool::ntrip {
namespace {

// Turns a caster address and credentials into a request, sends it over TCP and hands what comes
// back to Response. ParseAddress checks the host and mountpoint before Request writes them into
// header lines, and Request trusts that this was done. Connection::Open takes the finished request
// text, resolves the host, tries its addresses in turn and sends; Read and Send then work on the
// same non-blocking socket until Close. Failures come back as a false or negative result with a
// text, never as an exception of this code's own.
bool ValidHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    const auto b = static_cast<unsigned char>(c);
    // No space, CR or LF passes, so a host cannot end the Host line early.
    if (!(std::isalnum(b) || c == '.' || c == '-' || c == '_' || c == ':'))
      return false;
  }
  return true;
}

// An empty mountpoint passes, since it asks for the sourcetable. A space would end the path in the
// request line, and bytes from 0x7F up are refused too.
bool ValidMountpoint(std::string_view m) {
  for (char c : m) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) return false;
  }
  return true;
}

}  // namespace

// Cuts from the outside in: scheme, mountpoint after the first '/', user before the last '@', port
// after the last ':'. "bob@host:2102/MT1" gives mountpoint MT1, user bob, port 2102 and host
// "host". Use `out` only on true, as a late error leaves it partly filled.
bool ParseAddress(std::string_view url, Address& out, std::string& error) {
  out = Address();
  for (std::string_view scheme : {"ntrip://", "http://"}) {
    if (url.substr(0, scheme.size()) == scheme) {
      url.remove_prefix(scheme.size());
      break;
    }
  }
  // One known scheme is already gone, so a "://" left here belongs to another scheme, such as
  // https.
  if (url.find("://") != std::string_view::npos) {
    error = "a caster address is ntrip://host[:port][/mountpoint]";
    return false;
  }
  const size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  if (slash != std::string_view::npos) {
    out.mountpoint = std::string(url.substr(slash + 1));
    if (!ValidMountpoint(out.mountpoint)) {
      error = "the mountpoint holds a space or a control character";
      return false;
    }
  }
  // The search covers the authority alone, so an '@' in the mountpoint stays there. The user must
  // come off before the port is looked for, or a ':' in it could be taken for the port's.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    if (user.find(':') != std::string_view::npos) {
      error =
          "no password in the address (it would show in the process list): "
          "use --credentials FILE or GNSSREC_NTRIP_PASSWORD";
      return false;
    }
    out.user = std::string(user);
    authority.remove_prefix(at + 1);
  }
  const size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    const char* end = port.data() + port.size();
    const auto r = std::from_chars(port.data(), end, out.port);
    // from_chars stops at the first character that is no digit, so "80x" is caught by r.ptr; "-5"
    // parses and is caught by the range.
    if (port.empty() || r.ec != std::errc() || r.ptr != end || out.port < 1 ||
        out.port > 65535) {
      error = "the port must be a number from 1 to 65535";
      return false;
    }
    authority = authority.substr(0, colon);
  }
  if (!ValidHost(authority)) {
    error = "no valid host name in the caster address";
    return false;
  }
  out.host = std::string(authority);
  return true;
}

bool ReadCredentials(const std::string& path, Credentials& out,
                     std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string user, password;
  const bool has_user = static_cast<bool>(std::getline(in, user));
  const bool has_password = static_cast<bool>(std::getline(in, password));
  for (std::string* s : {&user, &password}) {
    if (!s->empty() && s->back() == '\r') s->pop_back();
  }
  // An empty second line counts as an empty password; a file that ends after the first line is
  // refused. `out` is written only below this check, so a failure leaves it as it was.
  if (!has_user || user.empty() || !has_password) {
    error = path +
            ": needs the user name on the first line and the password "
            "on the second";
    return false;
  }
  out.user = std::move(user);
  out.password = std::move(password);
  return true;
}

// A variable that is set, even to an empty text, overwrites the field; an unset one leaves it.
// Called after ReadCredentials, the environment therefore wins.
void CredentialsFromEnvironment(Credentials& out) {
  if (const char* u = std::getenv("GNSSREC_NTRIP_USERNAME")) out.user = u;
  if (const char* p = std::getenv("GNSSREC_NTRIP_PASSWORD")) out.password = p;
}

std::string Base64(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts through unsigned char keep bytes from 0x80 up from being sign-extended over their
    // neighbours.
    const uint32_t v =
        static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
        static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
        static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;  // [0, 2]
  if (rest > 0) {
    // The absent bytes count as zero bits and '=' marks them. The single byte "M" (77) gives v =
    // 0x4D0000, the indexes 19 and 16, and so "TQ==".
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]))
                 << 16;
    if (rest == 2)
      v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Request(const Address& address, const Credentials& credentials,
                    int version, std::string_view gga) {
  std::string r = "GET /" + address.mountpoint +
                  (version == 2 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  r += "Host: " + address.host + ":" + std::to_string(address.port) + "\r\n";
  if (version == 2) r += "Ntrip-Version: Ntrip/2.0\r\n";
  // Version 1 casters look for a user agent that starts with "NTRIP".
  r += std::string("User-Agent: NTRIP gnssrec/") + GNSSREC_VERSION_STRING +
       "\r\n";
  // The name comes from `credentials`; address.user is not looked at here, so a caller who wants
  // it must copy it over first.
  if (!credentials.user.empty()) {
    r += "Authorization: Basic " +
         Base64(credentials.user + ":" + credentials.password) + "\r\n";
  }
  if (version == 2 && !gga.empty()) {
    std::string_view line = gga;
    // The line end must go, since the header adds its own and a second one would end the header
    // block early.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.remove_suffix(1);
    r += "Ntrip-GGA: " + std::string(line) + "\r\n";
  }
  if (version == 2) r += "Connection: close\r\n";
  r += "\r\n";
  // In version 1 the GGA follows the blank line unchanged, so it must bring its own CR LF.
  if (version == 1 && !gga.empty()) r += std::string(gga);
  return r;
}

Connection::~Connection() { Close(); }

// Setting fd_ to -1 makes a second call, or the destructor after it, do nothing. response_ and
// error_ stay readable.
void Connection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Connection::Open(const Address& address, const std::string& request,
                      int timeout_ms, std::string& error) {
  Close();
  response_ = Response();
  error_.clear();
  const std::string where = address.host + ":" + std::to_string(address.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  const int rc =
      ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    error = "cannot find " + address.host + ": " + ::gai_strerror(rc);
    return false;
  }
  // Keeps the reason of the last address that failed, for the message when none connects.
  std::string why = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    // Without O_NONBLOCK connect() could block far past timeout_ms. The socket stays non-blocking,
    // which is why Read and Send handle EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int err = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, timeout_ms);
        if (n == 0) {
          err = ETIMEDOUT;
        } else if (n < 0) {
          err = errno;
        } else {
          // A socket turns writable when the connect fails as well; SO_ERROR tells which it was,
          // with 0 for connected.
          socklen_t len = sizeof err;
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        }
      }
    }
    if (err != 0) {
      why = std::strerror(err);
      ::close(fd);
      continue;
    }
    fd_ = fd;
    break;
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) {
    error = "cannot connect to " + where + ": " + why;
    return false;
  }
  if (!Send(request)) {
    error = "cannot send the request to " + where + ": " + error_;
    Close();
    return false;
  }
  return true;
}

// Does one poll and at most one recv. The count returned includes headers and chunk lines, so it
// can be positive while `body` has not grown. A broken answer shows in response(), not in the
// result.
long Connection::Read(std::string& body, int timeout_ms) {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "not connected";
    return -1;
  }
  pollfd p{fd_, POLLIN, 0};
  const int n = ::poll(&p, 1, timeout_ms);
  if (n < 0) {
    if (errno == EINTR) return 0;
    error_ = std::strerror(errno);
    return -1;
  }
  if (n == 0) return 0;
  char buffer[16 * 1024];
  const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN) return 0;
    error_ = std::strerror(errno);
    return -1;
  }
  if (got == 0) {
    // Tells the response before returning, so that headers cut off by the close still get a kind.
    response_.End();
    error_ = "the caster closed the connection";
    return -1;
  }
  response_.Feed(std::string_view(buffer, static_cast<size_t>(got)), body);
  return static_cast<long>(got);
}

bool Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (fd_ < 0) {
      error_ = "not connected";
      return false;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        // The send buffer is full: wait up to 10 seconds for room, anew each time it fills.
        if (::poll(&p, 1, 10000) <= 0) {
          error_ = "the caster takes nothing";
          return false;
        }
        continue;
      }
      error_ = std::strerror(errno);
      return false;
    }
    // send() may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace gnssrec::tool::ntrip
