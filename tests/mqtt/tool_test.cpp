// SPDX-License-Identifier: BSD-2-Clause
// gnssrec publish and subscribe against a real broker, run as processes the
// way a person runs them in two terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "gnssrec/mqtt.h"
#include "support/MosquittoBroker.h"
#include "support/ToolProcess.h"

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
class Tool : public gnssrec::testing::ToolProcess {
 public:
  Tool(const std::string& dir, const std::string& name,
       std::vector<std::string> args, std::vector<std::string> env = {})
      : ToolProcess(kTool, dir, name, std::move(args), std::move(env)) {}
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
  EXPECT_NE(
      err.find("295 record(s), 295 sent, 295 acknowledged, 0 not delivered"),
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

// What subscribe prints, pack reads back (the topic is ignored): the
// records come out byte for byte as they were published. A record under the
// topic of another class is reported and kept.
TEST(MqttTool, SubscribePipesIntoPackAndChecksTopics) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string records = kSource + "/examples/records.bin";
  OpenSession(broker, "packer", {});
  ASSERT_EQ(RunTool(dir, "pub", {"publish", "--broker", broker.url(), records}),
            0);
  std::string out, err;
  ASSERT_EQ(
      RunTool(dir, "sub",
              {"subscribe", "--broker", broker.url(), "--session",
               "--client-id", "packer", "--count", "4", "--timeout", "20"},
              &out, &err),
      0)
      << err;
  const std::string lines = dir + "/lines.jsonl", packed = dir + "/packed.bin";
  std::ofstream(lines) << out;
  EXPECT_EQ(RunTool(dir, "pack", {"pack", lines, "-o", packed}, nullptr, &err),
            0)
      << err;
  EXPECT_EQ(Slurp(packed), Slurp(records));

  // A sentence record sent under the topic of another class.
  OpenSession(broker, "checker", {});
  RecordPtr<> holder(new CNmeaRecord);
  auto& nmea = static_cast<CNmeaRecord&>(*holder);
  nmea =
      CString("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,,,*47");
  const std::vector<unsigned char> payload = EncodePayload(nmea);
  Client wrong;
  ConnectOptions o;
  o.url = broker.url();
  ASSERT_TRUE(wrong.Connect(o, error)) << error;
  ASSERT_TRUE(wrong.Publish("gnssrec/CVRPStatus/x", payload.data(),
                            payload.size(), 1, false, error))
      << error;
  wrong.Close(5000);
  EXPECT_EQ(
      RunTool(dir, "sub",
              {"subscribe", "--broker", broker.url(), "--session",
               "--client-id", "checker", "--count", "1", "--timeout", "20"},
              &out, &err),
      1)
      << err;
  EXPECT_NE(err.find("gnssrec: gnssrec/CVRPStatus/x: holds a CNmeaRecord, not "
                     "the class its topic names; kept"),
            std::string::npos)
      << err;
  ASSERT_EQ(Lines(out).size(), 1u);
  EXPECT_EQ(Lines(out)[0]["class"], "CNmeaRecord");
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
  EXPECT_NE(publish.err().find(
                "4 record(s), 4 sent, 4 acknowledged, 0 not delivered"),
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

// Polls until `ready` holds or `seconds` pass.
template <typename Ready>
bool WaitUntil(Ready ready, int seconds = 20) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The numbers of publish's summary: read, sent, acknowledged, not delivered.
struct Summary {
  uint64_t read = 0, sent = 0, acknowledged = 0, undelivered = 0;
};
bool ParseSummary(const std::string& err, Summary& s) {
  const std::regex re(
      R"((\d+) record\(s\), (\d+) sent, (\d+) acknowledged, (\d+) not delivered)");
  std::smatch m;
  if (!std::regex_search(err, m, re)) return false;
  s = {std::stoull(m[1]), std::stoull(m[2]), std::stoull(m[3]),
       std::stoull(m[4])};
  return true;
}

// The end of a subscription by SIGINT, SIGTERM or SIGHUP is an end like
// --count: the output has every record received, whole and in order, and the
// summary is printed. An archive file is committed then (not before). Printed
// records, and an archive on standard output, are buffered off a terminal:
// they appear within about a second while the run goes on, and what is still
// buffered when the signal comes is written too. The records wait in a
// session, so that they arrive as soon as the subscriber connects.
TEST(MqttTool, SignalsEndASubscriptionWithEveryRecordWritten) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string records_path = kSource + "/examples/records.bin";
  const std::string records = Slurp(records_path);
  const auto publish = [&] {
    ASSERT_EQ(RunTool(dir, "pub",
                      {"publish", "--broker", broker.url(), records_path}),
              0);
  };
  enum Output { kArchiveFile, kLines, kArchiveOnStdout };
  for (const Output output : {kArchiveFile, kLines, kArchiveOnStdout}) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string id =
          std::to_string(output) + "-" + std::to_string(signal_number);
      OpenSession(broker, id, {});
      publish();
      const std::string got = dir + "/got" + id + ".bin";
      std::vector<std::string> args = {"subscribe", "--broker",    broker.url(),
                                       "--session", "--client-id", id};
      if (output == kArchiveFile) {
        std::ofstream(got) << "old contents";
        args.insert(args.end(), {"--archive", got});
      } else if (output == kArchiveOnStdout) {
        args.insert(args.end(), {"--archive", "-"});
      }
      Tool subscribe(dir, "sub" + id, args);
      const auto written = [&] {
        return output == kArchiveFile ? Slurp(got) : subscribe.out();
      };
      if (output == kArchiveFile) {
        // Nothing to see until the end: wait for its connection in the
        // broker's log (the second under this id, after OpenSession's), then
        // give the four waiting records time to come.
        const std::string as = " as " + id + " ";
        WaitUntil(
            [&] {
              const std::string log = broker.Log();
              size_t n = 0;
              for (size_t at = log.find(as); at != std::string::npos;
                   at = log.find(as, at + 1)) {
                ++n;
              }
              return n >= 2;
            },
            10);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(written(), "old contents") << id;
      } else {
        const auto first_four = [&] {
          const std::string out = written();
          return output == kArchiveOnStdout
                     ? out == records
                     : std::count(out.begin(), out.end(), '\n') == 4;
        };
        ASSERT_TRUE(WaitUntil(first_four, 3))
            << id << ": " << written().size() << " bytes so far";
        EXPECT_TRUE(subscribe.Running()) << id;
      }
      // Four more, taken from the broker and still buffered when the signal
      // comes.
      publish();
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      subscribe.Signal(signal_number);
      EXPECT_EQ(subscribe.Wait(10), 0) << id << ": " << subscribe.err();
      EXPECT_NE(subscribe.err().find("received 8 record(s), 0 bad payload(s), "
                                     "0 disconnect(s); stopped by SIG"),
                std::string::npos)
          << id << ": " << subscribe.err();
      if (output == kLines) {
        const std::vector<Json> lines = Lines(written());
        ASSERT_EQ(lines.size(), 8u) << id;
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i], lines[i + 4]) << i;
      } else {
        EXPECT_EQ(written(), records + records) << id;
      }
    }
  }
}

// --append writes each record as it arrives: after SIGKILL the archive holds
// every record received, and dump reads it. A record cut by a crash in the
// middle of its write is reported by dump as cut, and the next --append run
// cuts it off before it appends, so that the records after it stay readable.
TEST(MqttTool, AppendSurvivesSigkillAndACutRecord) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string records_path = kSource + "/examples/records.bin";
  const std::string records = Slurp(records_path);
  const std::string got = dir + "/appended.bin";
  OpenSession(broker, "appender", {});
  ASSERT_EQ(
      RunTool(dir, "pub", {"publish", "--broker", broker.url(), records_path}),
      0);
  {
    Tool subscribe(
        dir, "sub",
        {"subscribe", "--broker", broker.url(), "--session", "--client-id",
         "appender", "--archive", got, "--append", "--sync-records", "1"});
    ASSERT_TRUE(WaitUntil([&] { return FileSize(got) == records.size(); }))
        << FileSize(got) << " of " << records.size() << " bytes";
    // libmosquitto hands a message's acknowledgement to its network thread
    // to send: killed before that thread ran, the subscriber would have the
    // broker deliver the last record again to the next session (at least
    // once, as QoS 1 promises), and the count below would take it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(subscribe.pid(), SIGKILL);
    EXPECT_EQ(subscribe.Wait(10), 256 + SIGKILL);
  }
  EXPECT_EQ(Slurp(got), records);
  std::string out, err;
  EXPECT_EQ(
      RunTool(dir, "dump", {"dump", "--format", "jsonl", got}, &out, &err), 0)
      << err;
  const std::vector<Json> whole = Lines(out);
  ASSERT_EQ(whole.size(), 4u);
  const size_t last = whole[3]["offset"].get<size_t>();

  // The last record cut by three bytes, as a power cut in its write leaves
  // it.
  ASSERT_EQ(::truncate(got.c_str(), static_cast<off_t>(records.size() - 3)), 0);
  EXPECT_EQ(
      RunTool(dir, "dump", {"dump", "--format", "jsonl", got}, &out, &err), 1);
  EXPECT_NE(err.find("offset " + std::to_string(last) + ": " +
                     whole[3]["class"].get<std::string>()),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("cut short by the end of the input"), std::string::npos)
      << err;

  ASSERT_EQ(
      RunTool(dir, "pub", {"publish", "--broker", broker.url(), records_path}),
      0);
  Tool again(dir, "again",
             {"subscribe", "--broker", broker.url(), "--session", "--client-id",
              "appender", "--archive", got, "--append", "--count", "4",
              "--timeout", "20"});
  EXPECT_EQ(again.Wait(), 0) << again.err();
  EXPECT_NE(again.err().find("appended.bin: offset " + std::to_string(last) +
                             ": " + std::to_string(records.size() - 3 - last) +
                             " byte(s) of a record cut short by an earlier "
                             "run removed"),
            std::string::npos)
      << again.err();
  // The three whole records from before, then the four new ones.
  EXPECT_EQ(Slurp(got), records.substr(0, last) + records);
  EXPECT_EQ(
      RunTool(dir, "dump", {"dump", "--format", "jsonl", got}, &out, &err), 0)
      << err;
  EXPECT_EQ(Lines(out).size(), 7u);
}

// Every message of the broker SIGKILLed while publish has a full queue at
// QoS 1: the run ends within --timeout of the last acknowledgement (plus a
// second), says what it gave up on, and the counts add up.
TEST(MqttTool, PublishGivesUpWhenTheBrokerDies) {
  ::signal(SIGPIPE, SIG_IGN);  // the writer below outlives its reader
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string fifo = dir + "/lines";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Tool publish(dir, "pub",
               {"publish", "--broker", broker.url(), "--nmea", "--timeout", "2",
                "--qos", "1", fifo});
  const int fd = ::open(fifo.c_str(), O_WRONLY);  // publish has connected
  ASSERT_GE(fd, 0);
  // The broker stops answering, and more lines come than the queue holds.
  ASSERT_EQ(::kill(broker.pid(), SIGSTOP), 0);
  std::thread writer([fd] {
    const std::string line =
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n";
    for (int i = 0; i < 30000; ++i) {
      if (::write(fd, line.data(), line.size()) < 0) break;  // publish ended
    }
    ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(::kill(broker.pid(), SIGKILL), 0);
  const auto killed = std::chrono::steady_clock::now();
  const int code = publish.Wait(30);
  const auto took = std::chrono::steady_clock::now() - killed;
  writer.join();
  EXPECT_EQ(code, 1) << publish.err();
  EXPECT_LT(took, std::chrono::seconds(3)) << publish.err();
  EXPECT_NE(publish.err().find("giving up, the rest of the input is not read"),
            std::string::npos)
      << publish.err();
  Summary sum;
  ASSERT_TRUE(ParseSummary(publish.err(), sum)) << publish.err();
  EXPECT_GE(sum.sent, 10000u) << publish.err();  // the queue was full
  EXPECT_EQ(sum.acknowledged, 0u) << publish.err();
  EXPECT_EQ(sum.acknowledged + sum.undelivered, sum.read) << publish.err();
  EXPECT_LE(sum.sent, sum.read) << publish.err();
}

// SIGINT and SIGTERM during publish, also while it waits for input that
// does not come: the summary, and the status of a run cut short.
TEST(MqttTool, PublishSignalsPrintTheSummary) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string rover = Slurp(kSource + "/examples/rover.nmea");
  for (const int signal_number : {SIGINT, SIGTERM}) {
    const std::string fifo = dir + "/in" + std::to_string(signal_number);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Tool publish(dir, "pub",
                 {"publish", "--broker", broker.url(), "--nmea", fifo});
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, rover.data(), rover.size()),
              static_cast<ssize_t>(rover.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(publish.pid(), signal_number);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(publish.Wait(10), 128 + signal_number) << publish.err();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(2));
    ::close(fd);
    EXPECT_NE(publish.err().find("295 record(s), 295 sent, 295 acknowledged, 0 "
                                 "not delivered; stopped by SIG"),
              std::string::npos)
        << publish.err();
  }
}

// A broker that goes away and comes back: subscribe says so with the time,
// counts it, and ends with status 1 when what was published meanwhile may
// be missing (no session kept), 0 when the broker kept the session.
TEST(MqttTool, SubscribeReportsDisconnects) {
  struct Case {
    bool persistent;
    int code;
    const char* reconnected;
  };
  const Case cases[] = {
      {false, 1, "reconnected; the broker holds no session for this client"},
      {true, 0, "reconnected; the broker kept the session"},
  };
  for (const Case& c : cases) {
    MosquittoBroker broker;
    MosquittoBroker::Options bo;
    bo.persistence = c.persistent;
    std::string error;
    ASSERT_TRUE(broker.Start(bo, error)) << error;
    const std::string dir = broker.dir();
    // A retained record, printed as soon as the subscription stands.
    ASSERT_EQ(RunTool(dir, "pub",
                      {"publish", "--broker", broker.url(),
                       kSource + "/examples/records.bin"}),
              0);
    std::vector<std::string> args = {"subscribe", "--broker", broker.url(),
                                     "--timeout", "8"};
    if (c.persistent) {
      args.insert(args.end(), {"--session", "--client-id", "steady"});
    }
    Tool subscribe(dir, "sub", args);
    ASSERT_TRUE(WaitUntil([&] { return !subscribe.out().empty(); }));
    broker.Stop();
    ASSERT_TRUE(broker.Restart(error)) << error;
    const int code = subscribe.Wait(30);
    const std::string err = subscribe.err();
    EXPECT_EQ(code, c.code) << err;
    EXPECT_TRUE(std::regex_search(
        err, std::regex("gnssrec: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ: "
                        "mqtt://127.0.0.1:\\d+: connection lost")))
        << err;
    EXPECT_NE(err.find(c.reconnected), std::string::npos) << err;
    EXPECT_NE(err.find("1 disconnect(s)"), std::string::npos) << err;
    if (!c.persistent) {
      EXPECT_NE(err.find("records published meanwhile may be missing"),
                std::string::npos)
          << err;
    }
  }
}

// Every malformed option is a usage error (status 2) with one message,
// found before a connection is made.
TEST(MqttTool, MalformedOptionsAreUsageErrors) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string one_line = dir + "/one.cred";
  std::ofstream(one_line) << "rover\n";
  const std::string rover = kSource + "/examples/rover.nmea";
  const std::string url = broker.url();
  struct Case {
    std::vector<std::string> args;
    const char* expect;
  };
  const Case cases[] = {
      {{"publish", "--broker", "tcp://h", rover}, "must start with mqtt://"},
      {{"publish", "--broker", "mqtt://127.0.0.1:99999", rover},
       "port must be 1 ... 65535"},
      {{"subscribe", "--broker", url, "--session"},
       "--session needs --client-id"},
      {{"publish", "--broker", url, "--prefix", "a/+", "--nmea", rover},
       "is not a topic"},
      {{"subscribe", "--broker", url, ""}, "is not a topic filter"},
      {{"subscribe", "--broker", url, "a/#/b"}, "is not a topic filter"},
      {{"publish", "--broker", url, "--keep-alive", "1", rover},
       "--keep-alive must be"},
      {{"publish", "--broker", url, "--cert", rover, rover},
       "--cert and --key go together"},
      {{"publish", "--broker", url, "--credentials", one_line, rover},
       "has no second line"},
      {{"subscribe", "--broker", url, "--append"}, "--append needs --archive"},
      {{"subscribe", "--broker", url, "--archive", dir + "/x", "--sync-seconds",
        "5"},
       "need --append"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(RunTool(dir, "bad", c.args, &out, &err), 2) << c.expect << err;
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.expect << ": " << err;
    EXPECT_EQ(err.rfind("gnssrec: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // Each --help footer names only the options of its own subcommand.
  std::string help;
  ASSERT_EQ(RunTool(dir, "help", {"subscribe", "--help"}, &help), 0);
  EXPECT_EQ(help.find("--network"), std::string::npos) << help;
  EXPECT_NE(help.find("the network the publisher serves"), std::string::npos);
  ASSERT_EQ(RunTool(dir, "help", {"publish", "--help"}, &help), 0);
  EXPECT_NE(help.find("the network (--network)"), std::string::npos) << help;

  // No client came but the one that checked that the broker was up.
  const std::string log = broker.Log();
  size_t connections = 0;
  for (size_t at = 0;
       (at = log.find("New connection", at)) != std::string::npos; ++at) {
    ++connections;
  }
  EXPECT_LE(connections, 1u) << log;
}

// publish reads a compressed archive as the records it holds, and
// subscribe --archive - writes the records' bytes to standard output.
TEST(MqttTool, CompressedInputAndAnArchiveOnStandardOutput) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const std::string dir = broker.dir();
  const std::string records = kSource + "/examples/records.bin";
  const std::string packed = dir + "/records.bin.gz";
  ASSERT_EQ(
      std::system(("gzip -c '" + records + "' > '" + packed + "'").c_str()), 0);
  OpenSession(broker, "dash", {});
  std::string err;
  EXPECT_EQ(RunTool(dir, "pub", {"publish", "--broker", broker.url(), packed},
                    nullptr, &err),
            0)
      << err;
  EXPECT_NE(err.find("4 record(s), 4 sent, 4 acknowledged, 0 not delivered"),
            std::string::npos)
      << err;
  Tool subscribe(
      dir, "sub",
      {"subscribe", "--broker", broker.url(), "--session", "--client-id",
       "dash", "--archive", "-", "--count", "4", "--timeout", "20"});
  EXPECT_EQ(subscribe.Wait(), 0) << subscribe.err();
  EXPECT_EQ(subscribe.out(), Slurp(records));
  std::ifstream dash("-");  // where the tool ran
  EXPECT_FALSE(dash.good()) << "no file named -";
}

}  // namespace
}  // namespace gnssrec::mqtt
