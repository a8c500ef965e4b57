// gnssrec ntrip: the sourcetable of a caster, and the stream of one of its
// mountpoints, received with the rover's GGA sent up at an interval.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>
#include <vector>

#include "NtripCommand.h"
#include "ntrip/Caster.h"
#include "ntrip/Sourcetable.h"
#include "toolkit/Format.h"
#include "toolkit/JsonText.h"
#include "toolkit/LineSource.h"
#include "toolkit/Limits.h"
#include "toolkit/Output.h"

namespace gnssrec::tool {
namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStopSignal(int) { g_stop = 1; }

// INT and TERM end a run as its duration would: what came is kept and the
// summary printed. No SA_RESTART, so that a wait returns at once.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int Usage(const std::string& message) {
  std::cerr << "gnssrec: ntrip: " << message << "\n";
  return kExitUsage;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The address, the credentials and the request settings of a run.
struct Target {
  ntrip::Address address;
  ntrip::Credentials credentials;
  std::string where;  // host:port/mountpoint, for messages
};

int MakeTarget(const NtripOptions& o, bool needs_mountpoint, Target& t) {
  std::string error;
  if (!ntrip::ParseAddress(o.url, t.address, error)) return Usage(error);
  if (needs_mountpoint && t.address.mountpoint.empty())
    return Usage("no mountpoint in " + o.url + " (host[:port]/MOUNTPOINT)");
  if (o.version != 1 && o.version != 2)
    return Usage("--ntrip-version must be 1 or 2");
  if (!(o.timeout > 0) || o.timeout > 3600)
    return Usage("--timeout must be more than 0 and at most 3600 seconds");
  if (!o.credentials_file.empty()) {
    if (!ntrip::ReadCredentials(o.credentials_file, t.credentials, error))
      return Usage(error);
  } else {
    ntrip::CredentialsFromEnvironment(t.credentials);
  }
  if (!t.address.user.empty()) t.credentials.user = t.address.user;
  t.where = t.address.host + ":" + std::to_string(t.address.port) + "/" +
            t.address.mountpoint;
  return kExitOk;
}

int TimeoutMs(double seconds) {
  return static_cast<int>(std::ceil(seconds * 1000));  // seconds <= 3600
}

std::string Refusal(const ntrip::Response& r) {
  std::string text = std::to_string(r.status());
  if (!r.reason().empty()) text += " " + EscapeControls(r.reason());
  return text;
}

// --- sourcetable -----------------------------------------------------------

int PrintSourcetable(const std::string& body, const Target& t, Format format) {
  int code = kExitOk;
  size_t number = 0, at = 0;
  bool ended = false;
  FdStream& out = Stdout();
  while (at < body.size() && out.ok()) {
    size_t end = body.find('\n', at);
    if (end == std::string::npos) end = body.size();
    std::string_view line(body.data() + at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line == "ENDSOURCETABLE") {
      ended = true;
      break;
    }
    Json entry;
    std::string error;
    if (!ntrip::ParseSourcetableLine(line, number, entry, error)) {
      std::cerr << "gnssrec: ntrip: " << t.where << ": sourcetable line "
                << number << ": " << error << "\n";
      code = kExitBadInput;
      continue;
    }
    if (format == Format::kJsonl) {
      out << entry.dump() << "\n";
    } else {
      PrintKeyValues(out, entry, "", 14, false);
      out << "\n";
    }
  }
  if (!ended) {
    std::cerr << "gnssrec: ntrip: " << t.where
              << ": the sourcetable ends without ENDSOURCETABLE\n";
    code = kExitBadInput;
  }
  return code;
}

// --- get -------------------------------------------------------------------

// "$GPGGA,...*CS\r\n" of a fixed position at the UTC time of `now`.
std::string MakeGga(double lat, double lon, double height,
                    std::chrono::system_clock::time_point now) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  auto degrees = [](double v, int width, char pos, char neg) {
    const char hemisphere = v < 0 ? neg : pos;
    v = std::fabs(v);
    int d = static_cast<int>(v);  // [0, 180]
    double m = (v - d) * 60.0;
    // Rounded to 5 decimals of a minute, 60.00000 carries into the degree.
    if (std::round(m * 1e5) >= 60.0 * 1e5) {
      ++d;
      m = 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%08.5f,%c", width, d, m, hemisphere);
    return std::string(text);
  };
  char body[160];
  std::snprintf(body, sizeof body,
                "GPGGA,%02d%02d%02d.00,%s,%s,1,12,1.0,%.3f,M,0.000,M,,",
                utc.tm_hour, utc.tm_min, utc.tm_sec,
                degrees(lat, 2, 'N', 'S').c_str(),
                degrees(lon, 3, 'E', 'W').c_str(), height);
  unsigned sum = 0;
  for (const char* p = body; *p != '\0'; ++p) sum ^= static_cast<unsigned char>(*p);
  char line[200];
  std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum & 0xFF);
  return line;
}

bool ParsePosition(const std::string& text, double& lat, double& lon,
                   double& h) {
  char extra = 0;
  if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &lat, &lon, &h, &extra) != 3)
    return false;
  return std::isfinite(lat) && std::isfinite(lon) && std::isfinite(h) &&
         std::fabs(lat) <= 90 && std::fabs(lon) <= 180 && std::fabs(h) < 1e5;
}

// The GGA sentences a run sends, one per interval: made from --position, or
// those of --nmea in turn.
class GgaSource {
 public:
  int Init(const NtripOptions& o) {
    if (!o.position.empty() && !o.nmea.empty())
      return Usage("--position and --nmea exclude each other");
    if (!o.position.empty()) {
      if (!ParsePosition(o.position, lat_, lon_, h_))
        return Usage("--position needs LAT,LON,HEIGHT in degrees and metres");
      fixed_ = true;
    }
    if (!o.nmea.empty()) {
      std::vector<std::string> files{o.nmea};
      LineSource lines(files);
      std::string line;
      while (lines.Next(line, kMaxLineBytes)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
          line.pop_back();
        if (line.size() > 6 && line[0] == '$' && line.compare(3, 3, "GGA") == 0)
          sentences_.push_back(line + "\r\n");
      }
      if (lines.problems() > 0) return kExitBadInput;
      if (sentences_.empty())
        return Usage(o.nmea + " holds no GGA sentence to send");
    }
    if (!(o.gga_interval >= 1) || o.gga_interval > 3600)
      return Usage("--gga-interval must be 1 ... 3600 seconds");
    return kExitOk;
  }
  bool any() const { return fixed_ || !sentences_.empty(); }
  std::string Next() {
    if (fixed_) return MakeGga(lat_, lon_, h_, std::chrono::system_clock::now());
    if (sentences_.empty()) return {};
    const std::string& s = sentences_[next_];
    next_ = (next_ + 1) % sentences_.size();
    return s;
  }

 private:
  bool fixed_ = false;
  double lat_ = 0, lon_ = 0, h_ = 0;
  std::vector<std::string> sentences_;
  size_t next_ = 0;
};

}  // namespace

CLI::App* AddNtripCommand(CLI::App& app, NtripOptions& st, NtripOptions& get) {
  CLI::App* cmd = app.add_subcommand(
      "ntrip", "Ask an NTRIP caster for its sourcetable or a mountpoint");
  cmd->require_subcommand(1);
  cmd->footer(
      "Credentials come from --credentials FILE (user name on the first line, "
      "password on the second) or from GNSSREC_NTRIP_USERNAME and "
      "GNSSREC_NTRIP_PASSWORD, never from the command line.");
  auto common = [](CLI::App* c, NtripOptions& o) {
    c->add_option("--ntrip-version", o.version,
                  "1 (ICY answers, GGA as a line after the request) or 2 "
                  "(HTTP/1.1, chunked, Ntrip-GGA header)")
        ->capture_default_str();
    c->add_option("--credentials", o.credentials_file,
                  "File with the user name and the password, one a line");
    c->add_option("--timeout", o.timeout,
                  "Seconds to wait for the caster to connect and to answer")
        ->capture_default_str();
    c->add_option("--format", o.format,
                  "jsonl or table (default: table on a terminal)");
  };
  CLI::App* s = cmd->add_subcommand(
      "sourcetable", "Print a caster's STR, CAS and NET entries");
  s->add_option("url", st.url, "ntrip://host[:port]")->required();
  common(s, st);
  CLI::App* g = cmd->add_subcommand(
      "get", "Receive a mountpoint's stream, sending the rover's GGA");
  g->add_option("url", get.url, "ntrip://host[:port]/MOUNTPOINT")->required();
  common(g, get);
  g->add_option("-o,--output", get.output,
                "Write the stream's bytes to this file (- : standard output)");
  g->add_option("--position", get.position,
                "Send a GGA of this position: LAT,LON,HEIGHT (degrees, metres)");
  g->add_option("--nmea", get.nmea, "Send the GGA sentences of this file in turn");
  g->add_option("--gga-interval", get.gga_interval, "Seconds between GGAs")
      ->capture_default_str();
  g->add_option("--duration", get.duration,
                "Stop after this many seconds (default: until interrupted)");
  g->add_option("--max-backoff", get.max_backoff,
                "Longest wait between reconnects, in seconds")
      ->capture_default_str();
  g->add_flag("-q,--quiet", get.quiet, "No message for each reconnect");
  return cmd;
}

int RunNtripSourcetable(const NtripOptions& o) {
  Target t;
  if (const int code = MakeTarget(o, false, t); code != kExitOk) return code;
  const auto format = ChooseFormat(o.format, false);
  if (!format) return Usage("--format must be jsonl or table");
  ntrip::Connection c;
  std::string error;
  const std::string request =
      ntrip::Request(t.address, t.credentials, o.version, "");
  if (!c.Open(t.address, request, TimeoutMs(o.timeout), error)) {
    std::cerr << "gnssrec: ntrip: " << error << "\n";
    return kExitBadInput;
  }
  std::string body;
  // The whole table, bounded: a caster's table of a few thousand streams
  // is well under this.
  constexpr size_t kMaxTable = 64 << 20;
  for (;;) {
    const long n = c.Read(body, TimeoutMs(o.timeout));
    const ntrip::Response& r = c.response();
    if (r.kind() == ntrip::Response::Kind::kBroken) {
      std::cerr << "gnssrec: ntrip: " << t.where << ": " << r.error() << "\n";
      return kExitBadInput;
    }
    if (r.kind() == ntrip::Response::Kind::kRefused) {
      std::cerr << "gnssrec: ntrip: " << t.where << " refused the request: "
                << Refusal(r) << "\n";
      return kExitBadInput;
    }
    if (r.kind() == ntrip::Response::Kind::kStream) {
      std::cerr << "gnssrec: ntrip: " << t.where
                << " sent a stream, not a sourcetable\n";
      return kExitBadInput;
    }
    if (r.complete() || n < 0) break;
    if (n == 0) {
      std::cerr << "gnssrec: ntrip: " << t.where << ": no answer within "
                << ShortestDouble(o.timeout) << " s\n";
      return kExitBadInput;
    }
    if (body.size() > kMaxTable) {
      std::cerr << "gnssrec: ntrip: " << t.where
                << ": a sourcetable of more than 64 MiB\n";
      return kExitBadInput;
    }
    if (body.find("ENDSOURCETABLE") != std::string::npos) break;
  }
  if (c.response().kind() == ntrip::Response::Kind::kPending) {
    std::cerr << "gnssrec: ntrip: " << t.where << ": " << c.error() << "\n";
    return kExitBadInput;
  }
  return PrintSourcetable(body, t, *format);
}

int RunNtripGet(const NtripOptions& o) {
  Target t;
  if (const int code = MakeTarget(o, true, t); code != kExitOk) return code;
  GgaSource gga;
  if (const int code = gga.Init(o); code != kExitOk) return code;
  if (o.duration < 0 || o.duration > 1e7)
    return Usage("--duration must be 0 ... 1e7 seconds");
  if (!(o.max_backoff >= 1) || o.max_backoff > 3600)
    return Usage("--max-backoff must be 1 ... 3600 seconds");
  const bool to_stdout = o.output == "-";
  OutputFile file;
  if (!o.output.empty() && !to_stdout && !file.Open(o.output)) {
    std::cerr << "gnssrec: " << file.error() << "\n";
    return kExitBadInput;
  }
  std::ostream* raw = to_stdout ? static_cast<std::ostream*>(&Stdout())
                                : (o.output.empty() ? nullptr : &file);
  CatchStopSignals();

  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(o.duration));
  uint64_t bytes = 0, ggas = 0, connections = 0, reconnects = 0;
  double backoff = 1;
  int code = kExitOk;
  bool refused = false;
  std::string body;
  auto over = [&] { return g_stop || (o.duration > 0 && Clock::now() >= end); };
  auto remaining_ms = [&](int most) {
    if (o.duration <= 0) return most;
    const double left = Seconds(end - Clock::now()) * 1000;
    return std::max(0, std::min(most, static_cast<int>(left) + 1));
  };
  while (!over() && !refused) {
    ntrip::Connection c;
    std::string error;
    const std::string first = gga.any() ? gga.Next() : std::string();
    const std::string request =
        ntrip::Request(t.address, t.credentials, o.version, first);
    bool streaming = false;
    if (c.Open(t.address, request, TimeoutMs(o.timeout), error)) {
      ++connections;
      if (!first.empty()) ++ggas;
      auto next_gga = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(o.gga_interval));
      auto last_byte = Clock::now();
      while (!over()) {
        const int wait = remaining_ms(200);
        body.clear();
        const long n = c.Read(body, wait);
        const ntrip::Response& r = c.response();
        if (r.kind() == ntrip::Response::Kind::kRefused) {
          std::cerr << "gnssrec: ntrip: " << t.where << " refused the request: "
                    << Refusal(r) << "\n";
          refused = true;
          code = kExitBadInput;
          break;
        }
        if (r.kind() == ntrip::Response::Kind::kBroken ||
            r.kind() == ntrip::Response::Kind::kSourcetable) {
          std::cerr << "gnssrec: ntrip: " << t.where << ": "
                    << (r.kind() == ntrip::Response::Kind::kBroken
                            ? r.error()
                            : "no such mountpoint (the caster sent its "
                              "sourcetable)")
                    << "\n";
          refused = true;
          code = kExitBadInput;
          break;
        }
        if (n < 0) {
          error = c.error();
          if (r.kind() == ntrip::Response::Kind::kRefused) continue;
          break;
        }
        if (n > 0) last_byte = Clock::now();
        if (r.kind() == ntrip::Response::Kind::kStream && !streaming) {
          streaming = true;
          backoff = 1;
          if (connections > 1 && !o.quiet)
            std::cerr << "gnssrec: ntrip: " << t.where << ": reconnected\n";
        }
        if (!body.empty()) {
          bytes += body.size();
          if (raw != nullptr) raw->write(body.data(), static_cast<std::streamsize>(body.size()));
        }
        if (raw == &file && !file.ok()) {
          std::cerr << "gnssrec: cannot write " << o.output << "\n";
          refused = true;
          code = kExitBadInput;
          break;
        }
        if (r.complete()) {
          error = "the stream ended";
          break;
        }
        if (Seconds(Clock::now() - last_byte) > o.timeout) {
          error = "nothing came for " + ShortestDouble(o.timeout) + " s";
          break;
        }
        if (gga.any() && Clock::now() >= next_gga) {
          if (!c.Send(gga.Next())) {
            error = c.error();
            break;
          }
          ++ggas;
          next_gga += std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(o.gga_interval));
        }
      }
    }
    if (over() || refused) break;
    // The caster dropped the connection or could not be reached: wait and
    // try again, longer each time up to --max-backoff.
    ++reconnects;
    if (!o.quiet) {
      std::cerr << "gnssrec: ntrip: " << t.where << ": " << error
                << "; reconnecting in " << ShortestDouble(backoff) << " s\n";
    }
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(backoff));
    while (!over() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(remaining_ms(50)));
    backoff = std::min(backoff * 2, o.max_backoff);
  }
  const double took = Seconds(Clock::now() - start);
  std::cerr << "gnssrec: ntrip: " << t.where << ": " << bytes << " bytes in "
            << ShortestDouble(std::round(took * 10) / 10) << " s, "
            << connections << (connections == 1 ? " connection" : " connections")
            << ", " << reconnects << (reconnects == 1 ? " reconnect" : " reconnects")
            << ", " << ggas << " GGA sent\n";
  if (raw == &file && !CloseOutput(file, true, "")) code = kExitBadInput;
  if (connections == 0 && code == kExitOk) code = kExitBadInput;
  return code;
}

}  // namespace gnssrec::tool
