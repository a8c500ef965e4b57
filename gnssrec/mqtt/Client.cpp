// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/mqtt/Client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace gnssrec::mqtt {
namespace {

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ErrorText(int rc) {
  if (rc == MOSQ_ERR_ERRNO) {
    // errno belongs to the thread that saw the failure; without one the
    // other side simply closed the connection.
    return errno != 0 ? std::strerror(errno)
                      : "the other side closed the connection";
  }
  return mosquitto_strerror(rc);
}

// Retained messages are sent for a new subscription only, so that renewing
// one in a session that still holds it sends no copies.
constexpr int kSubscribeOptions = MQTT_SUB_OPT_SEND_RETAIN_NEW;
// Error lines of libmosquitto's log a connection error can quote.
constexpr size_t kLogErrorsKept = 4;

// The broker's reason codes at and above 0x80 are refusals.
bool IsRefusal(int reason_code) { return reason_code >= 0x80; }

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(int timeout_ms) {
  return Clock::now() +
         std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
}

bool Readable(const std::string& path, const char* what, std::string& error) {
  if (path.empty()) return true;
  std::ifstream in(path, std::ios::binary);
  if (in) return true;
  error = std::string("cannot read ") + what + " " + path + ": " +
          std::strerror(errno);
  return false;
}

}  // namespace

struct Client::Impl {
  mosquitto* mosq = nullptr;
  bool loop_running = false;
  size_t max_queued = 10000;
  // A Publish that found the queue full goes on once it is down to this,
  // so that it wakes once for a batch of acknowledgements, not for each.
  size_t resume_at = 7499;
  MessageHandler handler;
  ConnectionHandler connection_handler;

  mutable std::mutex mutex;
  std::condition_variable changed;
  // Connection state.
  bool answered = false;    // the first CONNACK (or a failure) arrived
  bool tls_failed = false;  // the first handshake failed (see log_errors)
  bool connected = false;
  int connect_reason = 0;
  uint64_t connections = 0;
  uint64_t disconnects = 0;  // losses after a connection succeeded
  bool closing = false;      // Shutdown disconnects: no event for that
  std::string connection_error;
  // The error lines of libmosquitto's log until Connect succeeded (the
  // latest few): the only place it names why a TLS handshake failed
  // ("OpenSSL Error[0]: ...:certificate verify failed").
  std::deque<std::string> log_errors;
  // Subscriptions, kept for a reconnect without a session.
  std::vector<std::string> filters;
  int filter_qos = 0;
  std::map<int, std::vector<int>> suback;  // mid -> granted codes
  // Delivery: every queued message by mid until its acknowledgement.
  size_t reserved = 0;  // Publish calls between reserving room and their mid
  std::unordered_map<int, std::string> pending;  // mid -> topic
  std::map<int, int> early;  // mid -> reason, acknowledged before recorded
  // QoS 1/2 messages published while the connection was down, sent in order
  // once it is back (libmosquitto itself resends only those already sent).
  struct Held {
    std::string topic;
    std::string payload;
    int qos;
    bool retain;
  };
  std::deque<Held> held;
  bool draining = false;
  DeliveryCounts counts;
  // The latest sign that the broker takes messages: an acknowledgement, a
  // connection, or a message queued while none waited. Waits for room and
  // for the queue give up timeout_ms after it.
  Clock::time_point progress = Clock::now();
  bool aborted = false;  // Abort was called
  bool stalled = false;  // a wait gave up for lack of progress
  // Threads waiting for room (Publish) and for an empty queue (Flush): an
  // acknowledgement wakes them only when what they wait for came true.
  int room_waiters = 0;
  int empty_waiters = 0;

  size_t Waiting() const { return pending.size() + held.size() + reserved; }

  // Whether the queue just shrank to what a waiting thread waits for
  // (mutex held); the caller notifies after unlocking.
  bool WakeDue() const {
    return (room_waiters > 0 && Waiting() <= resume_at) ||
           (empty_waiters > 0 && Waiting() == 0);
  }

  // Waits (lock held) until `ready`, an Abort, or timeout_ms since the
  // latest progress; false unless ready. `waiters` counts the threads in
  // such a wait.
  template <typename Ready>
  bool WaitForProgress(std::unique_lock<std::mutex>& lock, int timeout_ms,
                       int& waiters, Ready ready) {
    const auto allowed =
        std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      if (aborted) return false;
      if (ready()) return true;
      const Clock::time_point until = progress + allowed;
      if (Clock::now() >= until) {
        stalled = true;
        return false;
      }
      ++waiters;
      changed.wait_until(lock, until);
      --waiters;
    }
  }

  void Finish(const std::string& topic, int reason) {
    progress = Clock::now();
    if (IsRefusal(reason)) {
      ++counts.failed;
      counts.last_failure = topic + ": " + mosquitto_reason_string(reason);
    } else {
      ++counts.acknowledged;
    }
  }

  static void OnConnect(mosquitto* m, void* obj, int rc, int flags,
                        const mosquitto_property*) {
    auto* self = static_cast<Impl*>(obj);
    std::vector<std::string> resubscribe;
    int qos = 0;
    bool reconnected = false, session_present = false;
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->answered = true;
      self->connect_reason = rc;
      if (rc != 0) {
        self->connected = false;
        self->connection_error =
            std::string("broker refused the connection: ") +
            mosquitto_reason_string(rc);
      } else {
        self->connected = true;
        ++self->connections;
        self->progress = Clock::now();
        self->log_errors.clear();
        session_present = (flags & 1) != 0;
        reconnected = self->connections > 1;
        if (!session_present && reconnected) {
          resubscribe = self->filters;
          qos = self->filter_qos;
        }
      }
    }
    self->changed.notify_all();
    if (reconnected && self->connection_handler) {
      ConnectionEvent event;
      event.connected = true;
      event.session_present = session_present;
      self->connection_handler(event);
    }
    if (!resubscribe.empty()) {
      std::vector<char*> subs;
      for (std::string& f : resubscribe) subs.push_back(f.data());
      mosquitto_subscribe_multiple(m, nullptr, static_cast<int>(subs.size()),
                                   subs.data(), qos, kSubscribeOptions,
                                   nullptr);
    }
    if (rc == 0) self->SendHeld();
  }

  // Sends the held messages in order; new ones queue behind them meanwhile.
  void SendHeld() {
    std::unique_lock<std::mutex> lock(mutex);
    if (draining) return;
    draining = true;
    while (!held.empty() && connected) {
      Held h = std::move(held.front());
      held.pop_front();
      ++reserved;
      lock.unlock();
      int mid = 0;
      const int rc = mosquitto_publish_v5(
          mosq, &mid, h.topic.c_str(), static_cast<int>(h.payload.size()),
          h.payload.data(), h.qos, h.retain, nullptr);
      lock.lock();
      --reserved;
      if (rc == MOSQ_ERR_NO_CONN) {
        held.push_front(std::move(h));
        break;
      }
      Record(rc, mid, h.topic, true);
    }
    draining = false;
    lock.unlock();
    changed.notify_all();
  }

  // Books the outcome of one mosquitto_publish_v5 call (mutex held).
  void Record(int rc, int mid, const std::string& topic, bool drained) {
    if (rc != MOSQ_ERR_SUCCESS) {
      // A held message that can no longer be sent; a direct Publish call
      // reports its own failure instead.
      if (drained) {
        ++counts.failed;
        counts.last_failure = topic + ": " + ErrorText(rc);
      }
      return;
    }
    auto e = early.find(mid);
    if (e != early.end()) {
      Finish(topic, e->second);
      early.erase(e);
    } else {
      pending.emplace(mid, topic);
    }
  }

  // libmosquitto reports TLS failures only through its log.
  static void OnLog(mosquitto*, void* obj, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || text == nullptr) return;
    auto* self = static_cast<Impl*>(obj);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      if (self->log_errors.size() == kLogErrorsKept) {
        self->log_errors.pop_front();
      }
      self->log_errors.emplace_back(text);
      // A handshake that failed is retried forever: the first one decides.
      if (!self->answered && std::strstr(text, "OpenSSL Error") != nullptr) {
        self->tls_failed = true;
      }
    }
    self->changed.notify_all();
  }

  // " (line; line)" of log_errors, or nothing. Call with the mutex held.
  std::string LogErrors() const {
    std::string text;
    for (const std::string& line : log_errors) {
      text += text.empty() ? " (" : "; ";
      text += line;
    }
    return text.empty() ? text : text + ")";
  }

  static void OnDisconnect(mosquitto*, void* obj, int rc,
                           const mosquitto_property*) {
    auto* self = static_cast<Impl*>(obj);
    ConnectionEvent event;
    bool lost = false;
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      lost = self->connected && !self->closing;
      self->connected = false;
      if (rc != 0 && self->connect_reason == 0) {
        self->connection_error =
            std::string("connection lost: ") +
            (rc >= 0x80 ? mosquitto_reason_string(rc) : ErrorText(rc).c_str());
      }
      if (!self->answered) self->answered = true;  // failed before CONNACK
      if (lost) {
        ++self->disconnects;
        event.reason = self->connection_error.empty()
                           ? std::string("connection lost")
                           : self->connection_error;
      }
    }
    self->changed.notify_all();
    if (lost && self->connection_handler) self->connection_handler(event);
  }

  static void OnPublish(mosquitto*, void* obj, int mid, int reason,
                        const mosquitto_property*) {
    auto* self = static_cast<Impl*>(obj);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      auto it = self->pending.find(mid);
      if (it == self->pending.end()) {
        self->early[mid] = reason;
      } else {
        self->Finish(it->second, reason);
        self->pending.erase(it);
        wake = self->WakeDue();
      }
    }
    if (wake) self->changed.notify_all();
  }

  static void OnSubscribe(mosquitto*, void* obj, int mid, int count,
                          const int* granted, const mosquitto_property*) {
    auto* self = static_cast<Impl*>(obj);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->suback[mid].assign(granted, granted + (count > 0 ? count : 0));
    }
    self->changed.notify_all();
  }

  static void OnMessage(mosquitto*, void* obj, const mosquitto_message* msg,
                        const mosquitto_property*) {
    auto* self = static_cast<Impl*>(obj);
    if (!self->handler || msg == nullptr || msg->topic == nullptr) return;
    RawMessage m;
    m.topic = msg->topic;
    m.payload = static_cast<const unsigned char*>(msg->payload);
    m.size = msg->payloadlen > 0 ? static_cast<size_t>(msg->payloadlen) : 0;
    m.qos = msg->qos;
    m.retained = msg->retain;
    self->handler(m);
  }

  void Shutdown() {
    if (mosq == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = true;
    }
    if (loop_running) {
      const int rc = mosquitto_disconnect_v5(mosq, 0, nullptr);
      mosquitto_loop_stop(mosq, rc != MOSQ_ERR_SUCCESS);
      loop_running = false;
    }
    mosquitto_destroy(mosq);
    mosq = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    connected = false;
    if (!pending.empty() || !held.empty()) {
      counts.failed += pending.size() + held.size();
      counts.last_failure =
          (pending.empty() ? held.front().topic : pending.begin()->second) +
          ": not acknowledged before the client closed";
      pending.clear();
      held.clear();
    }
  }
};

Client::Client() : impl_(std::make_unique<Impl>()) {}

Client::~Client() { impl_->Shutdown(); }

void Client::SetMessageHandler(MessageHandler handler) {
  impl_->handler = std::move(handler);
}

void Client::SetConnectionHandler(ConnectionHandler handler) {
  impl_->connection_handler = std::move(handler);
}

// Longer than the rest on purpose: one straight run through libmosquitto's
// set-up order (options checked before a client exists, the client set up
// before it connects, the network thread started before the wait), where
// every failure after mosquitto_new ends the same way, with Shutdown.
bool Client::Connect(const ConnectOptions& options, std::string& error) {
  Impl& d = *impl_;
  if (d.mosq != nullptr) {
    error = "already connected";
    return false;
  }
  BrokerAddress address;
  if (!ParseBrokerUrl(options.url, address, error)) return false;
  if (options.persistent_session && options.client_id.empty()) {
    error = "a persistent session needs a client id";
    return false;
  }
  if (options.keep_alive_seconds < 5 || options.keep_alive_seconds > 65535) {
    error = "keep-alive must be 5 ... 65535 seconds";
    return false;
  }
  if (address.tls) {
    if (options.ca_file.empty()) {
      error = "mqtts:// needs a CA file";
      return false;
    }
    if (!Readable(options.ca_file, "CA file", error) ||
        !Readable(options.cert_file, "client certificate", error) ||
        !Readable(options.key_file, "client key", error))
      return false;
    if (options.cert_file.empty() != options.key_file.empty()) {
      error = "a client certificate needs its key, and a key its certificate";
      return false;
    }
  }
  InitLibraryOnce();
  d.max_queued = options.max_queued == 0 ? 1 : options.max_queued;
  if (d.max_queued > 60000) d.max_queued = 60000;  // message ids are 16 bits
  d.resume_at = d.max_queued - std::max<size_t>(1, d.max_queued / 4);
  d.mosq = mosquitto_new(
      options.client_id.empty() ? nullptr : options.client_id.c_str(),
      !options.persistent_session, &d);
  if (d.mosq == nullptr) {
    error = std::string("cannot create an MQTT client: ") +
            ErrorText(MOSQ_ERR_ERRNO);
    return false;
  }
  mosquitto_int_option(d.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_connect_v5_callback_set(d.mosq, &Impl::OnConnect);
  mosquitto_disconnect_v5_callback_set(d.mosq, &Impl::OnDisconnect);
  mosquitto_publish_v5_callback_set(d.mosq, &Impl::OnPublish);
  mosquitto_subscribe_v5_callback_set(d.mosq, &Impl::OnSubscribe);
  mosquitto_message_v5_callback_set(d.mosq, &Impl::OnMessage);
  mosquitto_log_callback_set(d.mosq, &Impl::OnLog);
  const unsigned min_delay =
      options.reconnect_min_seconds == 0 ? 1 : options.reconnect_min_seconds;
  mosquitto_reconnect_delay_set(d.mosq, min_delay,
                                options.reconnect_max_seconds < min_delay
                                    ? min_delay
                                    : options.reconnect_max_seconds,
                                true);
  if (address.tls) {
    const int rc = mosquitto_tls_set(
        d.mosq, options.ca_file.c_str(), nullptr,
        options.cert_file.empty() ? nullptr : options.cert_file.c_str(),
        options.key_file.empty() ? nullptr : options.key_file.c_str(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = "TLS setup failed: " + ErrorText(rc);
      d.Shutdown();
      return false;
    }
  }
  if (!options.credentials.empty()) {
    const Credentials& c = options.credentials;
    mosquitto_username_pw_set(
        d.mosq, c.username.c_str(),
        c.password.empty() ? nullptr : c.password.c_str());
  }
  mosquitto_property* props = nullptr;
  // The most QoS 1 and 2 messages the broker may have on their way to this
  // client at once; the broker's own window (mosquitto: max_inflight_messages)
  // is what bounds them. With libmosquitto's default of 20, the same as
  // mosquitto's window, libmosquitto 2.0.11 on a loaded machine drops the
  // connection while QoS 2 messages stream in ("a network protocol error"):
  // its count of the messages in flight and the broker's do not agree.
  mosquitto_property_add_int16(&props, MQTT_PROP_RECEIVE_MAXIMUM, 65535);
  if (options.persistent_session) {
    mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                 options.session_expiry_seconds);
  }
  const std::string where = address.host + ":" + std::to_string(address.port);
  int rc =
      mosquitto_connect_bind_v5(d.mosq, address.host.c_str(), address.port,
                                options.keep_alive_seconds, nullptr, props);
  mosquitto_property_free_all(&props);
  if (rc != MOSQ_ERR_SUCCESS) {
    // A handshake that fails at once fails here, in this thread, having
    // logged its reason.
    std::unique_lock<std::mutex> lock(d.mutex);
    error =
        "cannot reach broker " + where + ": " + ErrorText(rc) + d.LogErrors();
    lock.unlock();
    d.Shutdown();
    return false;
  }
  rc = mosquitto_loop_start(d.mosq);
  if (rc != MOSQ_ERR_SUCCESS) {
    error = "cannot start the network thread: " + ErrorText(rc);
    d.Shutdown();
    return false;
  }
  d.loop_running = true;
  std::unique_lock<std::mutex> lock(d.mutex);
  const bool answered =
      d.changed.wait_until(lock, Deadline(options.connect_timeout_ms),
                           [&] { return d.answered || d.tls_failed; });
  if (answered && d.connected) {
    // Only a failed Connect quotes the log. libmosquitto formats a debug
    // line for every packet it sends or receives while a log callback is
    // set, a good part of its cost per message.
    lock.unlock();
    mosquitto_log_callback_set(d.mosq, nullptr);
    return true;
  }
  if (d.tls_failed && !d.answered) {
    error = "TLS handshake with broker " + where + " failed" + d.LogErrors();
  } else if (!answered) {
    error = "broker " + where + " did not answer within " +
            std::to_string(options.connect_timeout_ms) + " ms";
    error += d.LogErrors();
  } else {
    error = "broker " + where + ": " +
            (d.connection_error.empty() ? std::string("connection failed")
                                        : d.connection_error) +
            (d.connect_reason == 0 ? d.LogErrors() : std::string());
  }
  lock.unlock();
  d.Shutdown();
  return false;
}

bool Client::Subscribe(const std::vector<std::string>& filters, int qos,
                       std::string& error, int timeout_ms) {
  Impl& d = *impl_;
  if (d.mosq == nullptr) {
    error = "not connected";
    return false;
  }
  if (filters.empty()) {
    error = "no topic filter to subscribe to";
    return false;
  }
  if (qos < 0 || qos > 2) {
    error = "QoS must be 0, 1 or 2";
    return false;
  }
  for (const std::string& f : filters) {
    if (mosquitto_sub_topic_check(f.c_str()) != MOSQ_ERR_SUCCESS ||
        mosquitto_validate_utf8(f.c_str(), static_cast<int>(f.size())) !=
            MOSQ_ERR_SUCCESS) {
      error = "\"" + f + "\" is not a valid topic filter";
      return false;
    }
  }
  std::vector<std::string> copy = filters;
  std::vector<char*> subs;
  for (std::string& f : copy) subs.push_back(f.data());
  int mid = 0;
  const int rc = mosquitto_subscribe_multiple(
      d.mosq, &mid, static_cast<int>(subs.size()), subs.data(), qos,
      kSubscribeOptions, nullptr);
  if (rc != MOSQ_ERR_SUCCESS) {
    error = "subscribing failed: " + ErrorText(rc);
    return false;
  }
  std::unique_lock<std::mutex> lock(d.mutex);
  if (!d.changed.wait_until(lock, Deadline(timeout_ms),
                            [&] { return d.suback.count(mid) != 0; })) {
    error = "broker did not answer the subscription within " +
            std::to_string(timeout_ms) + " ms";
    return false;
  }
  const std::vector<int> granted = std::move(d.suback[mid]);
  d.suback.erase(mid);
  for (size_t i = 0; i < filters.size(); ++i) {
    const int code = i < granted.size() ? granted[i] : MQTT_RC_UNSPECIFIED;
    if (IsRefusal(code)) {
      error = "broker refused the subscription to \"" + filters[i] +
              "\": " + mosquitto_reason_string(code);
      return false;
    }
  }
  d.filters.insert(d.filters.end(), filters.begin(), filters.end());
  d.filter_qos = qos;
  return true;
}

bool Client::Publish(const std::string& topic, const void* payload, size_t size,
                     int qos, bool retain, std::string& error, int timeout_ms) {
  Impl& d = *impl_;
  if (d.mosq == nullptr) {
    error = "not connected";
    return false;
  }
  if (qos < 0 || qos > 2) {
    error = "QoS must be 0, 1 or 2";
    return false;
  }
  if (topic.empty() ||
      mosquitto_pub_topic_check2(topic.c_str(), topic.size()) !=
          MOSQ_ERR_SUCCESS ||
      mosquitto_validate_utf8(topic.c_str(), static_cast<int>(topic.size())) !=
          MOSQ_ERR_SUCCESS) {
    error = "\"" + topic + "\" is not a valid topic name";
    return false;
  }
  if (size > static_cast<size_t>(MQTT_MAX_PAYLOAD)) {
    error = topic + ": " + std::to_string(size) +
            " bytes, more than one MQTT message holds";
    return false;
  }
  std::unique_lock<std::mutex> lock(d.mutex);
  if (d.Waiting() == 0) d.progress = Clock::now();  // the clock starts now
  // Room for one more; once the queue was full, room for a batch.
  const size_t below =
      d.Waiting() < d.max_queued ? d.max_queued : d.resume_at + 1;
  if (!d.WaitForProgress(lock, timeout_ms, d.room_waiters, [&] {
        return d.Waiting() < below && (qos > 0 || d.connected);
      })) {
    if (d.aborted) {
      error = topic + ": not sent, the run was stopped";
    } else if (!d.connected) {
      error = topic + ": the broker has been away for " +
              std::to_string(timeout_ms) + " ms" +
              (d.connection_error.empty() ? std::string()
                                          : " (" + d.connection_error + ")");
    } else {
      error = topic + ": the broker acknowledged nothing for " +
              std::to_string(timeout_ms) + " ms (" +
              std::to_string(d.Waiting()) + " messages wait)";
    }
    return false;
  }
  const auto hold = [&] {
    d.held.push_back({topic,
                      std::string(static_cast<const char*>(payload), size), qos,
                      retain});
    ++d.counts.queued;
  };
  if (qos > 0 && (!d.connected || d.draining || !d.held.empty())) {
    hold();
    return true;
  }
  ++d.reserved;
  lock.unlock();
  int mid = 0;
  const int rc =
      mosquitto_publish_v5(d.mosq, &mid, topic.c_str(), static_cast<int>(size),
                           payload, qos, retain, nullptr);
  lock.lock();
  --d.reserved;
  if (rc == MOSQ_ERR_NO_CONN && qos > 0) {
    hold();  // the connection went down meanwhile; sent on reconnect
    return true;
  }
  if (rc == MOSQ_ERR_SUCCESS) ++d.counts.queued;
  d.Record(rc, mid, topic, false);
  const bool wake = d.WakeDue();
  lock.unlock();
  if (wake) d.changed.notify_all();
  if (rc != MOSQ_ERR_SUCCESS) {
    error = topic + ": " + ErrorText(rc);
    return false;
  }
  return true;
}

bool Client::Flush(int timeout_ms) {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mutex);
  return d.WaitForProgress(lock, timeout_ms, d.empty_waiters,
                           [&] { return d.Waiting() == 0; });
}

void Client::Abort() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->aborted = true;
  }
  impl_->changed.notify_all();
}

bool Client::Stalled() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->stalled;
}

void Client::Close(int timeout_ms) {
  if (impl_->mosq == nullptr) return;
  Flush(timeout_ms);
  impl_->Shutdown();
}

DeliveryCounts Client::Delivery() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->counts;
}

bool Client::Connected() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connected;
}

uint64_t Client::Reconnects() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connections > 0 ? impl_->connections - 1 : 0;
}

uint64_t Client::Disconnects() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->disconnects;
}

std::string Client::LastConnectionError() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connection_error;
}

}  // namespace gnssrec::mqtt
