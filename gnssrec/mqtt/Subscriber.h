// SPDX-License-Identifier: BSD-2-Clause
// Subscriber: receives records from a broker and hands each message to a
// callback, decoded by its header, or as an error when the payload is not a
// record this library reads.
#ifndef GNSSREC_MQTT_SUBSCRIBER_H_
#define GNSSREC_MQTT_SUBSCRIBER_H_

#include <functional>
#include <string>
#include <vector>

#include "gnssrec/mqtt/Client.h"
#include "gnssrec/mqtt/Export.h"
#include "gnssrec/mqtt/Payload.h"

namespace gnssrec::mqtt {

// One received message. Exactly one of `record` and `error` is set.
struct Received {
  std::string topic;
  bool retained = false;
  int qos = 0;
  // The payload as it came; valid only during the callback.
  const unsigned char* payload = nullptr;
  size_t size = 0;
  DecodedPayload decoded;  // record, kind, version, or error
};

class GNSSREC_MQTT_API Subscriber {
 public:
  // Called on the network thread, one message at a time, in arrival order.
  // The callback may keep the record (move it out of decoded.record).
  using Handler = std::function<void(Received&)>;

  explicit Subscriber(Handler handler);

  // As Client::Connect.
  bool Connect(const ConnectOptions& options, std::string& error);
  // As Client::Subscribe: false with the broker's reason when it refuses.
  bool Subscribe(const std::vector<std::string>& filters, int qos,
                 std::string& error);
  void Close(int timeout_ms) { client_.Close(timeout_ms); }
  Client& client() { return client_; }

 private:
  Handler handler_;  // declared first: the client's thread ends before it goes
  Client client_;
};

}  // namespace gnssrec::mqtt

#endif  // GNSSREC_MQTT_SUBSCRIBER_H_
