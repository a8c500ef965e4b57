// gnssrec ntrip against a real caster: rtklib's str2str (version 1), started
// on 127.0.0.1 at free ports and killed by its process id.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cli/CliSupport.h"
#include "support/Services.h"
#include "support/Str2StrCaster.h"

namespace gnssrec {
namespace {

using cli_test::Result;
using cli_test::Scratch;
using cli_test::Slurp;
using cli_test::Spit;
using cli_test::Tool;
using testing::Str2StrCaster;

constexpr char kStr[] =
    "Munich;RTCM 3.3;1005(10),1077(1);2;GPS+GLO;TEST;DEU;48.15;11.57;1;0;"
    "gnssrec;none;B;N;9600;";

class CasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Str2StrCaster::Options options;
    options.str_fields = kStr;
    std::string error;
    ASSERT_TRUE(caster_.Start(options, error)) << error;
    credentials_ = Scratch("ntrip-credentials");
    Spit(credentials_, "rover\nsecret\n");
  }
  void TearDown() override { std::remove(credentials_.c_str()); }

  // Runs `ntrip get` on the caster's mountpoint in the background.
  std::future<Result> Get(const std::string& args,
                          const std::string& credentials) {
    const std::string line = "ntrip get " + caster_.url() +
                             " --credentials '" + credentials + "' " + args;
    return std::async(std::launch::async, [line] { return Tool(line); });
  }

  // Waits for the client's GGA to come up through the caster: it is then
  // connected and gets what is fed from now on.
  std::string AwaitGga(int ms = 5000) {
    std::string relayed;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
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
  const Result r = Tool("ntrip sourcetable ntrip://127.0.0.1:" +
                        std::to_string(caster_.port()) + " --format jsonl");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto e = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
  const nlohmann::json want = {
      {"line", 1},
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
  EXPECT_EQ(e, want) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one entry: " << r.out;
}

TEST_F(CasterTest, StreamReceivedAndGgaSentUp) {
  const std::string out = Scratch("ntrip-stream");
  auto run = Get("--position 48.1,-11.5,512.25 --gga-interval 1 --duration 4 "
                 "-o '" + out + "'",
                 credentials_);
  const std::string gga = AwaitGga();
  ASSERT_EQ(gga.rfind("$GPGGA,", 0), 0u) << gga << caster_.Log();
  EXPECT_NE(gga.find(",4806.00000,N,01130.00000,W,1,12,1.0,512.250,M,"),
            std::string::npos)
      << gga;
  // The checksum covers what lies between '$' and '*'.
  const size_t star = gga.find('*');
  unsigned sum = 0;
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(gga[i]);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", sum);
  EXPECT_EQ(gga.substr(star + 1, 2), hex) << gga;

  std::string fed;
  for (int i = 0; i < 20; ++i) {
    const std::string piece = "\xD3\x00\x04piece" + std::to_string(i) + ";";
    ASSERT_TRUE(caster_.Feed(piece));
    fed += piece;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A GGA a second: more of them arrive while the run goes on.
  const std::string later = caster_.Relayed(1500);
  EXPECT_NE(later.find("$GPGGA,"), std::string::npos);
  const Result r = run.get();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Slurp(out), fed);
  EXPECT_NE(r.err.find(std::to_string(fed.size()) + " bytes in "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("1 connection, 0 reconnects"), std::string::npos) << r.err;
  std::remove(out.c_str());
}

TEST_F(CasterTest, WrongPasswordRefusedWithTheCastersAnswer) {
  const std::string wrong = Scratch("ntrip-wrong");
  Spit(wrong, "rover\nnot-the-password\n");
  const auto started = std::chrono::steady_clock::now();
  const Result r = Get("--duration 5", wrong).get();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("refused the request: 401 Unauthorized"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("reconnecting"), std::string::npos) << r.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  std::remove(wrong.c_str());

  // Credentials that are not two lines are refused before anything is sent.
  Spit(wrong, "rover\n");
  const Result one_line = Get("--duration 1", wrong).get();
  EXPECT_EQ(one_line.code, 2) << one_line.err;
  EXPECT_NE(one_line.err.find("needs the user name on the first line"),
            std::string::npos)
      << one_line.err;
  std::remove(wrong.c_str());
}

TEST_F(CasterTest, ReconnectsWhenTheCasterComesBack) {
  const std::string out = Scratch("ntrip-reconnect");
  auto run = Get("--position 48.1,11.5,500 --gga-interval 1 --duration 8 "
                 "--max-backoff 1 -o '" + out + "'",
                 credentials_);
  ASSERT_FALSE(AwaitGga().empty()) << caster_.Log();
  ASSERT_TRUE(caster_.Feed("before;"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  caster_.Kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::string error;
  ASSERT_TRUE(caster_.Restart(error)) << error;
  ASSERT_FALSE(AwaitGga(5000).empty()) << "no reconnect: " << caster_.Log();
  ASSERT_TRUE(caster_.Feed("after;"));
  const Result r = run.get();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Slurp(out), "before;after;");
  EXPECT_NE(r.err.find("reconnecting in 1 s"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": reconnected\n"), std::string::npos) << r.err;
  std::remove(out.c_str());
}

// No caster that speaks version 2 is packaged: a replay of a version 2
// answer (HTTP/1.1, chunked) checks the request the client sends and the
// stream it takes out of the chunks.
TEST(NtripVersionTwo, ChunkedStreamFromAReplayedAnswer) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  const int port = ntohs(addr.sin_port);
  auto served = std::async(std::launch::async, [listener] {
    const int c = ::accept(listener, nullptr, nullptr);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    const std::string answer =
        "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n"
        "Content-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n"
        "4\r\n\xD3\x00\x01\x02\r\n"
        "a;x=y\r\n0123456789\r\n0\r\n\r\n";
    ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(c);
    return request;
  });
  const std::string out = Scratch("ntrip-v2");
  const Result r = Tool("ntrip get ntrip://127.0.0.1:" + std::to_string(port) +
                            "/V2 --ntrip-version 2 --position 48,11,500 "
                            "--duration 1 --max-backoff 1 -q -o '" +
                            out + "'",
                        "", "GNSSREC_NTRIP_USERNAME=u GNSSREC_NTRIP_PASSWORD=p");
  const std::string request = served.get();
  ::close(listener);
  EXPECT_EQ(request.rfind("GET /V2 HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nNtrip-Version: Ntrip/2.0\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nNtrip-GGA: $GPGGA,"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos);
  EXPECT_EQ(Slurp(out), "\xD3\x00\x01\x02" "0123456789");
  EXPECT_EQ(r.code, 0) << r.err;
  std::remove(out.c_str());
}

}  // namespace
}  // namespace gnssrec
