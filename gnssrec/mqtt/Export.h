// SPDX-License-Identifier: BSD-2-Clause
// Symbol export for the MQTT component's public classes.
//
// Built like the core library with hidden visibility; GNSSREC_MQTT_API marks
// what a host may call. On Windows it selects dllexport while the shared
// component itself is built and dllimport for its users.
#ifndef GNSSREC_MQTT_EXPORT_H_
#define GNSSREC_MQTT_EXPORT_H_

#if defined(_WIN32) && defined(GNSSREC_MQTT_SHARED) && \
    defined(GNSSREC_MQTT_BUILDING)
#define GNSSREC_MQTT_API __declspec(dllexport)
#elif defined(_WIN32) && defined(GNSSREC_MQTT_SHARED)
#define GNSSREC_MQTT_API __declspec(dllimport)
#elif defined(_WIN32)
#define GNSSREC_MQTT_API
#else
#define GNSSREC_MQTT_API __attribute__((visibility("default")))
#endif

#endif  // GNSSREC_MQTT_EXPORT_H_
