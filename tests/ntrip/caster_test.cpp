// SPDX-License-Identifier: BSD-2-Clause
// gnssrec ntrip against a real caster: rtklib's str2str (version 1), started
// on 127.0.0.1 at free ports and killed by its process id.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cli/CliSupport.h"
#include "rtcm3/FrameBuilder.h"
#include "support/Services.h"
#include "support/Str2StrCaster.h"
#if defined(GNSSREC_TEST_MQTT)
#include "support/MosquittoBroker.h"
#endif

namespace gnssrec {
namespace {

using Result = cli_test::ShellResult;
using cli_test::Tool;
const auto& Scratch = cli_test::ScratchPath;
const auto& Slurp = cli_test::ReadFile;
const auto& Spit = cli_test::WriteFile;
using testing::Str2StrCaster;

// One JSON value a line.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    // nlohmann's parse throws on text that is not JSON, so a stray message on the tool's standard
    // output fails the test instead of being skipped.
    lines.push_back(nlohmann::json::parse(text.substr(at, end - at)));
    at = end + 1;
  }
  return lines;
}

// The fields of a STR entry that follow its mountpoint, from the identifier to the bitrate. The
// closing ';' leaves the last one, misc, empty, as SourcetableFieldByField expects.
constexpr char kStr[] =
    "Munich;RTCM 3.3;1005(10),1077(1);2;GPS+GLO;TEST;DEU;48.15;11.57;1;0;"
    "gnssrec;none;B;N;9600;";

// Gives each test its own running caster and its own credentials file. A test starts the client
// with Get, waits with AwaitGga until it is connected, feeds bytes through caster_ and then takes
// the result from the future.
class CasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Str2StrCaster::Options options;
    options.str_fields = kStr;
    std::string error;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a caster
    // that did not start.
    ASSERT_TRUE(caster_.Start(options, error)) << error;
    credentials_ = Scratch("ntrip-credentials");
    // User name on the first line, password on the second. The name comes back in
    // PublishesTheProbeAsARover as the topic's last level and as userName.
    Spit(credentials_, "rover\nsecret\n");
  }
  void TearDown() override { std::remove(credentials_.c_str()); }

  // Runs `ntrip get` on the caster's mountpoint in the background.
  std::future<Result> Get(const std::string& args,
                          const std::string& credentials) {
    const std::string line = "ntrip get " + caster_.url() + " --credentials '" +
                             credentials + "' " + args;
    // The launch policy matters: a deferred call would not start the client before get(), and
    // AwaitGga would wait in vain. The line is captured by value because Get returns while the
    // tool is still running. Should an ASSERT leave the test early, the future's destructor waits
    // for the tool to end, which --duration bounds.
    return std::async(std::launch::async, [line] { return Tool(line); });
  }

  // Waits for the client's GGA to come up through the caster: it is then
  // connected and gets what is fed from now on.
  std::string AwaitGga(int ms = 5000) {
    std::string relayed;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Polls in short slices until a whole line is there or the time is up. What has come by then
    // is returned, so callers find an empty string when no client got through.
    while (relayed.find("\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      relayed += caster_.Relayed(100);
    }
    return relayed;
  }

  Str2StrCaster caster_;
  std::string credentials_;
};

TEST_F(CasterTest, SourcetableFieldByField) {
  // The URL names no mountpoint and no credentials are given: the list of streams is asked for,
  // not a stream.
  const Result r = Tool("ntrip sourcetable ntrip://127.0.0.1:" +
                        std::to_string(caster_.port()) + " --format jsonl");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto e = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
  const nlohmann::json want = {{"line", 1},
                               {"type", "STR"},
                               {"mountpoint", "MOUNT"},
                               {"identifier", "Munich"},
                               {"format", "RTCM 3.3"},
                               {"format_details", "1005(10),1077(1)"},
                               {"carrier", 2},
                               {"nav_system", "GPS+GLO"},
                               {"network", "TEST"},
                               {"country", "DEU"},
                               {"latitude", 48.15},
                               {"longitude", 11.57},
                               {"nmea", 1},
                               {"solution", 0},
                               {"generator", "gnssrec"},
                               {"compression", "none"},
                               {"authentication", "B"},
                               {"fee", "N"},
                               {"bitrate", 9600},
                               {"misc", ""}};
  // Compares whole objects, so a missing or an additional key fails as much as a wrong value.
  // Numbers are expected as JSON numbers, not as text.
  EXPECT_EQ(e, want) << r.out;
  // The first newline is also the last character, so the output is exactly one line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one entry: " << r.out;
}

TEST_F(CasterTest, StreamReceivedAndGgaSentUp) {
  const std::string out = Scratch("ntrip-stream");
  auto run =
      Get("--position 48.1,-11.5,512.25 --gga-interval 1 --duration 4 "
          "-o '" +
              out + "'",
          credentials_);
  const std::string gga = AwaitGga();
  ASSERT_EQ(gga.rfind("$GPGGA,", 0), 0u) << gga << caster_.Log();
  // 48.1 degrees is 48 degrees and 0.1 * 60 = 6 minutes, written 4806.00000. The negative
  // longitude -11.5 becomes 01130.00000 with W, and the height gets three decimals.
  EXPECT_NE(gga.find(",4806.00000,N,01130.00000,W,1,12,1.0,512.250,M,"),
            std::string::npos)
      << gga;
  // The checksum covers what lies between '$' and '*'.
  const size_t star = gga.find('*');
  unsigned sum = 0;
  // An XOR of bytes stays below 256, so two hex digits and the closing zero fit the three
  // characters of hex.
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(gga[i]);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", sum);
  EXPECT_EQ(gga.substr(star + 1, 2), hex) << gga;

  // A station's stream: its position and an observation-sized message, ten
  // of each.
  const std::string position = testing::Frame(testing::PositionPayload(
      {1005, 42, 41555123456, 9318539860, 48015682550}));
  const std::string other = testing::Frame(testing::OtherPayload(1019, 60));
  // Keeps every byte in the order it was fed, so the output file can be compared whole and not
  // just by its size.
  std::string fed;
  for (int i = 0; i < 10; ++i) {
    for (const std::string* frame : {&position, &other}) {
      ASSERT_TRUE(caster_.Feed(*frame));
      fed += *frame;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A GGA a second: more of them arrive while the run goes on.
  const std::string later = caster_.Relayed(1500);
  EXPECT_NE(later.find("$GPGGA,"), std::string::npos);
  // Waits for the client to exit. The output file and the summary are complete only after this.
  const Result r = run.get();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Slurp(out), fed);
  // The summary has to agree with what was fed: ten rounds of two frames make 20, ten of each
  // type, and 42 is the one station id reported.
  EXPECT_NE(r.err.find(std::to_string(fed.size()) + " bytes in "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("1 connection, 0 reconnects"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("20 frame(s), 0 byte(s) skipped, 0 CRC failure(s)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("station id(s): 42;"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("per type: 1005 10 ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" 1019 10 ("), std::string::npos) << r.err;
  std::remove(out.c_str());
}

// Without -o the frames are decoded as `gnssrec rtcm` shows them.
TEST_F(CasterTest, StreamDecodedFrameByFrame) {
  auto run =
      Get("--position 48.1,11.5,500 --gga-interval 1 --duration 2.5 "
          "--format jsonl",
          credentials_);
  ASSERT_FALSE(AwaitGga().empty()) << caster_.Log();
  const std::string position = testing::Frame(testing::PositionPayload(
      {1005, 42, 41555123456, 9318539860, 48015682550}));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(caster_.Feed(position));
  // The run ends inside a frame: cut by the end, not a fault of the stream.
  ASSERT_TRUE(caster_.Feed(position.substr(0, 10)));
  const Result r = run.get();
  EXPECT_EQ(r.code, 0) << r.err;
  // Ten bytes of a fourth frame count as one cut frame and not as skipped bytes, which is why the
  // exit code above is still 0.
  EXPECT_NE(
      r.err.find(
          "3 frame(s), 0 byte(s) skipped, 0 CRC failure(s), 1 cut frame(s)"),
      std::string::npos)
      << r.err;
  const std::vector<nlohmann::json> lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Offsets count from the start of the stream. The three frames are equal in length, so they
    // start at 0, one length and two lengths.
    EXPECT_EQ(lines[i]["offset"], i * position.size());
    EXPECT_EQ(lines[i]["type"], 1005);
    EXPECT_EQ(lines[i]["station_id"], 42);
    // The payload gives X in tenths of a millimetre: 41555123456 / 10000 = 4155512.3456 m.
    EXPECT_EQ(lines[i]["x"], 4155512.3456);
  }
  // Bytes that are no frame are a fault of the stream: said, and exit 1.
  auto noisy = Get("--duration 2", credentials_);
  // This run is given no position, so there is no GGA to await; a fixed pause gives the client
  // time to connect before the bytes are fed.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // "noise" is five bytes long, hence the 5 skipped bytes expected below, and the whole frame
  // behind it gives the reader a place to pick up again.
  ASSERT_TRUE(caster_.Feed("noise" + position));
  const Result n = noisy.get();
  EXPECT_EQ(n.code, 1) << n.err;
  EXPECT_NE(n.err.find("5 byte(s) skipped"), std::string::npos) << n.err;
}

TEST_F(CasterTest, WrongPasswordRefusedWithTheCastersAnswer) {
  const std::string wrong = Scratch("ntrip-wrong");
  Spit(wrong, "rover\nnot-the-password\n");
  const auto started = std::chrono::steady_clock::now();
  const Result r = Get("--duration 5", wrong).get();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("refused the request: 401 Unauthorized"),
            std::string::npos)
      << r.err;
  // A refusal is final: the client must not retry a password the caster has turned down. The time
  // limit shows the same from outside, as the run ends within 3 s although it was given 5.
  EXPECT_EQ(r.err.find("reconnecting"), std::string::npos) << r.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(3));
  std::remove(wrong.c_str());

  // Credentials that are not two lines are refused before anything is sent.
  Spit(wrong, "rover\n");
  const Result one_line = Get("--duration 1", wrong).get();
  // Exit code 2 tells unusable input to the tool from the 1 of a refused request.
  EXPECT_EQ(one_line.code, 2) << one_line.err;
  EXPECT_NE(one_line.err.find("needs the user name on the first line"),
            std::string::npos)
      << one_line.err;
  std::remove(wrong.c_str());
}

TEST_F(CasterTest, ReconnectsWhenTheCasterComesBack) {
  const std::string out = Scratch("ntrip-reconnect");
  // A backoff of at most 1 s keeps the retries close together, so the new connection falls within
  // the 5 s allowed for it below and within the run's 8 s.
  auto run =
      Get("--position 48.1,11.5,500 --gga-interval 1 --duration 8 "
          "--max-backoff 1 -o '" +
              out + "'",
          credentials_);
  ASSERT_FALSE(AwaitGga().empty()) << caster_.Log();
  // The two frames differ in type and length, so a lost, repeated or swapped one changes the
  // output file.
  const std::string before = testing::Frame(testing::OtherPayload(1019, 20));
  const std::string after = testing::Frame(testing::OtherPayload(1020, 30));
  ASSERT_TRUE(caster_.Feed(before));
  // Lets the frame reach the client before the caster is killed; otherwise it could be lost on the
  // way and the comparison at the end would fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  caster_.Kill();
  // Keeps the caster away long enough for the client to notice the loss and announce its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::string error;
  ASSERT_TRUE(caster_.Restart(error)) << error;
  ASSERT_FALSE(AwaitGga(5000).empty()) << "no reconnect: " << caster_.Log();
  ASSERT_TRUE(caster_.Feed(after));
  const Result r = run.get();
  EXPECT_EQ(r.code, 0) << r.err;
  // Both frames are in the one file, so a reconnect continues the output and does not start it
  // anew.
  EXPECT_EQ(Slurp(out), before + after);
  EXPECT_NE(r.err.find("per type: 1019 1 ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("reconnecting in 1 s"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": reconnected\n"), std::string::npos) << r.err;
  std::remove(out.c_str());
}

#if defined(GNSSREC_TEST_MQTT)
// --publish shows the probe as a rover: its session as online statuses and
// every GGA it sent, under the user of its credentials.
TEST_F(CasterTest, PublishesTheProbeAsARover) {
  testing::MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  // The broker is captured by reference. It is declared before the future, so it is destroyed
  // after it, and the future's destructor waits for the subscriber first.
  auto subscribed = std::async(std::launch::async, [&broker] {
    return Tool("subscribe --broker " + broker.url() +
                " --count 5 --timeout 15 'gnssrec/+/rover'");
  });
  // The subscriber must be in place before the probe starts, or it could miss the first online
  // status.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto run =
      Get("--position 48.1,11.5,500 --gga-interval 1 --duration 2.5 "
          "--publish --broker " +
              broker.url(),
          credentials_);
  ASSERT_FALSE(AwaitGga().empty()) << caster_.Log();
  const Result r = run.get();
  EXPECT_EQ(r.code, 0) << r.err;
  const Result s = subscribed.get();
  ASSERT_EQ(s.code, 0) << s.err << s.out;
  const std::vector<nlohmann::json> lines = JsonLines(s.out);
  // Five messages: an online status, the GGAs sent at about 0, 1 and 2 s of a 2.5 s run, and an
  // offline status.
  ASSERT_EQ(lines.size(), 5u) << s.out;
  const auto& first = lines.front();
  const auto& last = lines.back();
  EXPECT_EQ(first["class"], "CRtcmOnlineStatus");
  EXPECT_EQ(first["online"], true);
  EXPECT_EQ(first["userName"], "rover");
  EXPECT_EQ(first["connection"],
            "ntrip://127.0.0.1:" + std::to_string(caster_.port()) + "/MOUNT");
  // Looks at the messages between the first and the last, which are the GGAs; the two statuses are
  // checked on their own.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["class"], "CNmeaRecord") << lines[i].dump();
    EXPECT_EQ(lines[i]["sentence"].get<std::string>().rfind("$GPGGA,", 0), 0u);
    EXPECT_EQ(lines[i]["userName"], "rover");
  }
  EXPECT_EQ(last["class"], "CRtcmOnlineStatus");
  EXPECT_EQ(last["online"], false);
  // The times are in seconds. The run lasts 2.5 s, and asking for 2 leaves room for the time taken
  // to connect.
  EXPECT_GE(last["hangUpTime"].get<double>(),
            first["dialInTime"].get<double>() + 2);
}
#endif

// No caster that speaks version 2 is packaged: a replay of a version 2
// answer (HTTP/1.1, chunked) checks the request the client sends and the
// stream it takes out of the chunks.
TEST(NtripVersionTwo, ChunkedStreamFromAReplayedAnswer) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  // The port stays 0 from the initialisation, so bind takes a free one, and getsockname then tells
  // which it was.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr),
            0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len),
            0);
  // Listening starts before the client does, so its connection is queued even if the serving
  // thread has not reached accept yet.
  ASSERT_EQ(::listen(listener, 1), 0);
  const int port = ntohs(addr.sin_port);
  // One frame, cut across two chunks.
  const std::string frame = testing::Frame(testing::OtherPayload(1019, 20));
  // Serves one connection on its own thread while Tool blocks this one. The frame is captured by
  // reference and outlives the future, which is declared after it.
  auto served = std::async(std::launch::async, [listener, &frame] {
    const int c = ::accept(listener, nullptr, nullptr);
    std::string request;
    char buffer[4096];
    // A request may arrive in pieces, so reading goes on until the blank line that ends its
    // headers, or until the client closes.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    char sizes[2][16];
    std::snprintf(sizes[0], sizeof sizes[0], "%x", 10);
    // Chunk sizes are hexadecimal: the first ten bytes are announced as "a". The second size
    // carries an extension, ;x=y, which a client has to pass over and not take as data.
    std::snprintf(sizes[1], sizeof sizes[1], "%zx;x=y", frame.size() - 10);
    // Each chunk is followed by a line end of its own, and the chunk of size 0 ends the stream.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n"
        "Content-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n" +
        std::string(sizes[0]) + "\r\n" + frame.substr(0, 10) + "\r\n" +
        sizes[1] + "\r\n" + frame.substr(10) + "\r\n0\r\n\r\n";
    ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(c);
    return request;
  });
  const std::string out = Scratch("ntrip-v2");
  // The credentials come from environment variables here, not from a file. The server answers a
  // single connection, so --duration 1 ends the run whatever the client tries after that answer.
  const Result r =
      Tool("ntrip get ntrip://127.0.0.1:" + std::to_string(port) +
               "/V2 --ntrip-version 2 --position 48,11,500 "
               "--duration 1 --max-backoff 1 -q -o '" +
               out + "'",
           "", "GNSSREC_NTRIP_USERNAME=u GNSSREC_NTRIP_PASSWORD=p");
  const std::string request = served.get();
  ::close(listener);
  EXPECT_EQ(request.rfind("GET /V2 HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nNtrip-Version: Ntrip/2.0\r\n"),
            std::string::npos);
  // In version 2 the position already travels in a header of the request, where the tests against
  // str2str read it from the open stream.
  EXPECT_NE(request.find("\r\nNtrip-GGA: $GPGGA,"), std::string::npos)
      << request;
  EXPECT_NE(request.find("\r\nAuthorization: Basic dTpw\r\n"),
            std::string::npos);
  // The file holds the frame alone: no chunk size, extension or line end got into it, and the cut
  // after ten bytes left no trace.
  EXPECT_EQ(Slurp(out), frame);
  EXPECT_NE(r.err.find("1 frame(s), 0 byte(s) skipped"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.code, 0) << r.err;
  std::remove(out.c_str());
}

}  // namespace
}  // namespace gnssrec

namespace gnssrec {
namespace {

// The sample station list as a sourcetable and back: every field a station
// list holds comes back, the positions within a centimetre.
TEST(NtripStationTable, TheSampleListRoundTrips) {
  const std::string sample = cli_test::Example("records.bin");
  const Result table = Tool("ntrip table '" + sample + "'");
  ASSERT_EQ(table.code, 0) << table.err;
  // The NET entry carries the two issue numbers in its last field, which is how `ntrip stations`
  // can give them back below.
  EXPECT_EQ(table.out.rfind(
                "NET;gnssrec;gnssrec;B;N;;;;issueOfNet=3;issueOfUse=17\r\n", 0),
            0u)
      << table.out;
  EXPECT_NE(table.out.find("\r\nSTR;WTZRWettzell;WTZR Wettzell;RTCM 3;;2;"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find(";49.1442;12.8789128;"), std::string::npos)
      << table.out;
  // ENDSOURCETABLE has 14 characters and its line end 2, so the last 16 must be this line.
  EXPECT_EQ(table.out.substr(table.out.size() - 16), "ENDSOURCETABLE\r\n");

  // The table goes in on standard input, with no reference to the sample, so whatever comes back
  // was held by the table's text.
  const Result back = Tool("ntrip stations", table.out);
  ASSERT_EQ(back.code, 0) << back.err;
  const Result dump = Tool("dump --format jsonl '" + sample + "'");
  // The station list is the first record of the sample, so the first line of the dump is the one
  // to compare with.
  const auto want =
      nlohmann::json::parse(dump.out.substr(0, dump.out.find('\n')));
  const auto got = nlohmann::json::parse(back.out);
  EXPECT_EQ(got["issueOfNet"], want["issueOfNet"]);
  EXPECT_EQ(got["issueOfUse"], want["issueOfUse"]);
  // Fatal, because the loop below indexes both arrays with the same i.
  ASSERT_EQ(got["stations"].size(), want["stations"].size());
  for (size_t i = 0; i < want["stations"].size(); ++i) {
    const auto& g = got["stations"][i];
    const auto& w = want["stations"][i];
    for (const char* key : {"id", "name", "antId", "used"})
      EXPECT_EQ(g[key], w[key]) << key;
    // The coordinates passed through latitude and longitude in decimal text, such as 12.8789128. A
    // step in the seventh decimal is about 11 mm on the ground, so rounding moves a point by about
    // half of that and exact equality cannot be asked for.
    for (const char* key : {"x", "y", "z"})
      EXPECT_NEAR(g[key].get<double>(), w[key].get<double>(), 0.01) << key;
  }
  // What pack makes of it is a station list archive again.
  const Result packed =
      Tool("ntrip stations | \"$TOOL\" pack | \"$TOOL\" dump --format jsonl",
           table.out);
  // A shell normally reports the exit code of a pipeline's last command, here dump, so the class
  // name in the output is checked as well.
  EXPECT_EQ(packed.code, 0) << packed.err;
  EXPECT_NE(packed.out.find("\"class\":\"NetStationList\""), std::string::npos);

  // A sourcetable of another caster has no station ids to give back.
  const Result foreign =
      Tool("ntrip stations",
           "STR;MUC0;Munich;RTCM "
           "3.3;;2;GPS;EUREF;DEU;48.15;11.57;1;0;T;none;B;N;9600;\r\n");
  // The misc field of this entry is empty, so a station id cannot be recovered: the tool reports
  // an error instead of making one up.
  EXPECT_EQ(foreign.code, 1);
  EXPECT_NE(
      foreign.err.find("has no id=, ant=, used= and h= in its misc field"),
      std::string::npos)
      << foreign.err;
}

}  // namespace
}  // namespace gnssrec
