// SPDX-License-Identifier: BSD-2-Clause
// gnssrec::mqtt: records between machines over an MQTT broker. Link
// gnssrec::mqtt (find_package(gnssrec CONFIG REQUIRED COMPONENTS mqtt)).
#ifndef GNSSREC_MQTT_H_
#define GNSSREC_MQTT_H_

#include "gnssrec/mqtt/Client.h"
#include "gnssrec/mqtt/ConnectOptions.h"
#include "gnssrec/mqtt/Payload.h"
#include "gnssrec/mqtt/Publisher.h"
#include "gnssrec/mqtt/Subscriber.h"
#include "gnssrec/mqtt/Topic.h"

#endif  // GNSSREC_MQTT_H_
