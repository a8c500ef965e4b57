// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/mqtt/Publisher.h"

#include <utility>

#include "gnssrec/mqtt/Payload.h"

namespace gnssrec::mqtt {

// Turns one record into one broker message: the topic comes from the layout or the caller, the
// payload from EncodePayload and the retain flag from the record's class.
Publisher::Publisher(int qos, TopicLayout layout)
    : qos_(qos), layout_(std::move(layout)) {}

bool Publisher::Connect(const ConnectOptions& options, std::string& error) {
  return client_.Connect(options, error);
}

bool Publisher::Publish(NotifyData& record, std::string& error) {
  return Publish(record, TopicFor(record, layout_), error);
}

bool Publisher::Publish(NotifyData& record, const std::string& topic,
                        std::string& error) {
  const std::vector<unsigned char> payload = EncodePayload(record);
  // Retention follows the class even under a caller's topic: a CVRPStatus is retained there too.
  return client_.Publish(topic, payload.data(), payload.size(), qos_,
                         IsStateClass(record.GetClassName().view()), error,
                         timeout_ms_);
}

}  // namespace gnssrec::mqtt
