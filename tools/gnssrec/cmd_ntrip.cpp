// SPDX-License-Identifier: BSD-2-Clause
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
#include <map>
#include <thread>
#include <vector>

#include "NtripCommand.h"
#include "RtcmStream.h"
#include "gnssrec/gnssrec.h"
#include "ntrip/Caster.h"
#include "ntrip/Sourcetable.h"
#include "ntrip/StationTable.h"
#include "toolkit/Format.h"
#include "toolkit/Input.h"
#include "toolkit/JsonText.h"
#include "toolkit/Limits.h"
#include "toolkit/LineSource.h"
#include "toolkit/Output.h"
#include "toolkit/RecordReader.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {
namespace {

using Clock = std::chrono::steady_clock;

// The handler does nothing but set this flag, as a volatile sig_atomic_t may be written from a
// signal handler. RunNtripGet polls it in its waits.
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

// Returns the exit code as well as printing, so that a check can end with "return Usage(...)".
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
  // Ends in "/" when the URL named no mountpoint, as it may for the sourcetable.
  std::string where;  // host:port/mountpoint, for messages
};

// Fills t from the options in steps: URL, checks, credentials, then the user name of the URL on
// top. The first fault is printed and its exit code returned, with t filled only in part, so a
// caller must stop on anything but kExitOk.
int MakeTarget(const NtripOptions& o, bool needs_mountpoint, Target& t) {
  std::string error;
  if (!ntrip::ParseAddress(o.url, t.address, error)) return Usage(error);
  if (needs_mountpoint && t.address.mountpoint.empty())
    return Usage("no mountpoint in " + o.url + " (host[:port]/MOUNTPOINT)");
  if (o.version != 1 && o.version != 2)
    return Usage("--ntrip-version must be 1 or 2");
  // Written as a negated comparison so that NaN is refused too. The upper bound keeps the
  // milliseconds of TimeoutMs within an int: 3600 s is 3,600,000.
  if (!(o.timeout > 0) || o.timeout > 3600)
    return Usage("--timeout must be more than 0 and at most 3600 seconds");
  // A credentials file replaces the environment altogether: the variables are not consulted when
  // one is given, not even for a value the file lacks.
  if (!o.credentials_file.empty()) {
    if (!ntrip::ReadCredentials(o.credentials_file, t.credentials, error))
      return Usage(error);
  } else {
    ntrip::CredentialsFromEnvironment(t.credentials);
  }
  // A user name in the URL wins over the file or the environment, but the password still comes
  // from there.
  if (!t.address.user.empty()) t.credentials.user = t.address.user;
  t.where = t.address.host + ":" + std::to_string(t.address.port) + "/" +
            t.address.mountpoint;
  return kExitOk;
}

// Rounds up, so that a tiny positive timeout does not become a wait of 0: 0.0004 s is 0.4 ms and
// gives 1.
int TimeoutMs(double seconds) {
  return static_cast<int>(std::ceil(seconds * 1000));  // seconds <= 3600
}

std::string Refusal(const ntrip::Response& r) {
  std::string text = std::to_string(r.status());
  // The reason is text from the caster and ends up on the user's terminal, hence the escaping.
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
    // A last line without a newline runs to the end of the body; at then becomes size + 1, which
    // ends the loop.
    if (end == std::string::npos) end = body.size();
    std::string_view line(body.data() + at, end - at);
    at = end + 1;
    // Counted before blank lines are skipped, so that the number in a message is the line's place
    // in the body as received.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Whatever follows the end mark is ignored.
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
      out << DumpJson(entry) << "\n";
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
  // Whole seconds are enough, as the sentence is written with a fixed ".00" after them.
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  // Turns decimal degrees into the ddmm.mmmmm of NMEA with its hemisphere letter; width is the
  // number of degree digits, 2 for latitude and 3 for longitude. For -33.8568 d is 33 and m is
  // 51.408, which gives "3351.40800,S"; a longitude of 7.5 gives "00730.00000,E".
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
  // Only time and position vary. Fix quality 1, 12 satellites, an HDOP of 1.0 and a geoid
  // separation of 0 are constants, so the height goes out as the altitude unchanged.
  std::snprintf(body, sizeof body,
                "GPGGA,%02d%02d%02d.00,%s,%s,1,12,1.0,%.3f,M,0.000,M,,",
                utc.tm_hour, utc.tm_min, utc.tm_sec,
                degrees(lat, 2, 'N', 'S').c_str(),
                degrees(lon, 3, 'E', 'W').c_str(), height);
  // The NMEA checksum is the XOR of the characters between "$" and "*". That is why body is built
  // without either and they are added only in the final line.
  unsigned sum = 0;
  for (const char* p = body; *p != '\0'; ++p)
    sum ^= static_cast<unsigned char>(*p);
  char line[200];
  std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum & 0xFF);
  return line;
}

bool ParsePosition(const std::string& text, double& lat, double& lon,
                   double& h) {
  // Catches anything after the third number: "48.1,11.5,520m" makes four conversions instead of
  // three and is refused, and so is a trailing blank.
  char extra = 0;
  if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &lat, &lon, &h, &extra) != 3)
    return false;
  // %lf also reads "nan" and "inf". The limits on the angles keep the degrees within the two and
  // three digits that MakeGga prints. On failure the output arguments may already have been
  // written.
  return std::isfinite(lat) && std::isfinite(lon) && std::isfinite(h) &&
         std::fabs(lat) <= 90 && std::fabs(lon) <= 180 && std::fabs(h) < 1e5;
}

// The GGA sentences a run sends, one per interval: made from --position, or
// those of --nmea in turn.
class GgaSource {
 public:
  // Must succeed before any() or Next() is used. Giving neither --position nor --nmea is fine: the
  // run then sends no GGA. The interval is checked even in that case.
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
      // The whole file is read up front, so that a bad file ends the run before a connection is
      // made.
      LineSource lines(files);
      std::string line;
      while (lines.Next(line, kMaxLineBytes)) {
        // Line ends and trailing blanks are cut and "\r\n" is added again below, so each sentence
        // goes out with the same ending whatever the file used.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
          line.pop_back();
        // Positions 1 and 2 hold the talker, so "$GPGGA" and "$GNGGA" both match. The size test
        // comes first because compare() throws when its start lies beyond the end of the string.
        // The checksum is not checked here; the sentence is sent as it stands.
        if (line.size() > 6 && line[0] == '$' && line.compare(3, 3, "GGA") == 0)
          sentences_.push_back(line + "\r\n");
      }
      // Read problems come first: a file that could not be read would otherwise be reported as one
      // without GGA sentences.
      if (lines.problems() > 0) return kExitBadInput;
      if (sentences_.empty())
        return Usage(o.nmea + " holds no GGA sentence to send");
    }
    // The negated comparison refuses NaN as well.
    if (!(o.gga_interval >= 1) || o.gga_interval > 3600)
      return Usage("--gga-interval must be 1 ... 3600 seconds");
    return kExitOk;
  }
  bool any() const { return fixed_ || !sentences_.empty(); }
  std::string Next() {
    // A fixed position is stamped anew at each call, so the time in the sentence is that of
    // sending.
    if (fixed_)
      return MakeGga(lat_, lon_, h_, std::chrono::system_clock::now());
    // Also keeps the modulo below from dividing by zero.
    if (sentences_.empty()) return {};
    const std::string& s = sentences_[next_];
    // Wraps around: three sentences go out as 0, 1, 2, 0 and so on. The index lives as long as the
    // run, so a reconnect goes on with the next sentence rather than starting over.
    next_ = (next_ + 1) % sentences_.size();
    return s;
  }

 private:
  bool fixed_ = false;
  double lat_ = 0, lon_ = 0, h_ = 0;
  std::vector<std::string> sentences_;
  size_t next_ = 0;
};

// Per message type: the frames that came and when the last one did, on the
// clock of the run (across reconnects), for the age of the stream.
class TypeWatch {
 public:
  void Frame(int type) {
    // The first frame of a type creates its entry with a count of 0.
    Seen& s = types_[type];
    ++s.count;
    s.last = Clock::now();
  }
  // "1005 12 (0.20/s, last 0.4 s ago) 1077 60 (1.00/s, last 0.1 s ago)"
  std::string Line(double seconds, Clock::time_point now) const {
    std::string line;
    // The map is ordered, so types come out ascending, with the negative type shown as "(none)"
    // ahead of the rest.
    for (const auto& [type, s] : types_) {
      char text[96];
      // The rate is taken over the whole time passed in, not over the time since the type first
      // came: 12 frames in 60 s print as 0.20/s. A time of 0 prints a rate of 0.00 instead of
      // dividing by it.
      std::snprintf(text, sizeof text, "%s%s %llu (%.2f/s, last %.1f s ago)",
                    line.empty() ? "" : " ",
                    type < 0 ? "(none)" : std::to_string(type).c_str(),
                    static_cast<unsigned long long>(s.count),
                    seconds > 0 ? static_cast<double>(s.count) / seconds : 0.0,
                    Seconds(now - s.last));
      line += text;
    }
    return line.empty() ? "none" : line;
  }

 private:
  struct Seen {
    uint64_t count = 0;
    Clock::time_point last;
  };
  std::map<int, Seen> types_;
};

#if defined(GNSSREC_TOOL_MQTT)
// What --publish sends, so that a monitor shows the probe as a rover: the
// session as an online status (online at each connection, offline with its
// hang-up time when it ends) and every GGA sent.
class ProbePublisher {
 public:
  int Init(const NtripOptions& o, const Target& t) {
    // Without --publish the publisher stays null, and Session, Gga and Close each return at once
    // on that, so the receive loop calls them unconditionally.
    if (!o.publish) return kExitOk;
    mqtt::ConnectOptions connect;
    std::string error;
    if (const int code = MakeConnectOptions(o.mqtt, connect)) return code;
    publisher_.reset(
        new mqtt::Publisher(o.mqtt.qos, mqtt::TopicLayout{o.mqtt.prefix}));
    if (!publisher_->Connect(connect, error)) {
      std::cerr << "gnssrec: ntrip: " << error << "\n";
      return kExitBadInput;
    }
    // Records need some user name, also on a run without credentials.
    user_ = t.credentials.user.empty() ? "ntrip-probe" : t.credentials.user;
    connection_ = "ntrip://" + t.where;
    timeout_ms_ = static_cast<int>(std::ceil(o.mqtt.timeout * 1000));
    sentence_.reset(new CNmeaRecord);
    sentence_->SetUserName(user_.c_str());
    return kExitOk;
  }
  // Call with true before the first Gga of a connection, as this sets the dial-in time that its
  // GGA records carry, and with false once it has ended.
  void Session(bool online) {
    if (!publisher_) return;
    const double now = mTime(mTime::UtcNow).get_roguetime();
    // Kept until the next connection, so that the offline record repeats the dial-in time of the
    // session it closes.
    if (online) dial_in_ = now;
    gnssrec::RecordPtr<CRtcmOnlineStatus> s(new CRtcmOnlineStatus);
    s->SetUserName(user_.c_str());
    s->SetIsOnline(online);
    s->SetDialInSeconds(dial_in_);
    if (!online) s->SetHangUpSeconds(now);
    s->SetConnection(connection_.c_str());
    Send(*s);
  }
  void Gga(const std::string& line) {
    // The line is empty when the run has no GGA to send with its request.
    if (!publisher_ || line.empty()) return;
    std::string text = line;
    // The record holds the sentence without the line end that the caster needs.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    *sentence_ = CString(text);
    const double now = mTime(mTime::UtcNow).get_roguetime();
    sentence_->SetReceiveTime(now);
    sentence_->SetConnectTime(dial_in_);
    Send(*sentence_);
  }
  // Waits for the broker's acknowledgements; false when some failed.
  bool Close() {
    if (!publisher_) return true;
    // Comes before the delivery counts are read, since acknowledgements may still arrive while it
    // waits.
    publisher_->Close(timeout_ms_);
    const auto d = publisher_->Delivery();
    if (failed_ > 0 || d.failed > 0) {
      std::cerr << "gnssrec: ntrip: " << (failed_ + d.failed)
                << " record(s) not delivered to the broker\n";
      return false;
    }
    return true;
  }

 private:
  void Send(NotifyData& record) {
    std::string error;
    // Counts each failure but prints only the first, so that a lost broker does not fill the
    // terminal. A failed publish does not stop the reception; Close reports the total.
    if (!publisher_->Publish(record, error) && failed_++ == 0)
      std::cerr << "gnssrec: ntrip: " << error << "\n";
  }
  // Null without --publish.
  std::unique_ptr<mqtt::Publisher> publisher_;
  gnssrec::RecordPtr<CNmeaRecord> sentence_;
  std::string user_, connection_;
  double dial_in_ = 0;
  int timeout_ms_ = 10000;
  uint64_t failed_ = 0;
};
#else
// Same interface as the class above with nothing behind it, so that RunNtripGet needs no
// conditional code in a build without MQTT.
struct ProbePublisher {
  int Init(const NtripOptions&, const Target&) { return kExitOk; }
  void Session(bool) {}
  void Gga(const std::string&) {}
  bool Close() { return true; }
};
#endif

}  // namespace

int RunNtripSourcetable(const NtripOptions& options);
int RunNtripGet(const NtripOptions& options);

// The options are bound to the fields of all by reference and written when the command line is
// parsed, so all must outlive the parsing. Ranges are not checked here but by the Run functions.
CLI::App* AddNtripCommand(CLI::App& app, NtripCommands& all) {
  NtripOptions& st = all.sourcetable;
  NtripOptions& get = all.get;
  CLI::App* cmd = app.add_subcommand(
      "ntrip", "Ask an NTRIP caster for its sourcetable or a mountpoint");
  // RunNtrip relies on this: it tests for three subcommands and takes the fourth for granted.
  cmd->require_subcommand(1);
  cmd->footer(
      "Credentials come from --credentials FILE (user name on the first line, "
      "password on the second) or from GNSSREC_NTRIP_USERNAME and "
      "GNSSREC_NTRIP_PASSWORD, never from the command line.");
  // The options that sourcetable and get share, each bound to its own NtripOptions.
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
  g->add_option(
      "--position", get.position,
      "Send a GGA of this position: LAT,LON,HEIGHT (degrees, metres)");
  g->add_option("--nmea", get.nmea,
                "Send the GGA sentences of this file in turn");
  g->add_option("--gga-interval", get.gga_interval, "Seconds between GGAs")
      ->capture_default_str();
  g->add_option("--duration", get.duration,
                "Stop after this many seconds (default: until interrupted)");
  g->add_option("--max-backoff", get.max_backoff,
                "Longest wait between reconnects, in seconds")
      ->capture_default_str();
  g->add_flag("-q,--quiet", get.quiet, "No message for each reconnect");
#if defined(GNSSREC_TOOL_MQTT)
  g->add_flag("--publish", get.publish,
              "Also publish what the probe does to an MQTT broker: each GGA "
              "sent as a CNmeaRecord, the session (dial-in, hang-up, the "
              "caster's address) as a CRtcmOnlineStatus, under the user name "
              "of the credentials");
  AddMqttOptions(*g, get.mqtt, "--mqtt-credentials");
#endif
  CLI::App* t = cmd->add_subcommand(
      "table", "Write the sourcetable of the station lists in an archive");
  t->add_option("file", all.table.file, "Archive (none or -: standard input)");
  t->add_option("--network", all.table.network, "Network name of the entries")
      ->capture_default_str();
  t->add_option(
      "--format", all.table.format,
      "jsonl for the entries as JSON (default: the sourcetable's text)");
  CLI::App* b = cmd->add_subcommand(
      "stations",
      "Read a sourcetable (as table writes it) back into a station list, as "
      "JSON Lines that pack turns into an archive");
  b->add_option("file", all.stations.file,
                "Sourcetable text (none or -: standard input)");
  return cmd;
}

namespace {

// Reads an archive record by record and writes one sourcetable for each station list in it. Other
// records, and those that did not load, are passed over without a message.
int RunTable(const NtripTableOptions& o) {
  if (!o.format.empty() && o.format != "jsonl")
    return Usage("table: --format must be jsonl or left out");
  InputFile in;
  if (const int code = OpenInputFor(in, o.file, ""); code != kExitOk)
    return code;
  RecordReader reader(in, kMaxRecordBytes);
  ntrip::StationTableOptions options;
  options.network = o.network;
  size_t lists = 0;
  FdStream& out = Stdout();
  while (reader.Next() && out.ok()) {
    LoadResult& r = reader.loaded();
    if (r.status != LoadStatus::kOk || r.kind == nullptr ||
        std::string_view(r.kind->class_name) != "NetStationList")
      continue;
    // Counted even when a list yields no entries, so that an empty list is not reported as a
    // missing one.
    ++lists;
    for (const Json& e : ntrip::SourcetableOfStations(
             RecordToJson(*r.record, *r.kind), options)) {
      if (o.format == "jsonl") {
        out << DumpJson(e) << "\n";
      } else {
        out << ntrip::SourcetableLine(e) << "\r\n";
      }
    }
    // Inside the loop, so an archive with two lists gives two complete tables one after the other.
    // RunStations reads such text back as one list.
    if (o.format.empty()) out << "ENDSOURCETABLE\r\n";
  }
  // The reader's loop ends alike at the end of the input and on a read error; only this tells them
  // apart. It comes before the test for no lists, which a failed read could also cause.
  if (in.failed()) {
    std::cerr << "gnssrec: " << in.error() << "\n";
    return kExitBadInput;
  }
  if (lists == 0) {
    std::cerr << "gnssrec: ntrip: " << in.name() << " holds no station list\n";
    return kExitBadInput;
  }
  return kExitOk;
}

// Collects the entries of the whole input first, since the station list is built from them
// together. Lines that cannot be parsed are reported and left out; the list is still printed from
// the others, with kExitBadInput as the exit code.
int RunStations(const NtripTableOptions& o) {
  std::vector<std::string> files{o.file.empty() ? "-" : o.file};
  LineSource lines(files);
  std::string line;
  std::vector<Json> entries;
  int code = kExitOk;
  while (lines.Next(line, ntrip::kMaxSourcetableLine)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The end mark is skipped, not obeyed, so that entries of a further table behind it are read
    // too.
    if (line.empty() || line == "ENDSOURCETABLE") continue;
    Json e;
    std::string error;
    if (!ntrip::ParseSourcetableLine(line, lines.number(), e, error)) {
      std::cerr << "gnssrec: ntrip: " << lines.file() << ":" << lines.number()
                << ": " << error << "\n";
      code = kExitBadInput;
      continue;
    }
    entries.push_back(std::move(e));
  }
  if (lines.problems() > 0) code = kExitBadInput;
  Json list;
  std::string error;
  if (!ntrip::StationsOfSourcetable(entries, list, error)) {
    std::cerr << "gnssrec: ntrip: " << lines.file() << ": " << error << "\n";
    return kExitBadInput;
  }
  Stdout() << DumpJson(list) << "\n";
  return code;
}

}  // namespace

int RunNtrip(CLI::App& command, const NtripCommands& o) {
  if (command.got_subcommand("sourcetable"))
    return RunNtripSourcetable(o.sourcetable);
  if (command.got_subcommand("get")) return RunNtripGet(o.get);
  if (command.got_subcommand("table")) return RunTable(o.table);
  // Only "stations" is left here.
  return RunStations(o.stations);
}

// Sends one request, gathers the answer in memory and prints it once it has ended. There is no
// retry: any failure ends the command.
int RunNtripSourcetable(const NtripOptions& o) {
  Target t;
  // No mountpoint is required. If the URL names one all the same, the caster may answer with a
  // stream, which the loop below turns down.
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
    // The body is not cleared between reads, so the table builds up in it. The timeout applies to
    // each read, not to the table as a whole.
    const long n = c.Read(body, TimeoutMs(o.timeout));
    const ntrip::Response& r = c.response();
    if (r.kind() == ntrip::Response::Kind::kBroken) {
      std::cerr << "gnssrec: ntrip: " << t.where << ": " << r.error() << "\n";
      return kExitBadInput;
    }
    if (r.kind() == ntrip::Response::Kind::kRefused) {
      std::cerr << "gnssrec: ntrip: " << t.where
                << " refused the request: " << Refusal(r) << "\n";
      return kExitBadInput;
    }
    if (r.kind() == ntrip::Response::Kind::kStream) {
      std::cerr << "gnssrec: ntrip: " << t.where
                << " sent a stream, not a sourcetable\n";
      return kExitBadInput;
    }
    // A closed connection is no error yet: what came is judged below, by PrintSourcetable if an
    // answer had begun.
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
    // Stops at the end mark without waiting for the caster to close, which would otherwise cost a
    // timeout when it keeps the connection open.
    if (body.find("ENDSOURCETABLE") != std::string::npos) break;
  }
  // The connection ended before the answer could be told to be anything, so there is no table to
  // print.
  if (c.response().kind() == ntrip::Response::Kind::kPending) {
    std::cerr << "gnssrec: ntrip: " << t.where << ": " << c.error() << "\n";
    return kExitBadInput;
  }
  return PrintSourcetable(body, t, *format);
}

// Options are checked first, then the output, the decoder and the broker are set up, and then one
// pass of the outer loop is made per connection attempt. The inner loop moves bytes until that
// connection ends; the outer one settles its frame counts, waits and tries again. The summary
// covers all connections.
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
  // Null without -o. The bytes are then only decoded.
  std::ostream* raw = to_stdout ? static_cast<std::ostream*>(&Stdout())
                                : (o.output.empty() ? nullptr : &file);
  // The frames are decoded in any case: printed when the bytes go nowhere
  // else, counted for the summary either way.
  const auto format = ChooseFormat(o.format, false);
  if (!format) return Usage("--format must be jsonl or table");
  RtcmStream frames(*format, false, Stdout());
  // Decoded frames go to standard output as well, so printing them along with -o - would mix text
  // into the stream's bytes.
  frames.PrintFrames(o.output.empty());
  TypeWatch watch;
  // Holds a reference to watch, which must therefore live as long as frames are pushed or
  // finished.
  frames.OnFrame([&watch](int type) { watch.Frame(type); });
  if (o.output.empty()) frames.Header();
  RtcmSummary faults;  // of every connection's stream
  ProbePublisher probe;
  if (const int code = probe.Init(o, t); code != kExitOk) return code;
  CatchStopSignals();

  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(o.duration));
  uint64_t bytes = 0, ggas = 0, connections = 0, reconnects = 0;
  double backoff = 1;
  int code = kExitOk;
  // Set for every end that a new attempt would not mend: a refusal, a broken answer, a missing
  // mountpoint, and also a failed write of the output.
  bool refused = false;
  std::string body;
  // A duration of 0 means no limit, so end, which then equals start, is not looked at.
  auto over = [&] { return g_stop || (o.duration > 0 && Clock::now() >= end); };
  auto remaining_ms = [&](int most) {
    if (o.duration <= 0) return most;
    const double left = Seconds(end - Clock::now()) * 1000;
    return std::max(0, std::min(most, static_cast<int>(left) + 1));
  };
  while (!over() && !refused) {
    ntrip::Connection c;
    std::string error;
    // Taken before the connection is open because it goes out with the request. With --nmea, a
    // failed attempt thus uses up a sentence, though it is counted as sent only once the
    // connection opened.
    const std::string first = gga.any() ? gga.Next() : std::string();
    const std::string request =
        ntrip::Request(t.address, t.credentials, o.version, first);
    bool streaming = false;
    const bool opened = c.Open(t.address, request, TimeoutMs(o.timeout), error);
    if (opened) {
      // Paired with Finish below, which runs for every connection that opened, however it ended.
      frames.Begin(t.where);
      ++connections;
      if (!first.empty()) ++ggas;
      probe.Session(true);
      probe.Gga(first);
      // The first sentence went with the request, so the next is due one interval later.
      auto next_gga =
          Clock::now() + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(o.gga_interval));
      auto last_byte = Clock::now();
      while (!over()) {
        // At most 200 ms, so that a due GGA, a silent caster and the end of the run are noticed
        // soon even when nothing arrives.
        const int wait = remaining_ms(200);
        body.clear();
        const long n = c.Read(body, wait);
        const ntrip::Response& r = c.response();
        if (r.kind() == ntrip::Response::Kind::kRefused) {
          std::cerr << "gnssrec: ntrip: " << t.where
                    << " refused the request: " << Refusal(r) << "\n";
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
        // The backoff is reset only when a stream starts, not when a connection opens. A caster
        // that accepts and then drops each connection is still asked less and less often.
        if (r.kind() == ntrip::Response::Kind::kStream && !streaming) {
          streaming = true;
          backoff = 1;
          if (connections > 1 && !o.quiet)
            std::cerr << "gnssrec: ntrip: " << t.where << ": reconnected\n";
        }
        if (!body.empty()) {
          bytes += body.size();
          // Written as received, ahead of the decoding, so the output also holds the bytes that
          // are no valid frame.
          if (raw != nullptr)
            raw->write(body.data(), static_cast<std::streamsize>(body.size()));
          frames.Push(reinterpret_cast<const uint8_t*>(body.data()),
                      body.size());
        }
        if (raw == &file && !file.ok()) {
          std::cerr << "gnssrec: cannot write " << o.output << "\n";
          refused = true;
          code = kExitBadInput;
          break;
        }
        // Tested after the body is handled, so that bytes that came with the end of the stream
        // still count.
        if (r.complete()) {
          error = "the stream ended";
          break;
        }
        // Covers a caster that never answers as well as a stream that falls silent, as last_byte
        // starts at the opening of the connection.
        if (Seconds(Clock::now() - last_byte) > o.timeout) {
          error = "nothing came for " + ShortestDouble(o.timeout) + " s";
          break;
        }
        if (gga.any() && Clock::now() >= next_gga) {
          const std::string sentence = gga.Next();
          if (!c.Send(sentence)) {
            error = c.error();
            break;
          }
          ++ggas;
          probe.Gga(sentence);
          // Steps from the due time, not from now, so that the delay of up to one read does not
          // add up over a long run.
          next_gga += std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(o.gga_interval));
        }
      }
    }
    if (opened) {
      probe.Session(false);
      // The bytes of a frame that the end of the connection cut are
      // skipped too: they are counted as the cut frame, not as noise.
      const uint64_t skipped_live = frames.summary().skipped_bytes;
      const RtcmSummary one = frames.Finish();
      faults.frames += one.frames;
      faults.skipped_bytes += one.cut > 0 ? skipped_live : one.skipped_bytes;
      faults.bad_crc += one.bad_crc;
      faults.cut += one.cut;
      faults.undecodable += one.undecodable;
      faults.stations.insert(one.stations.begin(), one.stations.end());
    }
    if (over() || refused) break;
    // The caster dropped the connection or could not be reached: wait and
    // try again, longer each time up to --max-backoff.
    ++reconnects;
    if (!o.quiet) {
      std::cerr << "gnssrec: ntrip: " << t.where << ": " << error
                << "; reconnecting in " << ShortestDouble(backoff) << " s\n";
    }
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(backoff));
    // Sleeps in steps of at most 50 ms, so that a signal or the end of the duration cuts short
    // even a long backoff.
    while (!over() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(remaining_ms(50)));
    // With a --max-backoff of 10 the waits are 1, 2, 4, 8, 10, 10 seconds.
    backoff = std::min(backoff * 2, o.max_backoff);
  }
  const auto stop = Clock::now();
  const double took = Seconds(stop - start);
  // Goes to standard error, which keeps standard output for the stream or the decoded frames.
  std::cerr << "gnssrec: ntrip: " << t.where << ": " << bytes << " bytes in "
            << ShortestDouble(std::round(took * 10) / 10) << " s, "
            << connections
            << (connections == 1 ? " connection" : " connections") << ", "
            << reconnects << (reconnects == 1 ? " reconnect" : " reconnects")
            << ", " << ggas << " GGA sent; " << faults.frames << " frame(s), "
            << faults.skipped_bytes << " byte(s) skipped, " << faults.bad_crc
            << " CRC failure(s), " << faults.cut
            << " cut frame(s); station id(s):";
  if (faults.stations.empty()) std::cerr << " none";
  for (int id : faults.stations) std::cerr << " " << id;
  std::cerr << "; per type: " << watch.Line(took, stop) << "\n";
  // Bytes that are no frame are a fault of the stream; a frame cut where a
  // connection ended is not.
  if (faults.skipped_bytes > 0 || faults.bad_crc > 0 || faults.undecodable > 0)
    code = kExitBadInput;
  if (raw == &file && !CloseOutput(file, true, "")) code = kExitBadInput;
  // Close stands first in the condition so that it runs whatever the code is; otherwise an earlier
  // fault would skip the wait for the broker.
  if (!probe.Close() && code == kExitOk) code = kExitBadInput;
  // A run stopped before any connection opened received nothing and is not a success, even if no
  // other fault was found.
  if (connections == 0 && code == kExitOk) code = kExitBadInput;
  return code;
}

}  // namespace gnssrec::tool
