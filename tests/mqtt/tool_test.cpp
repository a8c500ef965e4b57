// gnssrec publish and subscribe against a real broker, run as processes the
// way a person runs them in two terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "gnssrec/mqtt.h"
#include "support/MosquittoBroker.h"

namespace gnssrec::mqtt {
namespace {

using gnssrec::testing::MosquittoBroker;
using Json = nlohmann::ordered_json;

const std::string kTool = GNSSREC_TOOL_PATH;
const std::string kSource = GNSSREC_SOURCE_DIR;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// A run of the tool in the background; its output goes to files in `dir`.
class Tool {
 public:
  Tool(const std::string& dir, const std::string& name,
       std::vector<std::string> args, std::vector<std::string> env = {})
      : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".err") {
    pid_ = ::fork();
    if (pid_ == 0) {
      for (std::string& e : env) ::putenv(e.data());
      FILE* out = std::fopen(out_.c_str(), "w");
      FILE* err = std::fopen(err_.c_str(), "w");
      if (out == nullptr || err == nullptr) ::_exit(126);
      ::dup2(fileno(out), 1);
      ::dup2(fileno(err), 2);
      std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(kTool.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Tool() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 (and the process killed) after `seconds`.
  int Wait(int seconds = 30) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out() const { return Slurp(out_); }
  std::string err() const { return Slurp(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

int RunTool(const std::string& dir, const std::string& name,
            std::vector<std::string> args, std::string* out = nullptr,
            std::string* err = nullptr, std::vector<std::string> env = {}) {
  Tool t(dir, name, std::move(args), std::move(env));
  const int code = t.Wait();
  if (out != nullptr) *out = t.out();
  if (err != nullptr) *err = t.err();
  return code;
}

std::vector<Json> Lines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(Json::parse(line));
  return lines;
}

// Opens a persistent session with the filters at the broker and leaves it,
// so that what is published from now on waits there for `id`: the runs below
// need no guess of when a subscriber in the background is ready.
void OpenSession(const MosquittoBroker& broker, const std::string& id,
                 std::vector<std::string> filters) {
  std::vector<std::string> args = {"subscribe", "--broker",    broker.url(),
                                   "--session", "--client-id", id,
                                   "--timeout", "0.2"};
  args.insert(args.end(), filters.begin(), filters.end());
  std::string err;
  ASSERT_EQ(RunTool(broker.dir(), "session", args, nullptr, &err), 0) << err;
}

// The README's session: rover sentences published with --nmea arrive as
// records that print exactly as dump prints the same records from an
// archive (plus the topic; the offset of a message is 0).
TEST(MqttTool, NmeaSessionPrintsAsDump) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string rover = kSource + "/examples/rover.nmea";
  OpenSession(broker, "desk", {});
  std::string out, err;
  EXPECT_EQ(RunTool(dir, "pub",
                    {"publish", "--broker", broker.url(), "--nmea", "--user",
                     "alice", "--group", "survey", rover},
                    &out, &err),
            0)
      << err;
  EXPECT_NE(err.find("295 record(s), 295 sent, 295 acknowledged, 0 not delivered"),
            std::string::npos)
      << err;
  Tool subscribe(dir, "sub",
                 {"subscribe", "--broker", broker.url(), "--session",
                  "--client-id", "desk", "--count", "295", "--timeout", "20"});
  ASSERT_EQ(subscribe.Wait(), 0) << subscribe.err();
  EXPECT_NE(subscribe.err().find("received 295 record(s), 0 bad payload(s)"),
            std::string::npos)
      << subscribe.err();

  const std::string archive = dir + "/rover.bin";
  ASSERT_EQ(RunTool(dir, "nmea",
                    {"nmea", "--format", "jsonl", "--user", "alice", "--group",
                     "survey", "--archive", archive, rover}),
            0);
  std::string dumped;
  ASSERT_EQ(
      RunTool(dir, "dump", {"dump", "--format", "jsonl", archive}, &dumped), 0);
  const std::vector<Json> got = Lines(subscribe.out());
  const std::vector<Json> want = Lines(dumped);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    Json g = got[i];
    EXPECT_EQ(g["topic"], "gnssrec/CNmeaRecord/alice") << "line " << i + 1;
    g.erase("topic");
    Json w = want[i];
    w["offset"] = 0;
    EXPECT_EQ(g, w) << "line " << i + 1;
  }
}

// Archive records go out one per message and come back byte for byte in
// --archive; a bad payload in between is reported with its topic and the
// run goes on, ending with status 1.
TEST(MqttTool, ArchiveRoundTripAndBadPayloads) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string records = kSource + "/examples/records.bin";
  const std::string got = dir + "/got.bin";
  OpenSession(broker, "archiver", {"gnssrec/#", "junk/#"});
  Client junk;
  ConnectOptions o;
  o.url = broker.url();
  ASSERT_TRUE(junk.Connect(o, error)) << error;
  ASSERT_TRUE(junk.Publish("junk/x", "\x01\x02\x03", 3, 1, false, error));
  junk.Close(5000);
  std::string err;
  EXPECT_EQ(RunTool(dir, "pub", {"publish", "--broker", broker.url(), records},
                    nullptr, &err),
            0)
      << err;
  Tool subscribe(dir, "sub",
                 {"subscribe", "--broker", broker.url(), "--session",
                  "--client-id", "archiver", "--archive", got, "--count", "4",
                  "--timeout", "20", "gnssrec/#", "junk/#"});
  EXPECT_EQ(subscribe.Wait(), 1);
  EXPECT_NE(subscribe.err().find("gnssrec: junk/x: 3 byte(s): 3 "
                                 "byte(s), too few for a record header"),
            std::string::npos)
      << subscribe.err();
  EXPECT_NE(subscribe.err().find("received 4 record(s), 1 bad payload(s)"),
            std::string::npos)
      << subscribe.err();
  EXPECT_EQ(Slurp(got), Slurp(records));

  // Nothing arrives: --timeout ends the run, the archive is complete (and
  // empty), and falling short of --count is an error.
  const std::string none = dir + "/none.bin";
  EXPECT_EQ(RunTool(dir, "idle",
                    {"subscribe", "--broker", broker.url(), "--archive", none,
                     "--count", "1", "--timeout", "0.3", "nothing/#"},
                    nullptr, &err),
            1);
  EXPECT_NE(err.find("with 0 of 1 record(s)"), std::string::npos) << err;
  std::ifstream created(none);
  EXPECT_TRUE(created.good());
}

// publish sends each archive record as soon as it has read it: with its
// input still open (a pipe nobody has closed), a subscriber already gets
// every record written so far. Closing the input ends the run.
TEST(MqttTool, PublishStreamsItsInput) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string records = Slurp(kSource + "/examples/records.bin");
  const std::string fifo = dir + "/in";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  OpenSession(broker, "live", {});
  Tool publish(dir, "pub", {"publish", "--broker", broker.url(), fifo});
  const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for publish
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, records.data(), records.size()),
            static_cast<ssize_t>(records.size()));
  const std::string got = dir + "/got.bin";
  Tool subscribe(
      dir, "sub",
      {"subscribe", "--broker", broker.url(), "--session", "--client-id",
       "live", "--archive", got, "--count", "4", "--timeout", "20"});
  EXPECT_EQ(subscribe.Wait(), 0) << subscribe.err();
  EXPECT_EQ(Slurp(got), records);
  ::close(fd);
  EXPECT_EQ(publish.Wait(), 0) << publish.err();
  EXPECT_NE(publish.err().find("4 record(s), 4 sent, 4 acknowledged, 0 not delivered"),
            std::string::npos)
      << publish.err();
}

// Credentials come from a file or the environment, never from the command
// line, and never show in any output; a refused login and a record outside
// the ACL are errors with exit status 1.
TEST(MqttTool, CredentialsRefusalsAndUndelivered) {
  MosquittoBroker broker;
  MosquittoBroker::Options bo;
  bo.users = {{"rover", "Pa55-word"}};
  bo.acl = "user rover\ntopic write gnssrec/CNmeaRecord/#\n";
  std::string error;
  ASSERT_TRUE(broker.Start(bo, error)) << error;
  const std::string dir = broker.dir();
  const std::string good = dir + "/good.cred", bad = dir + "/bad.cred";
  std::ofstream(good) << "rover\nPa55-word\n";
  std::ofstream(bad) << "rover\nnot-it\n";
  const std::string rover = kSource + "/examples/rover.nmea";
  const std::string records = kSource + "/examples/records.bin";

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    const char* expect;  // in standard error
  };
  const Case cases[] = {
      {"file",
       {"--nmea", "--user", "u", "--credentials", good, rover},
       {},
       0,
       "295 sent, 295 acknowledged, 0 not delivered"},
      {"environment",
       {"--nmea", rover},
       {"GNSSREC_MQTT_USERNAME=rover", "GNSSREC_MQTT_PASSWORD=Pa55-word"},
       0,
       "295 sent, 295 acknowledged, 0 not delivered"},
      {"wrong password",
       {"--nmea", "--credentials", bad, rover},
       {},
       1,
       "refused the connection"},
      {"no credentials", {"--nmea", rover}, {}, 1, "refused the connection"},
      {"missing file",
       {"--nmea", "--credentials", dir + "/nope", rover},
       {},
       2,
       "cannot read credentials file"},
      {"outside the ACL",
       {"--credentials", good, records},
       {},
       1,
       "4 record(s), 4 sent, 1 acknowledged, 3 not delivered"},
      {"password option", {"--password", "Pa55-word", rover}, {}, 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"publish", "--broker", broker.url()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out, err;
    EXPECT_EQ(RunTool(dir, "pub", args, &out, &err, c.env), c.code)
        << c.what << ": " << err;
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ((out + err).find("Pa55"), std::string::npos) << c.what;
    EXPECT_EQ((out + err).find("not-it"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace gnssrec::mqtt
