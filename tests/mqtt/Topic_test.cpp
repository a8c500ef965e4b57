// SPDX-License-Identifier: BSD-2-Clause
// The topic layout: which key each class uses, and levels that stay one level
// and read back as the key.
#include "gnssrec/mqtt/Topic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gnssrec/gnssrec.h"

namespace gnssrec::mqtt {
namespace {

// Undoes the percent escapes without using the library, so an encoder error cannot cancel itself
// out. An escape needs two characters after the percent sign: %2F becomes the byte 0x2F, and i
// skips both digits. The lone underscore that stands for an empty key is not turned back.
std::string Decode(const std::string& level) {
  std::string out;
  for (size_t i = 0; i < level.size(); ++i) {
    if (level[i] == '%' && i + 2 < level.size()) {
      out += static_cast<char>(std::stoi(level.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += level[i];
    }
  }
  return out;
}

TEST(MqttTopic, LevelsAreSafeAndReadBack) {
  struct Case {
    std::string key;
    std::string level;
  };
  // A lone underscore stands for the empty key, so a key that is itself one underscore must be
  // escaped, while two are unambiguous. The key with a NUL gives its length, since the constructor
  // would otherwise stop at that byte.
  const Case cases[] = {
      {"alice", "alice"},
      {"", "_"},
      {"_", "%5F"},
      {"__", "__"},
      {"a/b", "a%2Fb"},
      {"+#", "%2B%23"},
      {"50%", "50%25"},
      {"two words", "two%20words"},
      {std::string("nul\0x", 5), "nul%00x"},
      {"\xE4\xFF", "%E4%FF"},
      {"\x7F~!", "%7F~!"},
  };
  for (const Case& c : cases) {
    const std::string level = EncodeTopicLevel(c.key);
    EXPECT_EQ(level, c.level) << "key=" << c.key;
    EXPECT_EQ(level.find_first_of("/+#"), std::string::npos) << level;
    // The empty key is left out because Decode returns its underscore as it is.
    if (c.key != "") {
      EXPECT_EQ(Decode(level), c.key) << "level=" << level;
    }
  }
}

template <typename T>
RecordPtr<T> Make() {
  return RecordPtr<T>(new T);
}

TEST(MqttTopic, EachClassUsesItsKeyAndStateIsRetained) {
  TopicLayout layout;
  // The slash in the prefix is kept, so a prefix may span several levels; in a key it is escaped.
  layout.prefix = "net/a";
  layout.network = "EUREF";
  auto nmea = Make<CNmeaRecord>();
  nmea->SetUserName("rover/7");
  auto online = Make<CRtcmOnlineStatus>();
  online->SetUserName("desk user");
  auto vrp = Make<CVRPStatus>();
  vrp->SetSetName("SAPOS");
  auto list = Make<NetStationList>();
  struct Case {
    // Borrowed from the RecordPtr objects above, which must outlive the table.
    NotifyData* record;
    const char* topic;
    bool state;
  };
  const Case cases[] = {
      {nmea.get(), "net/a/CNmeaRecord/rover%2F7", false},
      {online.get(), "net/a/CRtcmOnlineStatus/desk%20user", true},
      {vrp.get(), "net/a/CVRPStatus/SAPOS", true},
      {list.get(), "net/a/NetStationList/EUREF", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TopicFor(*c.record, layout), c.topic);
    EXPECT_EQ(IsStateClass(c.record->GetClassName().view()), c.state)
        << c.topic;
  }
  EXPECT_EQ(TopicFor(*nmea, TopicLayout{}), "gnssrec/CNmeaRecord/rover%2F7");
  // With no user name set the key is empty and becomes an underscore, so the last level is not
  // blank.
  auto anonymous = Make<CNmeaRecord>();
  EXPECT_EQ(TopicFor(*anonymous, TopicLayout{}), "gnssrec/CNmeaRecord/_");
}

}  // namespace
}  // namespace gnssrec::mqtt
