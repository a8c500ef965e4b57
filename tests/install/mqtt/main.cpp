// SPDX-License-Identifier: BSD-2-Clause
// An outside program that links the installed MQTT component: builds the
// topic of a record and parses a broker address (no broker needed).
#include <cstdio>
#include <string>

#include "gnssrec/gnssrec.h"
#include "gnssrec/mqtt.h"

int main() {
  using namespace gnssrec;
  mqtt::BrokerAddress address;
  std::string error;
  if (!mqtt::ParseBrokerUrl("mqtts://broker.example:8884", address, error) ||
      !address.tls || address.port != 8884)
    return 1;
  NetStationList* list = new NetStationList(1, 2);
  mqtt::TopicLayout layout;
  layout.network = "EUREF";
  const std::string topic = mqtt::TopicFor(*list, layout);
  list->Delete();
  if (topic != "gnssrec/NetStationList/EUREF") return 2;
  std::printf("gnssrec::mqtt: %s\n", topic.c_str());
  return 0;
}
