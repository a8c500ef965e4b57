// SPDX-License-Identifier: BSD-2-Clause
// The transport against a real broker: addresses, refusals, TLS, ACLs and a
// broker that goes away in the middle of a stream.
#include "gnssrec/mqtt/Client.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/MosquittoBroker.h"

namespace gnssrec::mqtt {
namespace {

using gnssrec::testing::MosquittoBroker;

// Collects what a client receives, thread-safe.
struct Inbox {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> messages;  // topic, payload
  void Attach(Client& client) {
    client.SetMessageHandler([this](const RawMessage& m) {
      std::lock_guard<std::mutex> lock(mutex);
      messages.emplace_back(
          std::string(m.topic),
          std::string(reinterpret_cast<const char*>(m.payload), m.size));
    });
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
  // Waits up to `ms` until at least `n` messages arrived.
  bool WaitFor(size_t n, int ms = 10000) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (size() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};

ConnectOptions Options(const MosquittoBroker& broker, const std::string& id) {
  ConnectOptions o;
  o.url = broker.url();
  o.client_id = id;
  o.connect_timeout_ms = 5000;
  o.reconnect_min_seconds = 1;
  o.reconnect_max_seconds = 2;
  if (broker.url().rfind("mqtts", 0) == 0) o.ca_file = broker.ca_file();
  return o;
}

TEST(MqttBrokerUrl, ParsesAndRefuses) {
  struct Case {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"mqtt://127.0.0.1", true, false, "127.0.0.1", 1883},
      {"mqtts://broker.example", true, true, "broker.example", 8883},
      {"mqtt://h:1", true, false, "h", 1},
      {"mqtts://h:65535/", true, true, "h", 65535},
      {"mqtt://[::1]:1884", true, false, "::1", 1884},
      {"mqtt://[::1]", true, false, "::1", 1883},
      {"tcp://h:1883", false, false, "", 0},
      {"mqtt://", false, false, "", 0},
      {"mqtt://:1883", false, false, "", 0},
      {"mqtt://h:", false, false, "", 0},
      {"mqtt://h:0", false, false, "", 0},
      {"mqtt://h:65536", false, false, "", 0},
      {"mqtt://h:99999999999999999999", false, false, "", 0},
      {"mqtt://h:12a", false, false, "", 0},
      {"mqtt://user:secret@h:1883", false, false, "", 0},
      {"mqtt://h:1883/topic", false, false, "", 0},
      {"mqtt://[::1", false, false, "", 0},
      {"mqtt://[::1]x", false, false, "", 0},
  };
  for (const Case& c : cases) {
    BrokerAddress a;
    std::string error;
    EXPECT_EQ(ParseBrokerUrl(c.url, a, error), c.ok) << "url=" << c.url;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << "url=" << c.url;
      EXPECT_EQ(error.find("secret"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(a.tls, c.tls) << "url=" << c.url;
    EXPECT_EQ(a.host, c.host) << "url=" << c.url;
    EXPECT_EQ(a.port, c.port) << "url=" << c.url;
  }
}

TEST(MqttClient, ConnectFailuresAreErrorsNotHangs) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  const int port = broker.port();
  broker.Stop();  // nothing listens there now
  struct Case {
    const char* what;
    ConnectOptions options;
    const char* expect;
  };
  ConnectOptions closed;
  closed.url = "mqtt://127.0.0.1:" + std::to_string(port);
  ConnectOptions no_id = closed;
  no_id.persistent_session = true;
  ConnectOptions tls_no_ca;
  tls_no_ca.url = "mqtts://127.0.0.1:" + std::to_string(port);
  ConnectOptions missing_ca = tls_no_ca;
  missing_ca.ca_file = "/nonexistent/ca.crt";
  const Case cases[] = {
      {"closed port", closed, "cannot reach broker 127.0.0.1:"},
      {"persistent without id", no_id, "needs a client id"},
      {"tls without CA", tls_no_ca, "needs a CA file"},
      {"missing CA", missing_ca, "cannot read CA file /nonexistent/ca.crt"},
  };
  for (const Case& c : cases) {
    Client client;
    std::string e;
    EXPECT_FALSE(client.Connect(c.options, e)) << c.what;
    EXPECT_NE(e.find(c.expect), std::string::npos) << c.what << ": " << e;
    EXPECT_FALSE(client.Connected()) << c.what;
    std::string perr;
    EXPECT_FALSE(client.Publish("t", "x", 1, 1, false, perr)) << c.what;
  }
}

// One TLS broker with a password file and an ACL: the right login works end to
// end, a wrong one is refused with the broker's reason, and a topic outside
// the ACL is refused to the subscriber.
TEST(MqttClient, TlsLoginAndAcl) {
  MosquittoBroker broker;
  MosquittoBroker::Options o;
  o.tls = true;
  o.users = {{"rover", "s3cret-pw"}, {"desk", "desk-pw"}};
  o.acl =
      "user rover\ntopic write gnssrec/CNmeaRecord/#\n"
      "user desk\ntopic read gnssrec/CNmeaRecord/#\n";
  std::string error;
  ASSERT_TRUE(broker.Start(o, error)) << error;

  Inbox inbox;
  Client desk;
  inbox.Attach(desk);
  ConnectOptions desk_options = Options(broker, "desk-1");
  desk_options.credentials = {"desk", "desk-pw"};
  ASSERT_TRUE(desk.Connect(desk_options, error)) << error;
  ASSERT_TRUE(desk.Subscribe({"gnssrec/CNmeaRecord/#"}, 1, error)) << error;

  Client rover;
  ConnectOptions rover_options = Options(broker, "rover-1");
  rover_options.credentials = {"rover", "s3cret-pw"};
  ASSERT_TRUE(rover.Connect(rover_options, error)) << error;
  const std::string payload("\x00\x01\xff tls", 6);
  ASSERT_TRUE(rover.Publish("gnssrec/CNmeaRecord/alice", payload.data(),
                            payload.size(), 1, false, error))
      << error;
  // Outside the rover's ACL: the broker answers the QoS 1 message with a
  // refusal, which the publisher counts as not delivered.
  ASSERT_TRUE(rover.Publish("gnssrec/CVRPStatus/set", "x", 1, 1, false, error))
      << error;
  EXPECT_TRUE(rover.Flush(5000));
  rover.Close(5000);
  const DeliveryCounts sent = rover.Delivery();
  EXPECT_EQ(sent.queued, 2u);
  EXPECT_EQ(sent.acknowledged, 1u);
  EXPECT_EQ(sent.failed, 1u);
  EXPECT_EQ(sent.last_failure, "gnssrec/CVRPStatus/set: Not authorized");
  ASSERT_TRUE(inbox.WaitFor(1));
  EXPECT_EQ(inbox.messages[0].first, "gnssrec/CNmeaRecord/alice");
  EXPECT_EQ(inbox.messages[0].second, payload);

  struct Refusal {
    const char* what;
    Credentials credentials;
    const char* expect;
  };
  const Refusal refusals[] = {
      {"wrong password", {"rover", "not-the-pw"}, "refused the connection"},
      {"unknown user", {"mallory", "s3cret-pw"}, "refused the connection"},
      {"anonymous", {}, "refused the connection"},
  };
  for (const Refusal& r : refusals) {
    Client c;
    ConnectOptions co = Options(broker, "refused");
    co.credentials = r.credentials;
    std::string e;
    EXPECT_FALSE(c.Connect(co, e)) << r.what;
    EXPECT_NE(e.find(r.expect), std::string::npos) << r.what << ": " << e;
    EXPECT_EQ(e.find("pw"), std::string::npos) << r.what << ": " << e;
  }

  // A CA that did not sign the broker's certificate.
  MosquittoBroker other;
  MosquittoBroker::Options tls_only;
  tls_only.tls = true;
  ASSERT_TRUE(other.Start(tls_only, error)) << error;
  Client wrong_ca;
  ConnectOptions wo = Options(broker, "wrong-ca");
  wo.credentials = {"rover", "s3cret-pw"};
  wo.ca_file = other.ca_file();
  std::string e;
  // The failed handshake ends the wait at once, naming the certificate
  // problem, instead of waiting out the timeout for an answer.
  wo.connect_timeout_ms = 10000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wrong_ca.Connect(wo, e));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Whether libmosquitto reports it from the handshake or from the connect
  // call depends on timing; either way the reason is OpenSSL's.
  EXPECT_NE(e.find("certificate verify failed"), std::string::npos) << e;
  EXPECT_EQ(e.find("s3cret"), std::string::npos) << e;
}

TEST(MqttClient, QueueBoundAndInvalidTopics) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  Client client;
  ConnectOptions o = Options(broker, "bounded");
  o.max_queued = 3;
  ASSERT_TRUE(client.Connect(o, error)) << error;
  const std::string bad_topics[] = {"", "a/+/b", "a/#", std::string("a\0b", 3),
                                    "\xC3("};
  for (const std::string& topic : bad_topics) {
    std::string e;
    EXPECT_FALSE(client.Publish(topic, "x", 1, 1, false, e)) << topic;
    EXPECT_NE(e.find("not a valid topic name"), std::string::npos) << e;
  }
  for (int qos : {-1, 3}) {
    std::string e;
    EXPECT_FALSE(client.Publish("a", "x", 1, qos, false, e)) << qos;
  }
  // With the broker gone, QoS 1 messages are held up to the queue's bound; a
  // QoS 0 message waits for the connection. Both waits give up after the
  // timeout without an acknowledgement, and say so.
  broker.Stop();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (client.Connected() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(client.Connected());
  std::string qos0;
  EXPECT_FALSE(client.Publish("a", "x", 1, 0, false, qos0, 100));
  EXPECT_NE(qos0.find("the broker has been away for 100 ms"), std::string::npos)
      << qos0;
  EXPECT_TRUE(client.Stalled());
  for (int i = 0; i < 3; ++i) {
    std::string e;
    EXPECT_TRUE(client.Publish("a", "x", 1, 1, false, e, 100)) << e;
  }
  std::string full;
  EXPECT_FALSE(client.Publish("a", "x", 1, 1, false, full, 100));
  EXPECT_NE(full.find("the broker has been away for 100 ms"), std::string::npos)
      << full;
  EXPECT_FALSE(client.Flush(100));
  client.Close(100);
  const DeliveryCounts d = client.Delivery();
  EXPECT_EQ(d.queued, 3u);
  EXPECT_EQ(d.acknowledged, 0u);
  EXPECT_EQ(d.failed, 3u);
  EXPECT_NE(d.last_failure.find("not acknowledged"), std::string::npos)
      << d.last_failure;
}

// A broker that stops answering (SIGSTOP): a Publish waiting for room gives
// up at once on Abort from another thread, as a signal handler's thread
// calls it; the connection handler hears of the loss and of the return.
TEST(MqttClient, AbortEndsAWaitAndConnectionEventsArrive) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  Client client;
  std::mutex mutex;
  std::vector<ConnectionEvent> events;
  client.SetConnectionHandler([&](const ConnectionEvent& e) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
  });
  ConnectOptions o = Options(broker, "aborted");
  o.max_queued = 1;
  ASSERT_TRUE(client.Connect(o, error)) << error;
  ASSERT_EQ(::kill(broker.pid(), SIGSTOP), 0);
  ASSERT_TRUE(client.Publish("a", "x", 1, 1, false, error)) << error;
  std::string blocked;
  std::atomic<bool> returned{false};
  bool published = true;
  std::thread waiter([&] {
    published = client.Publish("a", "y", 1, 1, false, blocked, 30000);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(returned);  // waiting for room
  const auto aborted = std::chrono::steady_clock::now();
  client.Abort();
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - aborted,
            std::chrono::seconds(1));
  EXPECT_FALSE(published);
  EXPECT_NE(blocked.find("not sent, the run was stopped"), std::string::npos)
      << blocked;
  EXPECT_FALSE(client.Stalled());
  EXPECT_FALSE(client.Flush(30000));  // at once, too

  // The loss and the return, each once, in order.
  ASSERT_EQ(::kill(broker.pid(), SIGCONT), 0);
  broker.Stop();
  ASSERT_TRUE(broker.Restart(error)) << error;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (client.Reconnects() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  client.Close(0);
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0].connected);
  EXPECT_NE(events[0].reason.find("connection lost"), std::string::npos)
      << events[0].reason;
  EXPECT_TRUE(events[1].connected);
  EXPECT_FALSE(events[1].session_present);  // no session was asked for
  EXPECT_EQ(client.Disconnects(), 1u);
}

// A broker policy that allows one subscription and refuses another: the
// refusal reaches the caller with the filter and the broker's reason, and
// the allowed subscription still works.
TEST(MqttClient, SubscriptionRefusedByBroker) {
  MosquittoBroker broker;
  MosquittoBroker::Options o;
  o.dynamic_security = R"({
    "defaultACLAccess": {"publishClientSend": true, "publishClientReceive": true,
                         "subscribe": false, "unsubscribe": true},
    "clients": [],
    "groups": [{"groupname": "anonymous", "roles": [{"rolename": "desk"}]}],
    "roles": [{"rolename": "desk", "acls": [
      {"acltype": "subscribePattern", "topic": "gnssrec/CNmeaRecord/#",
       "priority": 0, "allow": true}]}],
    "anonymousGroup": "anonymous"
  })";
  std::string error;
  ASSERT_TRUE(broker.Start(o, error)) << error;
  Inbox inbox;
  Client desk;
  inbox.Attach(desk);
  ASSERT_TRUE(desk.Connect(Options(broker, "desk"), error)) << error;
  std::string refused;
  EXPECT_FALSE(desk.Subscribe({"gnssrec/CVRPStatus/#"}, 1, refused));
  EXPECT_EQ(refused,
            "broker refused the subscription to \"gnssrec/CVRPStatus/#\": "
            "Not authorized");
  // The first refused filter of several is named.
  EXPECT_FALSE(
      desk.Subscribe({"gnssrec/CNmeaRecord/#", "gnssrec/#"}, 1, refused));
  EXPECT_NE(refused.find("\"gnssrec/#\""), std::string::npos) << refused;
  ASSERT_TRUE(desk.Subscribe({"gnssrec/CNmeaRecord/#"}, 1, error)) << error;
  Client rover;
  ASSERT_TRUE(rover.Connect(Options(broker, "rover"), error)) << error;
  ASSERT_TRUE(rover.Publish("gnssrec/CNmeaRecord/a", "n", 1, 1, false, error));
  rover.Close(5000);
  ASSERT_TRUE(inbox.WaitFor(1)) << broker.Log();
  EXPECT_EQ(inbox.messages[0].first, "gnssrec/CNmeaRecord/a");
}

// The session a client asked the broker to keep stays kept across an
// automatic reconnect: after the broker restarted and the client came back
// by itself, what is sent while it is away still waits for it.
TEST(MqttClient, SessionKeptAcrossReconnect) {
  MosquittoBroker broker;
  MosquittoBroker::Options bo;
  bo.persistence = true;
  std::string error;
  ASSERT_TRUE(broker.Start(bo, error)) << error;
  ConnectOptions so = Options(broker, "kept");
  so.persistent_session = true;
  {
    Client subscriber;
    ASSERT_TRUE(subscriber.Connect(so, error)) << error;
    ASSERT_TRUE(subscriber.Subscribe({"kept/#"}, 1, error)) << error;
    ASSERT_TRUE(broker.Restart(error)) << error;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((subscriber.Reconnects() == 0 || !subscriber.Connected()) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(subscriber.Reconnects(), 1u);
    subscriber.Close(1000);
  }
  Client publisher;
  ASSERT_TRUE(publisher.Connect(Options(broker, "kept-pub"), error)) << error;
  for (int i = 0; i < 10; ++i) {
    const std::string p = std::to_string(i);
    ASSERT_TRUE(
        publisher.Publish("kept/x", p.data(), p.size(), 1, false, error));
  }
  publisher.Close(5000);
  ASSERT_EQ(publisher.Delivery().acknowledged, 10u);
  Inbox inbox;
  Client back;
  inbox.Attach(back);
  ASSERT_TRUE(back.Connect(so, error)) << error;
  EXPECT_TRUE(inbox.WaitFor(10, 5000)) << "got " << inbox.size();
}

// Many messages in flight at each QoS, from two threads sharing one client
// whose queue (32) is far smaller than the stream, so that both keep waiting
// for room and are woken by batches of acknowledgements: every message
// arrives once, in the order of its thread, and the counts are exact.
TEST(MqttClient, AWindowInFlightKeepsOrderAndCountsAtEveryQos) {
  MosquittoBroker broker;
  std::string error;
  ASSERT_TRUE(broker.Start({}, error)) << error;
  constexpr int kPerThread = 3000;
  for (const int qos : {0, 1, 2}) {
    const std::string q = std::to_string(qos);
    Inbox inbox;
    Client subscriber;
    inbox.Attach(subscriber);
    ASSERT_TRUE(subscriber.Connect(Options(broker, "window-sub" + q), error))
        << error;
    ASSERT_TRUE(subscriber.Subscribe({"window/#"}, qos, error)) << error;
    Client publisher;
    ConnectOptions po = Options(broker, "window-pub" + q);
    po.max_queued = 32;
    ASSERT_TRUE(publisher.Connect(po, error)) << error;
    std::atomic<int> refused{0};
    const auto stream = [&](const std::string& topic) {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string payload = std::to_string(i);
        std::string e;
        // A waiter nobody wakes would give up after 5 s.
        if (!publisher.Publish(topic, payload.data(), payload.size(), qos,
                               false, e, 5000)) {
          ++refused;
          return;
        }
      }
    };
    std::thread a(stream, "window/a"), b(stream, "window/b");
    a.join();
    b.join();
    EXPECT_EQ(refused, 0) << "QoS " << qos;
    EXPECT_TRUE(publisher.Flush(10000)) << "QoS " << qos;
    publisher.Close(10000);
    const DeliveryCounts d = publisher.Delivery();
    EXPECT_EQ(d.queued, 2u * kPerThread) << "QoS " << qos;
    EXPECT_EQ(d.acknowledged, 2u * kPerThread) << "QoS " << qos;
    EXPECT_EQ(d.failed, 0u) << "QoS " << qos << ": " << d.last_failure;
    EXPECT_TRUE(inbox.WaitFor(2 * kPerThread)) << "QoS " << qos;
    subscriber.Close(1000);
    std::map<std::string, int> next;  // topic -> the number expected next
    std::lock_guard<std::mutex> lock(inbox.mutex);
    EXPECT_EQ(inbox.messages.size(), 2u * kPerThread) << "QoS " << qos;
    for (const auto& [topic, payload] : inbox.messages) {
      ASSERT_EQ(payload, std::to_string(next[topic]++))
          << "QoS " << qos << ", " << topic;
    }
    EXPECT_EQ(next["window/a"], kPerThread) << "QoS " << qos;
    EXPECT_EQ(next["window/b"], kPerThread) << "QoS " << qos;
  }
}

// QoS 1 through a broker that is stopped and started again in the middle of a
// stream, with broker persistence and persistent sessions on both ends:
// every message arrives; duplicates are allowed and counted.
TEST(MqttClient, BrokerRestartMidStreamLosesNothing) {
  MosquittoBroker broker;
  MosquittoBroker::Options bo;
  bo.persistence = true;
  std::string error;
  ASSERT_TRUE(broker.Start(bo, error)) << error;

  Inbox inbox;
  Client subscriber;
  inbox.Attach(subscriber);
  ConnectOptions so = Options(broker, "restart-sub");
  so.persistent_session = true;
  ASSERT_TRUE(subscriber.Connect(so, error)) << error;
  ASSERT_TRUE(subscriber.Subscribe({"stream/#"}, 1, error)) << error;

  Client publisher;
  ConnectOptions po = Options(broker, "restart-pub");
  po.persistent_session = true;
  ASSERT_TRUE(publisher.Connect(po, error)) << error;

  constexpr int kCount = 2000;
  for (int i = 0; i < kCount; ++i) {
    if (i == kCount / 2) {
      ASSERT_TRUE(broker.Restart(error)) << error;
    }
    const std::string payload = "seq " + std::to_string(i);
    ASSERT_TRUE(publisher.Publish("stream/seq", payload.data(), payload.size(),
                                  1, false, error))
        << "i=" << i << ": " << error;
  }
  EXPECT_TRUE(publisher.Flush(30000));
  publisher.Close(30000);
  const DeliveryCounts sent = publisher.Delivery();
  EXPECT_EQ(sent.queued, static_cast<uint64_t>(kCount));
  EXPECT_EQ(sent.acknowledged, static_cast<uint64_t>(kCount));
  EXPECT_EQ(sent.failed, 0u) << sent.last_failure;
  EXPECT_GE(publisher.Reconnects(), 1u);

  std::map<std::string, int> seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    {
      std::lock_guard<std::mutex> lock(inbox.mutex);
      seen.clear();
      for (const auto& m : inbox.messages) ++seen[m.second];
    }
    if (seen.size() == static_cast<size_t>(kCount)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  subscriber.Close(1000);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(seen.count("seq " + std::to_string(i)), 1u) << "missing i=" << i;
  }
  const size_t received = inbox.messages.size();
  std::cout << "broker restart: sent " << sent.queued << ", acknowledged "
            << sent.acknowledged << ", received " << received << ", distinct "
            << seen.size() << ", duplicates " << received - seen.size()
            << ", publisher reconnects " << publisher.Reconnects() << "\n";
}

}  // namespace
}  // namespace gnssrec::mqtt
