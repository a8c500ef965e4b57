// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/mqtt/Topic.h"

#include <mosquitto.h>

#include <string>

#include "gnssrec/nmea/CNmeaRecord.h"
#include "gnssrec/stations/NetStationList.h"
#include "gnssrec/status/CRtcmOnlineStatus.h"
#include "gnssrec/status/CVRPStatus.h"

namespace gnssrec::mqtt {
namespace {

// Builds the topic a record is published under and checks topic names and filters. TopicFor joins
// the prefix, the class name and the key that TopicKey picks by class; only the key is encoded, so
// a '/' in a user name cannot add a level. Both validity checks run one shared test of length, NUL
// and UTF-8 before mosquitto judges the wildcards.
bool Utf8WithoutNul(std::string_view text) {
  // MQTT strings carry a two-byte length, hence the limit, which also keeps the cast to int exact.
  return text.size() <= 65535 && text.find('\0') == std::string_view::npos &&
         mosquitto_validate_utf8(text.data(), static_cast<int>(text.size())) ==
             MOSQ_ERR_SUCCESS;
}

}  // namespace

bool IsValidTopicName(std::string_view name) {
  return !name.empty() && Utf8WithoutNul(name) &&
         mosquitto_pub_topic_check2(name.data(), name.size()) ==
             MOSQ_ERR_SUCCESS;
}

bool IsValidTopicFilter(std::string_view filter) {
  return !filter.empty() && Utf8WithoutNul(filter) &&
         mosquitto_sub_topic_check2(filter.data(), filter.size()) ==
             MOSQ_ERR_SUCCESS;
}

std::string EncodeTopicLevel(std::string_view key) {
  if (key.empty()) return "_";
  // Otherwise this key would share its topic with the empty key.
  if (key == "_") return "%5F";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(key.size());
  for (const char ch : key) {
    // Where char is signed, a byte above 127 would be negative and index kHex out of range below.
    const auto c = static_cast<unsigned char>(ch);
    if (c > ' ' && c <= '~' && c != '/' && c != '+' && c != '#' && c != '%') {
      out += ch;
    } else {
      out += '%';
      // High digit first: a space, 0x20, becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TopicKey(NotifyData& record, const TopicLayout& layout) {
  const std::string_view name = record.GetClassName().view();
  if (name == "CNmeaRecord")
    return std::string(static_cast<CNmeaRecord&>(record).GetUserNameA().view());
  if (name == "CRtcmOnlineStatus")
    return std::string(
        static_cast<CRtcmOnlineStatus&>(record).GetUserNameA().view());
  if (name == "CVRPStatus")
    return std::string(static_cast<CVRPStatus&>(record).GetSetName().view());
  if (name == "NetStationList") return layout.network;
  // TopicFor encodes this as "_", so the topic still ends in a non-empty level.
  return "";
}

std::string TopicFor(NotifyData& record, const TopicLayout& layout) {
  return layout.prefix + "/" + std::string(record.GetClassName().view()) + "/" +
         EncodeTopicLevel(TopicKey(record, layout));
}

bool IsStateClass(std::string_view class_name) {
  return class_name == "NetStationList" || class_name == "CRtcmOnlineStatus" ||
         class_name == "CVRPStatus";
}

}  // namespace gnssrec::mqtt
