// SPDX-License-Identifier: BSD-2-Clause
// gnssrec monitor with the real parts around it: a mosquitto broker, the
// records of `gnssrec simulate` and `gnssrec publish`, curl on the API,
// promtool and a Prometheus server on /metrics, and headless Chromium on the
// page. Every process is started here and stopped by its process id.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/MosquittoBroker.h"
#include "support/Services.h"
#include "support/ToolProcess.h"

namespace gnssrec {
namespace {

using testing::MosquittoBroker;
using testing::ToolProcess;
using Json = nlohmann::json;

const std::string kTool = GNSSREC_TOOL_PATH;

// `code` is the command's exit status, or -1 when the shell did not end by a normal exit.
struct Ran {
  int code;
  std::string out, err;
};

// Runs a shell command to the end, capturing both outputs.
Ran Sh(const std::string& dir, const std::string& command) {
  // Both names are fixed per directory, so each call overwrites the output of the one before and
  // two calls on one directory must not overlap. The texts are read in before returning, so an
  // earlier Ran stays valid.
  const std::string out = dir + "/sh.out", err = dir + "/sh.err";
  // The redirections are appended to the command's end, so in a pipeline or list they would cover
  // the last command only.
  const int status =
      std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ToolProcess::Slurp(out),
          ToolProcess::Slurp(err)};
}

// The value of the sample `name` in a metrics text, or "(absent)".
std::string Sample(const std::string& metrics, const std::string& name) {
  // The added line end lets a sample on the very first line match too. The space after the name
  // keeps "gnssrec_rovers" from matching "gnssrec_rovers_online".
  const std::string text = "\n" + metrics;
  const size_t at = text.find("\n" + name + " ");
  if (at == std::string::npos) return "(absent)";
  // `at` is the line end before the name, so 2 covers that and the space after the name. In
  // "\ngnssrec_rovers 5\n" `at` is 0, the name has 14 characters, and the value starts at 16. A
  // last line without a line end is read to the end of the text.
  const size_t start = at + name.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

// Gives each test its own directory, broker and monitor process. A fatal failure in SetUp skips
// the test body, but TearDown still runs, so it has to cope with a monitor that was never started.
class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs of this binary apart, the test name the tests within one
    // run. Leftovers under the same name are removed before use.
    dir_ = std::filesystem::temp_directory_path() /
           ("gnssrec-monitor-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    MosquittoBroker::Options options;
    options.persistence = true;
    std::string error;
    ASSERT_TRUE(broker_.Start(options, error)) << error;
    StartMonitor();
  }
  void TearDown() override {
    monitor_.reset();
    std::filesystem::remove_all(dir_);
  }

  void StartMonitor() {
    http_port_ = testing::FreePort();
    monitor_ = std::make_unique<ToolProcess>(
        kTool, dir_, "monitor",
        std::vector<std::string>{"monitor", "--broker", broker_.url(),
                                 "--listen",
                                 "127.0.0.1:" + std::to_string(http_port_)});
    // Polls for about 5 s at most (200 times 25 ms), since the process needs a moment before it
    // listens. Without this wait the first curl could be refused.
    for (int i = 0; i < 200 && !testing::Accepts(http_port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(testing::Accepts(http_port_)) << monitor_->err();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + path;
  }
  std::string Get(const std::string& path, int* status = nullptr) {
    // curl writes the status code on a line of its own after the body, and the last line end
    // splits the two: "[]\n200" gives the body "[]" and status 200. Without -f curl exits with 0
    // on a 404 as well, so the check below catches transport failures, not HTTP errors. The URL
    // stands in single quotes, so `path` must not contain one.
    const Ran r = Sh(dir_, "curl -s -w '\\n%{http_code}' '" + Url(path) + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    const size_t nl = r.out.rfind('\n');
    if (status != nullptr) *status = std::atoi(r.out.c_str() + nl + 1);
    return r.out.substr(0, nl);
  }
  // Waits until the sample `name` reads `want` (or ten seconds passed).
  std::string AwaitSample(const std::string& name, const std::string& want) {
    // Records reach the monitor some time after their sender has exited, hence the polling. The
    // last value read is returned even on a timeout, so the caller's comparison shows it. The test
    // is for equality: a counter already past `want` uses up all the tries.
    std::string got;
    for (int i = 0; i < 100; ++i) {
      got = Sample(Get("/metrics"), name);
      if (got == want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return got;
  }
  // Returns once the simulation has ended. It yields rovers x 4 x seconds sentences, and the users
  // are numbered from sim00001, so a second run meets the same rovers again.
  void Simulate(const std::string& rovers, const std::string& seconds) {
    ToolProcess sim(kTool, dir_, "simulate",
                    {"simulate", "--broker", broker_.url(), "--rovers", rovers,
                     "--rate", "4", "--duration", seconds, "--seed", "7"});
    ASSERT_EQ(sim.Wait(), 0) << sim.err();
  }

  std::string dir_;
  MosquittoBroker broker_;
  std::unique_ptr<ToolProcess> monitor_;
  int http_port_ = 0;
};

TEST_F(MonitorTest, StateOverTheApiAndMetricsThatPromtoolAccepts) {
  Simulate("5", "1");  // 4 GGA each and two statuses
  // 5 rovers x 4 sentences x 1 s make 20 records.
  EXPECT_EQ(AwaitSample("gnssrec_records_received_total{class=\"CNmeaRecord\"}",
                        "20"),
            "20");
  // One snapshot serves the checks below and promtool, so the values belong together.
  const std::string metrics = Get("/metrics");
  EXPECT_EQ(Sample(metrics, "gnssrec_rovers"), "5");
  EXPECT_EQ(
      Sample(metrics,
             "gnssrec_records_received_total{class=\"CRtcmOnlineStatus\"}"),
      "10");
  EXPECT_EQ(Sample(metrics, "gnssrec_broker_connected"), "1");
  EXPECT_EQ(Sample(metrics, "gnssrec_rovers_online"), "0");  // all hung up
  std::ofstream(dir_ + "/metrics.txt") << metrics;
  const Ran lint =
      Sh(dir_, "promtool check metrics < '" + dir_ + "/metrics.txt'");
  EXPECT_EQ(lint.code, 0) << lint.out << lint.err;
  // Anything promtool prints fails the test, even with exit code 0.
  EXPECT_EQ(lint.out + lint.err, "");

  const Json rovers = Json::parse(Get("/api/rovers"));
  // Fatal, because the indexes 0 and 4 below need all five entries. Those two also pin the order
  // by user name.
  ASSERT_EQ(rovers.size(), 5u) << rovers.dump();
  EXPECT_EQ(rovers[0]["user"], "sim00001");
  EXPECT_EQ(rovers[4]["user"], "sim00005");
  for (const Json& r : rovers) {
    EXPECT_EQ(r["sentences"], 4) << r.dump();
    EXPECT_EQ(r["online"], false) << r.dump();
    EXPECT_TRUE(r["last_fix"].contains("lat_deg")) << r.dump();
  }
  int status = 0;
  const Json one = Json::parse(Get("/api/rovers/sim00003", &status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(one["user"], "sim00003");
  Get("/api/rovers/nobody", &status);
  EXPECT_EQ(status, 404);

  // A payload that is no record: counted, logged with its topic.
  const Ran pub =
      Sh(dir_, "mosquitto_pub -p " + std::to_string(broker_.port()) +
                   " -t gnssrec/CNmeaRecord/bad -m garbage");
  ASSERT_EQ(pub.code, 0) << pub.err;
  EXPECT_EQ(AwaitSample("gnssrec_undecodable_payloads_total", "1"), "1");
  // "garbage" is 7 bytes long, which is the size the log line has to name.
  EXPECT_NE(monitor_->err().find("gnssrec/CNmeaRecord/bad: 7 byte(s):"),
            std::string::npos)
      << monitor_->err();

  monitor_->Signal(SIGTERM);
  EXPECT_EQ(monitor_->Wait(5), 0) << monitor_->err();
}

TEST_F(MonitorTest, PrometheusScrapesTheValueTheTestExpects) {
  const std::string prometheus = testing::FindProgram("prometheus");
  ASSERT_FALSE(prometheus.empty())
      << "prometheus not found (Debian prometheus)";
  Simulate("3", "1");
  ASSERT_EQ(AwaitSample("gnssrec_rovers", "3"), "3");
  const int port = testing::FreePort();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the server reads it. The interval is set to 1 s because Prometheus's default of a minute would
  // outlast the polling below.
  std::ofstream(dir_ + "/prometheus.yml")
      << "global:\n  scrape_interval: 1s\nscrape_configs:\n"
      << "  - job_name: gnssrec\n    static_configs:\n"
      << "      - targets: ['127.0.0.1:" << http_port_ << "']\n";
  ToolProcess server(
      prometheus, dir_, "prometheus",
      {"--config.file=" + dir_ + "/prometheus.yml",
       "--storage.tsdb.path=" + dir_ + "/tsdb",
       "--web.listen-address=127.0.0.1:" + std::to_string(port)});
  std::string value;
  // Tries for about 30 s (150 times 200 ms). While the server starts, curl fails or the answer is
  // no JSON; until the first scrape is stored, the result list is empty. Each of these just means
  // another try.
  for (int i = 0; i < 150 && value != "3"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Ran q = Sh(dir_, "curl -s 'http://127.0.0.1:" + std::to_string(port) +
                               "/api/v1/query?query=gnssrec_rovers'");
    if (q.code != 0 || q.out.empty()) continue;
    const Json answer = Json::parse(q.out, nullptr, false);
    if (answer.is_discarded() || answer["data"]["result"].empty()) continue;
    // Prometheus gives a sample as a pair of timestamp and value, the value as a string.
    value = answer["data"]["result"][0]["value"][1].get<std::string>();
  }
  EXPECT_EQ(value, "3") << server.err().substr(0, 2000);
  // Ended and waited for here, so that it no longer writes to its database when TearDown deletes
  // the directory.
  server.Signal(SIGTERM);
  server.Wait(10);
}

TEST_F(MonitorTest, PageShowsTheRoversInChromiumWithHostileNamesAsText) {
  const std::string chromium = testing::FindProgram("chromium");
  ASSERT_FALSE(chromium.empty()) << "chromium not found (Debian chromium)";
  Simulate("2", "1");
  // Inserted as HTML, this name would create an image, fail to load it and run the script. It is
  // passed as a process argument, not through the shell.
  const std::string hostile = "<img src=x onerror=alert(1)>";
  std::ofstream(dir_ + "/gga.nmea")
      << "$GPGGA,123000.00,4808.9100,N,01134.2883,E,4,12,0.7,520.1,M,47.0,M,0."
         "8,0012*46\n";
  ToolProcess pub(kTool, dir_, "publish",
                  {"publish", "--nmea", "--broker", broker_.url(), "--user",
                   hostile, dir_ + "/gga.nmea"});
  ASSERT_EQ(pub.Wait(), 0) << pub.err();
  ASSERT_EQ(AwaitSample("gnssrec_rovers", "3"), "3");
  const std::string profile = dir_ + "/profile";
  // The virtual time budget gives the page's script time to fetch and draw the rovers before the
  // DOM is dumped. Logging to stderr brings the page's console messages into r.err, which the last
  // check relies on. Chromium refuses to run as root with its sandbox on, hence the extra flag for
  // that case.
  const Ran r = Sh(dir_, "'" + chromium +
                             "' --headless --disable-gpu --disable-quic "
                             "--no-first-run --disable-background-networking "
                             "--disable-component-update --disable-sync "
                             "--enable-logging=stderr --v=0 " +
                             (::geteuid() == 0 ? "--no-sandbox " : "") +
                             "--user-data-dir='" + profile +
                             "' --virtual-time-budget=5000 --dump-dom '" +
                             Url("/") + "'");
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 2000);
  EXPECT_NE(r.out.find("<td class=\"user\">sim00001</td>"), std::string::npos)
      << r.out.substr(0, 4000);
  // The dump writes < and > in text as entities, so this form shows that the name became text and
  // not an element.
  EXPECT_NE(
      r.out.find("<td class=\"user\">&lt;img src=x onerror=alert(1)&gt;</td>"),
      std::string::npos)
      << r.out.substr(0, 4000);
  EXPECT_EQ(r.out.find("<img"), std::string::npos);
  EXPECT_NE(r.out.find("3 rovers"), std::string::npos);
  // No console message at all: no script error, no refused resource.
  EXPECT_EQ(r.err.find("CONSOLE"), std::string::npos) << r.err.substr(0, 2000);
}

TEST_F(MonitorTest, NoBrokerEndsTheRunAtOnceWithTheReason) {
  // A free port has no listener, so the connection is refused at once. An unreachable broker ends
  // the run with 1, a bad argument, as below, with 2.
  ToolProcess lone(kTool, dir_, "lone",
                   {"monitor", "--broker",
                    "mqtt://127.0.0.1:" + std::to_string(testing::FreePort()),
                    "--listen", "127.0.0.1:0"});
  EXPECT_EQ(lone.Wait(5), 1);
  EXPECT_NE(lone.err().find("cannot reach broker"), std::string::npos)
      << lone.err();
  ToolProcess bad(kTool, dir_, "bad", {"monitor", "--listen", "nowhere"});
  EXPECT_EQ(bad.Wait(5), 2);
  EXPECT_NE(bad.err().find("--listen needs HOST:PORT"), std::string::npos)
      << bad.err();
}

TEST_F(MonitorTest, BrokerRestartReconnectsAndKeepsTheState) {
  Simulate("2", "1");
  ASSERT_EQ(AwaitSample("gnssrec_rovers", "2"), "2");
  broker_.Stop();
  // The loss must be seen before the broker returns, or the restart could go by before the test
  // has checked it. It also shows that /metrics is served without a broker.
  EXPECT_EQ(AwaitSample("gnssrec_broker_connected", "0"), "0");
  std::string error;
  ASSERT_TRUE(broker_.Restart(error)) << error;
  EXPECT_EQ(AwaitSample("gnssrec_broker_reconnects_total", "1"), "1")
      << monitor_->err();
  EXPECT_EQ(Sample(Get("/metrics"), "gnssrec_rovers"), "2");
  // sim00001 and sim00002 are known already, so three rovers now make 3 in total and not 5. The
  // third shows that records arrive again after the reconnect.
  Simulate("3", "1");
  EXPECT_EQ(AwaitSample("gnssrec_rovers", "3"), "3");
}

TEST_F(MonitorTest, SlowAndHostileHttpClientsDoNotStallTheBrokerSide) {
  // Connections that never send a request, and one with a huge URL.
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(http_port_));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      idle.push_back(fd);
  }
  // Only the status code reaches `out`. Any answer but 200 will do, also curl's 000 for a
  // connection closed without a reply, so the exit code is not checked.
  const Ran huge =
      Sh(dir_, "curl -s -o /dev/null -w '%{http_code}' '" +
                   Url("/api/rovers/" + std::string(20000, 'x')) + "'");
  EXPECT_NE(huge.out, "200");
  Simulate("4", "1");
  // Every record arrived while the clients hang on; the API still answers.
  EXPECT_EQ(AwaitSample("gnssrec_records_received_total{class=\"CNmeaRecord\"}",
                        "16"),
            "16");
  // Closed only now, so that the connections stay open during the whole check above.
  for (int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace gnssrec
