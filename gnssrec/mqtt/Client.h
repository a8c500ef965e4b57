// SPDX-License-Identifier: BSD-2-Clause
// Client: one connection to an MQTT broker (MQTT 5 over libmosquitto), the
// transport under Publisher and Subscriber. Payloads are plain bytes here.
//
// The connection runs on a network thread of its own: it keeps the session
// alive, reconnects with backoff when the broker goes away (messages at QoS
// 1 and 2 that were not acknowledged are sent again), and calls the message
// handler. Every call of this class may come from any thread; the handler
// must not call Close.
#ifndef GNSSREC_MQTT_CLIENT_H_
#define GNSSREC_MQTT_CLIENT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gnssrec/mqtt/ConnectOptions.h"
#include "gnssrec/mqtt/Export.h"

namespace gnssrec::mqtt {

// One received message; the views are valid only during the handler call.
struct RawMessage {
  std::string_view topic;
  const unsigned char* payload = nullptr;
  size_t size = 0;
  int qos = 0;
  bool retained = false;
};

// What became of the messages handed to Publish.
struct DeliveryCounts {
  uint64_t queued = 0;        // accepted by Publish
  uint64_t acknowledged = 0;  // QoS 1/2: acknowledged; QoS 0: written out
  // Queued, then refused by the broker or given up at Close. A Publish that
  // returned false is not counted anywhere.
  uint64_t failed = 0;
  std::string last_failure;  // "topic: reason" of the latest failure
};

// A change of the connection after Connect succeeded: lost, or back.
struct ConnectionEvent {
  bool connected = false;  // false: lost; true: back after a loss
  // With connected: the broker still held this client's session (its
  // subscriptions and what arrived for it meanwhile at QoS 1 and 2).
  bool session_present = false;
  std::string reason;  // when lost: why ("connection lost: ...")
};

class GNSSREC_MQTT_API Client {
 public:
  using MessageHandler = std::function<void(const RawMessage&)>;
  using ConnectionHandler = std::function<void(const ConnectionEvent&)>;

  Client();
  // Closes without waiting for what is still queued.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Called on the network thread for every message that arrives. Set it
  // before Connect.
  void SetMessageHandler(MessageHandler handler);
  // Called on the network thread for every loss of the connection and every
  // reconnect after Connect succeeded (not for Close). Set it before Connect.
  void SetConnectionHandler(ConnectionHandler handler);

  // Connects and waits up to options.connect_timeout_ms for the broker's
  // answer. False with `error` set for a bad URL or TLS file, a broker that
  // cannot be reached, a refused connection (with the broker's reason), or
  // no answer in time; the client is then closed. Credentials never appear
  // in `error`.
  bool Connect(const ConnectOptions& options, std::string& error);

  // Subscribes to every filter at `qos` and waits up to timeout_ms for the
  // broker's answer. False with `error` naming the first filter the broker
  // refused and its reason (an ACL refusal reads "not authorized"). The
  // filters are subscribed again after a reconnect that found no session.
  bool Subscribe(const std::vector<std::string>& filters, int qos,
                 std::string& error, int timeout_ms = 10000);

  // Queues one message. When max_queued messages wait for their
  // acknowledgement (at QoS 0: while the connection is down) it waits for
  // room: until a quarter of them (at least one) were acknowledged, so that a
  // stream wakes once for a batch of acknowledgements, not for each. On the
  // wire, the broker's receive maximum bounds how many are in flight;
  // libmosquitto sends the others as acknowledgements come back. It gives up
  // once the broker has acknowledged nothing for timeout_ms while messages
  // were waiting: the time counts from the latest acknowledgement or
  // connection, so that a broker gone for good ends a stream of calls within
  // timeout_ms, not timeout_ms per call. False with `error` set for a topic
  // that is not a valid topic name, a broker that stalled so (Stalled() is
  // then true), an Abort, or a closed client. At QoS 1 and 2 a message queued
  // while the broker is away is sent on reconnect.
  bool Publish(const std::string& topic, const void* payload, size_t size,
               int qos, bool retain, std::string& error,
               int timeout_ms = 30000);

  // Waits until every queued message was acknowledged, giving up as Publish
  // does (nothing acknowledged for timeout_ms) or at an Abort; false if some
  // are still waiting.
  bool Flush(int timeout_ms);

  // Makes every Publish and Flush waiting now or later return false at
  // once; messages already queued stay queued until Close. For a signal
  // handler's thread: safe to call from any thread at any time.
  void Abort();
  // True once a Publish or Flush gave up because the broker acknowledged
  // nothing for its timeout.
  bool Stalled() const;

  // Waits up to timeout_ms for the queue (as Flush), then disconnects
  // cleanly. Messages still waiting count as failed. Idempotent.
  void Close(int timeout_ms);

  DeliveryCounts Delivery() const;
  bool Connected() const;
  // Successful connections after the first.
  uint64_t Reconnects() const;
  // Losses of the connection after Connect succeeded.
  uint64_t Disconnects() const;
  // The latest connection problem ("connection lost: ...", a refusal), empty
  // when there was none.
  std::string LastConnectionError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gnssrec::mqtt

#endif  // GNSSREC_MQTT_CLIENT_H_
