// SPDX-License-Identifier: BSD-2-Clause
// Records through a real broker: every serializable class byte for byte,
// retained state for a late subscriber, a persistent session that catches up,
// and hostile payloads reported and skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "gnssrec/mqtt.h"
#include "support/MosquittoBroker.h"

namespace gnssrec::mqtt {
namespace {

using gnssrec::testing::MosquittoBroker;
using Bytes = std::vector<unsigned char>;

// One filled-in record of the class, with texts that need escaping in a topic.
RecordPtr<> Sample(const std::string& class_name) {
  if (class_name == "CNmeaRecord") {
    auto* r = new CNmeaRecord;
    *r = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    r->SetUserName("rover 7/b");
    r->SetGroupName("survey");
    r->SetPhoneNumber("+49 89 1234");
    r->SetCreatorName("caster");
    r->SetReceiveTime(1.5e9);
    r->SetConnectTime(1.4e9);
    return RecordPtr<>(r);
  }
  if (class_name == "NetStationList") {
    auto* r = new NetStationList(3, 9);
    r->AddStation(1, "WTZR", 4075580.4, 931853.9, 4801568.2, 5, true);
    // The hex escape stops at R, which is no hex digit, so the name is the byte 0xC4 followed by
    // RL: text that is not valid UTF-8. 1e-300 would become zero in a float.
    r->AddStation(2, "\xC4RL", -1.0, 0.0, 1e-300, 0, false);
    return RecordPtr<>(r);
  }
  if (class_name == "CRtcmOnlineStatus") {
    auto* r = new CRtcmOnlineStatus;
    // The # is a wildcard in MQTT and has to leave as %23, giving the last topic level desk%231.
    // The slash in the rover's name and the plus in SAPOS+ test the same for the other separator
    // and wildcard.
    r->SetUserName("desk#1");
    r->SetPhoneNumber("0815");
    r->SetIsOnline(true);
    r->SetDialInSeconds(1.2e9);
    r->SetHangUpSeconds(0.0);
    r->SetNumRoverSats(11);
    r->SetPercentFixed(97.5);
    r->SetConnection("ntrip");
    return RecordPtr<>(r);
  }
  if (class_name == "CVRPStatus") {
    auto* r = new CVRPStatus;
    r->SetSetName("SAPOS+");
    r->SetGpsTime(1.3e9);
    unsigned char sats[3] = {3, 17, 31};
    r->AddBaseline(1, 2, 3, 2, sats);
    r->AddStation(1, 9, 8);
    return RecordPtr<>(r);
  }
  // A class without a sample gives null. The round trip test asserts on that, so a class newly
  // listed in RecordKinds fails there until it gets a branch above; the other tests dereference
  // the result unchecked.
  return nullptr;
}

// Everything a subscriber received, thread-safe.
struct Seen {
  std::string topic;
  bool retained = false;
  Bytes payload;
  Bytes decoded_again;  // StoreToBytes of the decoded record
  // Stays empty when the payload did not decode; error then holds the reason. The handler fills
  // one or the other.
  std::string class_name;
  std::string error;
};

// Gathers what a Subscriber hands to its handler, for the test thread to poll. The handler keeps a
// pointer to this object, so declare the Collector before the Subscriber: it is then destroyed
// after it.
class Collector {
 public:
  Subscriber::Handler Handler() {
    return [this](Received& r) {
      Seen s;
      s.topic = r.topic;
      s.retained = r.retained;
      // Copies the bytes, so that a Seen stays valid after the handler has returned.
      s.payload.assign(r.payload, r.payload + r.size);
      if (r.decoded.record) {
        s.class_name = r.decoded.kind->class_name;
        s.decoded_again = StoreToBytes(*r.decoded.record);
      } else {
        s.error = r.decoded.error;
      }
      // Taken only now, with the copying and encoding done, so that a polling WaitFor is held up
      // for no more than the push.
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(std::move(s));
    };
  }
  // Returns a copy of all messages so far once there are at least n, or after ms milliseconds with
  // however many came. It reports no timeout, so callers check the size. With n = 0 it returns at
  // once, which makes it a snapshot.
  std::vector<Seen> WaitFor(size_t n, int ms = 10000) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (seen_.size() >= n || std::chrono::steady_clock::now() > end)
          return seen_;
      }
      // The lock's scope has ended here; sleeping while holding it would keep the handler from
      // adding messages.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// The id must differ between clients connected at the same time, because a broker drops the older
// connection when a second one uses its id. Using an id again later is how a test returns to a
// persistent session.
ConnectOptions Options(const MosquittoBroker& broker, const std::string& id) {
  ConnectOptions o;
  o.url = broker.url();
  o.client_id = id;
  o.connect_timeout_ms = 5000;
  return o;
}

TEST(MqttRecords, EveryClassRoundTripsByteForByte) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  Collector collector;
  Subscriber subscriber(collector.Handler());
  ASSERT_TRUE(subscriber.Connect(Options(broker, "rt-sub"), error)) << error;
  ASSERT_TRUE(subscriber.Subscribe({"gnssrec/#"}, 1, error)) << error;

  // One subscriber and collector serve all three rounds, so the messages pile up. With four kinds,
  // the QoS 1 round starts at 4 and checks seen[4] to seen[7].
  size_t before = 0;  // messages seen before this QoS's round
  // The subscription above is for QoS 1, and a broker delivers at the lower of the two levels:
  // records published at QoS 2 use it only on the way to the broker.
  for (int qos : {0, 1, 2}) {
    Publisher publisher(qos);
    ASSERT_TRUE(publisher.Connect(
        Options(broker, "rt-pub-" + std::to_string(qos)), error))
        << error;
    std::vector<std::pair<std::string, Bytes>> sent;  // topic, bytes
    for (const RecordKind& kind : RecordKinds()) {
      RecordPtr<> record = Sample(kind.class_name);
      ASSERT_TRUE(record) << "no sample of " << kind.class_name;
      ASSERT_TRUE(publisher.Publish(*record, error)) << error;
      sent.emplace_back(TopicFor(*record, publisher.layout()),
                        StoreToBytes(*record));
    }
    // The counts are read after Close, when outstanding acknowledgements have had their chance to
    // arrive. The check holds at QoS 0 too, where MQTT itself has no acknowledgement.
    publisher.Close(5000);
    EXPECT_EQ(publisher.Delivery().acknowledged, sent.size()) << "qos=" << qos;
    EXPECT_EQ(publisher.Delivery().failed, 0u) << "qos=" << qos;

    const std::vector<Seen> seen = collector.WaitFor(before + sent.size());
    ASSERT_EQ(seen.size(), before + sent.size()) << "qos=" << qos;
    for (size_t i = 0; i < sent.size(); ++i) {
      // Matching by index means that the order of arrival is tested as well.
      const Seen& s = seen[before + i];
      EXPECT_EQ(s.topic, sent[i].first) << "qos=" << qos;
      EXPECT_EQ(s.error, "") << s.topic;
      EXPECT_EQ(s.payload, sent[i].second) << s.topic;
      EXPECT_EQ(s.decoded_again, sent[i].second) << s.topic;
      // The text after the last slash is the whole key, since a slash inside a key is escaped:
      // gnssrec/CNmeaRecord/rover%207%2Fb yields rover%207%2Fb. What remains to be compared is the
      // prefix and the decoded class.
      EXPECT_EQ(s.topic, "gnssrec/" + s.class_name + "/" +
                             s.topic.substr(s.topic.rfind('/') + 1));
    }
    before = seen.size();
  }
}

TEST(MqttRecords, LateSubscriberGetsRetainedStateNotSentences) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  Publisher publisher(1);
  ASSERT_TRUE(publisher.Connect(Options(broker, "state-pub"), error)) << error;
  std::vector<std::string> state_topics;
  for (const RecordKind& kind : RecordKinds()) {
    RecordPtr<> record = Sample(kind.class_name);
    ASSERT_TRUE(publisher.Publish(*record, error)) << error;
    if (IsStateClass(kind.class_name))
      state_topics.push_back(TopicFor(*record, publisher.layout()));
  }
  // A second station list replaces the first as the current state.
  RecordPtr<> newer(new NetStationList(4, 0));
  // Both lists go to the same topic, because the key of a NetStationList is the layout's network
  // and not a field of the record. A broker retains one message per topic, so state_topics needs
  // no further entry.
  ASSERT_TRUE(publisher.Publish(*newer, error)) << error;
  publisher.Close(5000);
  ASSERT_EQ(publisher.Delivery().failed, 0u);

  Collector collector;
  Subscriber late(collector.Handler());
  ConnectOptions late_options = Options(broker, "late");
  late_options.persistent_session = true;
  ASSERT_TRUE(late.Connect(late_options, error)) << error;
  ASSERT_TRUE(late.Subscribe({"gnssrec/#"}, 1, error)) << error;
  std::vector<Seen> seen = collector.WaitFor(state_topics.size());
  // The first wait ends as soon as the expected number is there. The pause leaves time for a
  // surplus message, such as the older list or a sentence, and the snapshot after it would include
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // no more
  seen = collector.WaitFor(0);
  // One each for NetStationList, CRtcmOnlineStatus and CVRPStatus.
  ASSERT_EQ(seen.size(), 3u);
  std::vector<std::string> topics;
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.retained) << s.topic;
    EXPECT_NE(s.class_name, "CNmeaRecord") << s.topic;
    topics.push_back(s.topic);
    if (s.class_name == "NetStationList") {
      EXPECT_EQ(s.payload, StoreToBytes(*newer));
    }
  }
  // Retained messages for a wildcard filter come in no promised order, so both lists are sorted
  // before they are compared.
  std::sort(topics.begin(), topics.end());
  std::sort(state_topics.begin(), state_topics.end());
  EXPECT_EQ(topics, state_topics);

  // Back in the same session, renewing the subscription sends no copies of
  // the state it already has.
  late.Close(1000);
  // A fresh collector starts from zero, so anything it holds came after the return.
  Collector again;
  Subscriber back(again.Handler());
  // The same options carry the same client id and the persistent flag, which is what leads back to
  // the old session. Without special options a broker sends retained messages again on a renewed
  // subscription, so the zero below is a real check.
  ASSERT_TRUE(back.Connect(late_options, error)) << error;
  ASSERT_TRUE(back.Subscribe({"gnssrec/#"}, 1, error)) << error;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(again.WaitFor(0).size(), 0u);
}

// A subscriber with a persistent session that is away while records are sent
// at QoS 1 receives them when it comes back; one without does not.
TEST(MqttRecords, PersistentSessionReceivesWhatItMissed) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  for (const bool persistent : {true, false}) {
    const std::string id = persistent ? "away-persistent" : "away-clean";
    // Without a wildcard this is both a filter and a topic, so the records are published to it
    // directly. The id in it keeps the two rounds apart.
    const std::string filter = "gnssrec/CNmeaRecord/" + id;
    {
      Subscriber first([](Received&) {});
      ConnectOptions o = Options(broker, id);
      o.persistent_session = persistent;
      ASSERT_TRUE(first.Connect(o, error)) << error;
      ASSERT_TRUE(first.Subscribe({filter}, 1, error)) << error;
      first.Close(1000);
    }
    Publisher publisher(1);
    ASSERT_TRUE(publisher.Connect(Options(broker, "pub-" + id), error));
    constexpr int kMissed = 50;
    RecordPtr<> record = Sample("CNmeaRecord");
    for (int i = 0; i < kMissed; ++i) {
      static_cast<CNmeaRecord&>(*record) =
          ("$GPTXT," + std::to_string(i)).c_str();
      ASSERT_TRUE(publisher.Publish(*record, filter, error)) << error;
    }
    publisher.Close(5000);
    ASSERT_EQ(publisher.Delivery().acknowledged, kMissed + 0u);

    Collector collector;
    Subscriber back(collector.Handler());
    ConnectOptions o = Options(broker, id);
    o.persistent_session = persistent;
    // No Subscribe follows: whatever arrives comes from the subscription the broker kept in the
    // session.
    ASSERT_TRUE(back.Connect(o, error)) << error;
    // The persistent round ends as soon as all 50 are there. The other expects none and so waits
    // its full time, hence the shorter limit.
    const std::vector<Seen> seen =
        collector.WaitFor(kMissed, persistent ? 10000 : 500);
    if (!persistent) {
      EXPECT_TRUE(seen.empty()) << "a clean session got " << seen.size();
      continue;
    }
    ASSERT_EQ(seen.size(), static_cast<size_t>(kMissed));
    for (int i = 0; i < kMissed; ++i) {
      // Repeats the assignment made before publishing, so that message 7 must hold $GPTXT,7: this
      // checks order as well as content.
      static_cast<CNmeaRecord&>(*record) =
          ("$GPTXT," + std::to_string(i)).c_str();
      EXPECT_EQ(seen[i].payload, StoreToBytes(*record)) << "i=" << i;
      EXPECT_EQ(seen[i].error, "") << "i=" << i;
    }
  }
}

// Payloads that are not one whole record of ours: random bytes, every cut of
// every class, foreign and newer headers, trailing bytes. Each is reported
// with its topic and size, none is decoded, and the good record after them
// still arrives.
TEST(MqttRecords, HostilePayloadsAreReportedAndSkipped) {
  struct Bad {
    std::string topic;
    Bytes payload;
    std::string expect;  // part of the error
  };
  std::vector<Bad> bad;
  // A fixed seed gives the same payloads on each run, so a failure can be repeated. Lengths run
  // from 0 to 63, which allows an empty payload.
  std::mt19937 random(20240611);
  for (int i = 0; i < 200; ++i) {
    Bytes b(random() % 64);
    for (unsigned char& c : b) c = static_cast<unsigned char>(random());
    bad.push_back({"hostile/random/" + std::to_string(i), b, ""});
  }
  for (const RecordKind& kind : RecordKinds()) {
    const Bytes whole = StoreToBytes(*Sample(kind.class_name));
    // Cuts run from 0 bytes to one short of the whole. Up to 9 bytes the header itself is
    // incomplete; from 10 on it can be read and the body is what is missing, which gives a
    // different error.
    for (size_t n = 0; n < whole.size(); ++n) {
      bad.push_back({std::string("hostile/cut/") + kind.class_name + "/" +
                         std::to_string(n),
                     Bytes(whole.begin(), whole.begin() + n),
                     n < 10 ? "too few for a record header" : "cut short"});
    }
    Bytes foreign = whole;
    // Flipping one bit changes the byte whatever its value was.
    foreign[0] ^= 0x01;  // the tag
    bad.push_back({"hostile/foreign", foreign, "foreign record header"});
    Bytes newer = whole;
    // Read low byte first, the two bytes make 0x7FFF or 32767, the largest signed 16-bit number.
    newer[8] = 0xFF;  // the version
    newer[9] = 0x7F;
    bad.push_back({"hostile/newer", newer, "is newer than this library reads"});
    Bytes trailing = whole;
    trailing.push_back(0);
    bad.push_back({"hostile/trailing", trailing, "followed by 1 more"});
  }

  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  Collector collector;
  Subscriber subscriber(collector.Handler());
  ASSERT_TRUE(subscriber.Connect(Options(broker, "hostile-sub"), error));
  ASSERT_TRUE(subscriber.Subscribe({"hostile/#", "gnssrec/#"}, 1, error));
  // A plain Client sends any bytes to any topic, where a Publisher takes a record.
  Client sender;
  ASSERT_TRUE(sender.Connect(Options(broker, "hostile-pub"), error)) << error;
  for (const Bad& b : bad) {
    ASSERT_TRUE(sender.Publish(b.topic, b.payload.data(), b.payload.size(), 1,
                               false, error))
        << error;
  }
  RecordPtr<> good = Sample("CVRPStatus");
  const Bytes good_bytes = StoreToBytes(*good);
  // Sent last on the same connection, so that it arrives behind all the bad payloads and shows
  // that the subscriber got past them.
  ASSERT_TRUE(sender.Publish("gnssrec/CVRPStatus/after", good_bytes.data(),
                             good_bytes.size(), 1, false, error));
  sender.Close(10000);

  const std::vector<Seen> seen = collector.WaitFor(bad.size() + 1);
  ASSERT_EQ(seen.size(), bad.size() + 1);
  size_t random_decoded = 0;
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(seen[i].topic, bad[i].topic);
    EXPECT_EQ(seen[i].payload, bad[i].payload) << bad[i].topic;
    if (bad[i].expect.empty()) {
      // Random bytes could spell a record; they never did here, and if one
      // ever does it must still be exactly one whole record.
      if (seen[i].error.empty()) ++random_decoded;
      continue;
    }
    // An empty class name means that the handler was given no record.
    EXPECT_TRUE(seen[i].class_name.empty()) << bad[i].topic;
    EXPECT_NE(seen[i].error.find(bad[i].expect), std::string::npos)
        << bad[i].topic << ": " << seen[i].error;
  }
  EXPECT_EQ(random_decoded, 0u);
  EXPECT_EQ(seen.back().error, "");
  EXPECT_EQ(seen.back().decoded_again, good_bytes);
  std::cout << "hostile payloads tried: " << bad.size() << "\n";
}

}  // namespace
}  // namespace gnssrec::mqtt
