// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/mqtt/Subscriber.h"

#include <utility>

namespace gnssrec::mqtt {

// Decodes each message the client receives and passes it to the handler, failed decodes included;
// the lambda holds `this`, so the object must stay at its address while the client can call it.
Subscriber::Subscriber(Handler handler) : handler_(std::move(handler)) {
  client_.SetMessageHandler([this](const RawMessage& m) {
    Received r;
    r.topic = std::string(m.topic);
    r.retained = m.retained;
    r.qos = m.qos;
    r.payload = m.payload;
    r.size = m.size;
    r.decoded = DecodePayload(m.payload, m.size);
    // Calling an empty std::function would throw.
    if (handler_) handler_(r);
  });
}

bool Subscriber::Connect(const ConnectOptions& options, std::string& error) {
  return client_.Connect(options, error);
}

bool Subscriber::Subscribe(const std::vector<std::string>& filters, int qos,
                           std::string& error) {
  return client_.Subscribe(filters, qos, error);
}

}  // namespace gnssrec::mqtt
