// SPDX-License-Identifier: BSD-2-Clause
// Publisher: sends records to a broker, one record per message, under the
// topic layout of Topic.h.
#ifndef GNSSREC_MQTT_PUBLISHER_H_
#define GNSSREC_MQTT_PUBLISHER_H_

#include <string>

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/mqtt/Client.h"
#include "gnssrec/mqtt/Export.h"
#include "gnssrec/mqtt/Topic.h"

namespace gnssrec::mqtt {

class GNSSREC_MQTT_API Publisher {
 public:
  // Messages go out at `qos` (0, 1 or 2).
  explicit Publisher(int qos = 1, TopicLayout layout = {});

  // As Client::Connect.
  bool Connect(const ConnectOptions& options, std::string& error);

  // How long Publish waits for room while the broker acknowledges nothing
  // (Client::Publish's timeout); 30 s unless set.
  void SetTimeout(int timeout_ms) { timeout_ms_ = timeout_ms; }

  // Sends the bytes record.Serialize stores under TopicFor(record), retained
  // when the class is state-like. False with `error` set as Client::Publish.
  bool Publish(NotifyData& record, std::string& error);
  // The same under a topic of the caller's choice.
  bool Publish(NotifyData& record, const std::string& topic,
               std::string& error);

  // Waits for the acknowledgements, then disconnects cleanly (Client::Close).
  void Close(int timeout_ms) { client_.Close(timeout_ms); }
  DeliveryCounts Delivery() const { return client_.Delivery(); }
  Client& client() { return client_; }
  const TopicLayout& layout() const { return layout_; }

 private:
  Client client_;
  int qos_;
  TopicLayout layout_;
  int timeout_ms_ = 30000;
};

}  // namespace gnssrec::mqtt

#endif  // GNSSREC_MQTT_PUBLISHER_H_
