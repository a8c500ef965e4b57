// SPDX-License-Identifier: BSD-2-Clause
// The field descriptions the Python classes are made from against the JSON
// the tool writes for the same records.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "toolkit/Records.h"

namespace gnssrec::tool {
namespace {

// One record of each class, with an entry in every list, so that the
// descriptions of the entries are compared too.
const std::map<std::string, const char*> kRecords = {
    {"NetStationList",
     R"({"class":"NetStationList","issueOfNet":3,"stations":[{"id":1,"name":"A","x":1.5}]})"},
    {"CNmeaRecord", R"({"class":"CNmeaRecord","sentence":"$GPGGA,1*00"})"},
    {"CRtcmOnlineStatus", R"({"class":"CRtcmOnlineStatus","online":true})"},
    {"CVRPStatus",
     R"({"class":"CVRPStatus","week":2314,"baselines":[{"station1":1,"station2":2,"sats":[3,4]}],"stations":[{"id":7}]})"},
};

bool Holds(const Json& value, FieldKind kind) {
  switch (kind) {
    case FieldKind::kInt:
      return value.is_number_integer();
    case FieldKind::kDouble:
      return value.is_number_float();
    case FieldKind::kBool:
      return value.is_boolean();
    case FieldKind::kText:
      return value.is_string();
    case FieldKind::kTriple:
      return value.is_array() && value.size() == 3;
    case FieldKind::kByteList:
      return value.is_array() && !value.empty() &&
             value[0].is_number_unsigned();
    case FieldKind::kList:
      return value.is_array() && !value.empty() && value[0].is_object();
  }
  return false;
}

// `object` has exactly the keys of `fields`, in their order, each holding
// what its kind says.
void ExpectDescribes(const std::vector<FieldInfo>& fields, const Json& object,
                     const std::string& where) {
  ASSERT_EQ(object.size(), fields.size()) << where << ": " << object.dump();
  size_t i = 0;
  for (const auto& item : object.items()) {
    const FieldInfo& f = fields[i++];
    EXPECT_EQ(item.key(), f.key) << where;
    EXPECT_TRUE(Holds(item.value(), f.kind)) << where << "." << f.key;
    EXPECT_EQ(f.kind == FieldKind::kList, !f.items.empty()) << where;
    if (f.kind == FieldKind::kList && Holds(item.value(), f.kind)) {
      ExpectDescribes(f.items, item.value()[0], where + "." + f.key + "[0]");
    }
  }
}

TEST(RecordFields, DescribeTheJsonOfEveryRegisteredClass) {
  for (const RecordKind& kind : RecordKinds()) {
    const auto it = kRecords.find(kind.class_name);
    ASSERT_NE(it, kRecords.end()) << kind.class_name << " has no sample here";
    std::string error;
    RecordPtr record = RecordFromJson(Json::parse(it->second), error);
    ASSERT_NE(record, nullptr) << kind.class_name << ": " << error;
    ExpectDescribes(RecordFields(kind), RecordToJson(*record, kind),
                    kind.class_name);
  }
}

}  // namespace
}  // namespace gnssrec::tool
