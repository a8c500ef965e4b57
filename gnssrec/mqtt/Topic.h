// SPDX-License-Identifier: BSD-2-Clause
// The topic layout records travel under: <prefix>/<ClassName>/<key>.
//
// The key names what the record is about: the user name for CNmeaRecord and
// CRtcmOnlineStatus, the station set name for CVRPStatus, and for
// NetStationList (which carries no name of its own) the network the
// publisher serves, from the layout. State-like records (NetStationList,
// CRtcmOnlineStatus, CVRPStatus) are published retained, so that a module
// that subscribes late gets the current state at once; sentences are not.
#ifndef GNSSREC_MQTT_TOPIC_H_
#define GNSSREC_MQTT_TOPIC_H_

#include <string>
#include <string_view>

#include "gnssrec/core/NotifyData.h"
#include "gnssrec/mqtt/Export.h"

namespace gnssrec::mqtt {

struct TopicLayout {
  std::string prefix = "gnssrec";
  std::string network = "default";  // the key of NetStationList
};

// One topic level that reads back as exactly `key`: the bytes '!' ... '~'
// stay as they are except '/', '+', '#' and '%', which (like every other
// byte, among them spaces, controls and bytes above 127) become "%XX" with
// two upper-case hex digits. An empty key is "_", and a key that is "_"
// itself becomes "%5F".
GNSSREC_MQTT_API std::string EncodeTopicLevel(std::string_view key);

// The key of `record` as described above (raw, not encoded); for a class
// outside the four, empty.
GNSSREC_MQTT_API std::string TopicKey(NotifyData& record,
                                      const TopicLayout& layout);

// layout.prefix + "/" + class name + "/" + EncodeTopicLevel(TopicKey(...)).
// The prefix is used as given (it may hold several levels).
GNSSREC_MQTT_API std::string TopicFor(NotifyData& record,
                                      const TopicLayout& layout);

// True when `name` is a topic a message may be published under: not empty,
// valid UTF-8 without NUL, no wildcard.
GNSSREC_MQTT_API bool IsValidTopicName(std::string_view name);
// True when `filter` is a filter one may subscribe to: not empty, valid
// UTF-8 without NUL, '+' only as a whole level, '#' only as the last level.
GNSSREC_MQTT_API bool IsValidTopicFilter(std::string_view filter);

// True for the classes published retained.
GNSSREC_MQTT_API bool IsStateClass(std::string_view class_name);

}  // namespace gnssrec::mqtt

#endif  // GNSSREC_MQTT_TOPIC_H_
