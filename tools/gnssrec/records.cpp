/*
 * Converts archive records between stored bytes, NotifyData objects and JSON. Reading goes through
 * ReadRecord, which identifies the class from the header, loads the object and stores it again to
 * judge whether it was complete, and then RecordToJson. Writing goes the other way:
 * ParseRecordLine, RecordFromJson, StoreRecord. One table of classes drives the identification,
 * and the class name picks the JSON code. While a record is built from JSON, all field readers
 * share one error string; the first failure stays in it and makes RecordFromJson drop the record.
 */
#include "records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

namespace gnssrec::tool {
namespace {

// One row for each class the archive can hold. A new row also needs a branch in RecordToJson and
// in RecordFromJson, which choose by name.
struct ClassInfo {
  const char* name;
  unsigned long tag;
  // The newest version this program can load; ReadRecord refuses a higher one and marks a lower
  // one as older.
  unsigned short version;
  // Returns a new object that the caller must take over; ReadRecord puts it into a RecordPtr at
  // once.
  std::function<NotifyData*()> make;
};

// Covers the characters of the name without the closing NUL. ReadRecord compares the result with
// the checksum in a record's header.
unsigned long Checksum(const char* name) {
  return NameCrc(reinterpret_cast<const unsigned char*>(name),
                 static_cast<unsigned>(std::strlen(name)));
}

// Built on the first call and never changed afterwards, so pointers to its rows stay valid until
// the program ends.
const std::vector<ClassInfo>& Classes() {
  static const std::vector<ClassInfo> classes = {
      {"NetStationList", NetStationList::kTag, NetStationList::kVersion,
       [] { return new NetStationList; }},
      {"CNmeaRecord", CNmeaRecord::kTag, CNmeaRecord::kVersion,
       [] { return new CNmeaRecord; }},
      {"CRtcmOnlineStatus", CRtcmOnlineStatus::kTag,
       CRtcmOnlineStatus::kVersion, [] { return new CRtcmOnlineStatus; }},
      {"CVRPStatus", CVRPStatus::kTag, CVRPStatus::kVersion,
       [] { return new CVRPStatus; }},
  };
  return classes;
}

// The match is exact and case-sensitive; nullptr means the archive has no such class.
const ClassInfo* FindClass(const std::string& name) {
  for (const ClassInfo& c : Classes()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

Json Text(const CString& s) { return Latin1ToUtf8(s.view()); }

// Reads three doubles, so v must point to at least that many.
Json Triple(const double* v) {
  return Json::array(
      {DoubleToJson(v[0]), DoubleToJson(v[1]), DoubleToJson(v[2])});
}

// ---------------------------------------------------------------------------
// JSON -> record: typed field readers that name what is wrong.

class Reader {
 public:
  // Keeps references to both arguments, so they must outlive the reader. The error string has to
  // be empty at the start, because ok() judges by it.
  Reader(const Json& object, std::string& error)
      : object_(object), error_(error) {}

  bool ok() const { return error_.empty(); }
  // Keeps the first message and ignores later ones, so a builder can go on reading after a failure
  // and the user still learns which field went wrong first.
  void Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  // Each getter leaves `out` unchanged when the key is absent.
  void Int(const char* key, int32_t& out) { IntIn(object_, key, out, key); }
  void Bool(const char* key, bool& out) { BoolIn(object_, key, out, key); }
  void Double(const char* key, double& out) {
    DoubleIn(object_, key, out, key);
  }
  void Text(const char* key, CString& out) { TextIn(object_, key, out, key); }
  // The numbers are stored one by one, so a bad second number leaves the first already written.
  // That does no harm to the output, since a failed record is not returned.
  void Triple(const char* key, double* out) {
    const Json* v = Find(object_, key);
    if (v == nullptr) return;
    if (!v->is_array() || v->size() != 3)
      return Fail(std::string(key) + ": expected three numbers");
    for (size_t i = 0; i < 3; ++i) {
      if (!DoubleFromJson((*v)[i], out[i]))
        return Fail(std::string(key) + ": expected three numbers");
    }
  }
  // Returns nullptr both for an absent key and for a value of the wrong type; only the second sets
  // the error. Callers can therefore skip the loop in both cases.
  const Json* Array(const char* key) {
    const Json* v = Find(object_, key);
    if (v != nullptr && !v->is_array()) {
      Fail(std::string(key) + ": expected an array");
      return nullptr;
    }
    return v;
  }

  // The key is what is looked up in obj, and where is the path shown in messages, such as
  // stations[2].id. The same split holds for the other readers that take both.
  void IntIn(const Json& obj, const char* key, int32_t& out,
             const std::string& where) {
    const Json* v = Find(obj, key);
    if (v == nullptr) return;
    // A number written with a fraction or exponent is not an integer for the parser, so 5.0 is
    // refused here too.
    if (!v->is_number_integer()) return Fail(where + ": expected an integer");
    // Large values must be compared as unsigned: 18446744073709551615 read as int64_t would turn
    // into -1 and pass the signed check. Compared as uint64_t it exceeds 2147483647 and is
    // refused.
    const bool is_unsigned = v->is_number_unsigned();
    if (is_unsigned ? v->get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)
                    : (v->get<int64_t>() < INT32_MIN ||
                       v->get<int64_t>() > INT32_MAX)) {
      return Fail(where + ": " + ExcerptJson(*v) +
                  " is outside the 32-bit range");
    }
    out = static_cast<int32_t>(v->get<int64_t>());
  }
  void DoubleIn(const Json& obj, const char* key, double& out,
                const std::string& where) {
    const Json* v = Find(obj, key);
    if (v == nullptr) return;
    if (!DoubleFromJson(*v, out)) Fail(where + ": expected a number");
  }
  void BoolIn(const Json& obj, const char* key, bool& out,
              const std::string& where) {
    const Json* v = Find(obj, key);
    if (v == nullptr) return;
    if (!v->is_boolean()) return Fail(where + ": expected true or false");
    out = v->get<bool>();
  }
  void TextIn(const Json& obj, const char* key, CString& out,
              const std::string& where) {
    const Json* v = Find(obj, key);
    if (v == nullptr) return;
    if (!v->is_string()) return Fail(where + ": expected a string");
    // JSON text is UTF-8 and the record holds Latin-1, so a character with no Latin-1 code is an
    // error. An é, two bytes in the JSON, becomes the single byte E9.
    std::string bytes, why;
    if (!Utf8ToLatin1(v->get_ref<const std::string&>(), bytes, why))
      return Fail(where + ": " + why);
    // The limit applies to the converted bytes, which are what the CString holds.
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
      return Fail(where + ": text too long");
    out = CString(std::move(bytes));
  }

  // Keys of `obj` outside `known` are an error: they are mistakes, and
  // silently dropping them would not write what was asked for.
  void OnlyKeys(const Json& obj, std::initializer_list<const char*> known,
                const std::string& where) {
    // Comes before any field is read: it also establishes that obj is an object and not, say, a
    // number inside an array.
    if (!obj.is_object()) return Fail(where + ": expected an object");
    for (const auto& item : obj.items()) {
      bool found = false;
      for (const char* k : known) found = found || item.key() == k;
      if (!found) {
        return Fail(where + ": unknown field \"" + Excerpt(item.key()) + "\"");
      }
    }
  }

 private:
  // The pointer refers into obj and is valid as long as that is not changed.
  static const Json* Find(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  }

  const Json& object_;
  std::string& error_;
};

RecordPtr StationListFromJson(const Json& j, Reader& r) {
  // The keys offset and version are accepted, but no builder reads them.
  r.OnlyKeys(
      j, {"class", "offset", "version", "issueOfNet", "issueOfUse", "stations"},
      "record");
  int32_t net = 0, use = 0;
  r.Int("issueOfNet", net);
  r.Int("issueOfUse", use);
  auto* list = new NetStationList(net, use);
  // The smart pointer takes ownership right after the creation, so the list is freed if anything
  // below throws. The raw pointer stays only for calls to members of the class.
  RecordPtr record(list);
  if (const Json* stations = r.Array("stations")) {
    // Stops at the first bad station, so the message names the lowest index that failed.
    for (size_t i = 0; i < stations->size() && r.ok(); ++i) {
      const Json& s = (*stations)[i];
      const std::string where = "stations[" + std::to_string(i) + "]";
      r.OnlyKeys(s, {"id", "name", "x", "y", "z", "antId", "used"}, where);
      if (!r.ok()) break;
      NetStationInfo info;
      // A station without id or antId gets -1 for it, and one without used counts as used.
      int32_t id = -1, ant = -1;
      bool used = true;
      r.IntIn(s, "id", id, where + ".id");
      r.TextIn(s, "name", info.name, where + ".name");
      r.DoubleIn(s, "x", info.posX, where + ".x");
      r.DoubleIn(s, "y", info.posY, where + ".y");
      r.DoubleIn(s, "z", info.posZ, where + ".z");
      r.IntIn(s, "antId", ant, where + ".antId");
      // The values are only collected up to here; the station enters the list in one call, even
      // when a field failed, and then the loop ends.
      r.BoolIn(s, "used", used, where + ".used");
      list->AddStation(id, info.name, info.posX, info.posY, info.posZ, ant,
                       used);
    }
  }
  return record;
}

RecordPtr NmeaFromJson(const Json& j, Reader& r) {
  r.OnlyKeys(j,
             {"class", "offset", "version", "sentence", "userName", "groupName",
              "receiveTime", "connectTime", "phoneNumber", "creatorName"},
             "record");
  auto* nmea = new CNmeaRecord;
  RecordPtr record(nmea);
  // The setters below run for absent keys too, so a text not given is stored as empty and a time
  // not given as 0, whatever the constructor had set.
  CString sentence, user, group, phone, creator;
  double receive = 0.0, connect = 0.0;
  r.Text("sentence", sentence);
  r.Text("userName", user);
  r.Text("groupName", group);
  r.Double("receiveTime", receive);
  r.Double("connectTime", connect);
  r.Text("phoneNumber", phone);
  r.Text("creatorName", creator);
  *nmea = sentence;
  nmea->SetUserName(user);
  nmea->SetGroupName(group);
  nmea->SetReceiveTime(receive);
  nmea->SetConnectTime(connect);
  nmea->SetPhoneNumber(phone);
  nmea->SetCreatorName(creator);
  return record;
}

// The change-reporting text setters compare as C texts (strcmp), so a text
// that starts with a NUL byte would count as equal to the empty one and not
// be stored. Setting a text that differs from it as C text first makes the
// second call store exactly the bytes given.
void SetTextExactly(CRtcmOnlineStatus& s,
                    int (CRtcmOnlineStatus::*set)(CString),
                    const CString& text) {
  (s.*set)(CString(text.GetString()[0] == '\0' ? "x" : ""));
  (s.*set)(text);
}

RecordPtr OnlineFromJson(const Json& j, Reader& r) {
  r.OnlyKeys(j,
             {"class", "offset", "version", "bmpIndex", "online", "dialInTime",
              "hangUpTime", "roverSolution", "percentFixed", "userName",
              "phoneNumber", "valid", "vrsPrecision", "connection",
              "virtualRefStation", "referencePosition", "roverPosition"},
             "record");
  auto* s = new CRtcmOnlineStatus;
  RecordPtr record(s);
  // These defaults stand for absent keys: -1 for bmpIndex and percentFixed, 0 for the other
  // numbers, false for the flags.
  int32_t bmp = -1, solution = 0, precision = 0;
  bool online = false, valid = false, vrs = false;
  // The constructor takes the clock for both times; pack does not.
  double dial = 0.0, hang = 0.0, percent = -1.0;
  double ref[3] = {0, 0, 0}, rover[3] = {0, 0, 0};
  CString user, phone, connection;
  r.Int("bmpIndex", bmp);
  r.Bool("online", online);
  r.Double("dialInTime", dial);
  r.Double("hangUpTime", hang);
  r.Int("roverSolution", solution);
  r.Double("percentFixed", percent);
  r.Text("userName", user);
  r.Text("phoneNumber", phone);
  r.Bool("valid", valid);
  r.Int("vrsPrecision", precision);
  r.Text("connection", connection);
  r.Bool("virtualRefStation", vrs);
  r.Triple("referencePosition", ref);
  r.Triple("roverPosition", rover);
  s->SetBmpIndex(bmp);
  s->SetIsOnline(online);
  s->SetDialInSeconds(dial);
  s->SetHangUpSeconds(hang);
  // The number is cast without a check against the enumerators. RecordToJson casts it back to
  // int32_t, so JSON carries the plain number in both directions.
  s->SetRoverSolution(static_cast<ARtcmOnlineStatus::ERoverSolution>(solution));
  s->SetPercentFixed(percent);
  SetTextExactly(*s, &CRtcmOnlineStatus::SetUserName, user);
  SetTextExactly(*s, &CRtcmOnlineStatus::SetPhoneNumber, phone);
  s->SetValid(valid);
  s->SetVrsPrecision(static_cast<ARtcmOnlineStatus::ENetSolution>(precision));
  s->SetConnection(connection);
  s->SetIsVirtualRefStation(vrs);
  s->SetReferencePosition(ref);
  s->SetRoverPosition(rover);
  return record;
}

RecordPtr VrpFromJson(const Json& j, Reader& r) {
  r.OnlyKeys(j,
             {"class", "offset", "version", "week", "seconds", "baselines",
              "stations", "setName"},
             "record");
  auto* v = new CVRPStatus;
  RecordPtr record(v);
  int32_t week = 0;
  double seconds = 0.0;
  r.Int("week", week);
  // The week is stored as an unsigned short, where 65536 would wrap to 0. Fail does not leave the
  // function, so the cast below still runs, but the record is then dropped.
  if (week < 0 || week > 65535)
    r.Fail("week: " + std::to_string(week) + " is outside 0 ... 65535");
  r.Double("seconds", seconds);
  v->SetGpsTime(Gps_Time(static_cast<unsigned short>(week), seconds));
  if (const Json* baselines = r.Array("baselines")) {
    for (size_t i = 0; i < baselines->size() && r.ok(); ++i) {
      const Json& b = (*baselines)[i];
      const std::string where = "baselines[" + std::to_string(i) + "]";
      r.OnlyKeys(b, {"station1", "station2", "numSats2", "sats"}, where);
      if (!r.ok()) break;
      int32_t s1 = 0, s2 = 0, n2 = 0;
      r.IntIn(b, "station1", s1, where + ".station1");
      r.IntIn(b, "station2", s2, where + ".station2");
      r.IntIn(b, "numSats2", n2, where + ".numSats2");
      unsigned char sats[CVRPStatus::kMaxSats] = {};
      // The first satellite count has no key of its own: it is the length of sats. The second one
      // is read from numSats2.
      int n = 0;
      const auto it = b.find("sats");
      if (it != b.end()) {
        // The size has to be checked before the loop, because sats has room for kMaxSats entries
        // and n grows without a further test.
        if (!it->is_array() || it->size() > CVRPStatus::kMaxSats) {
          r.Fail(where +
                 ".sats: expected an array of at most 24 satellite numbers");
          break;
        }
        for (const Json& sat : *it) {
          // The type is tested first, as get would convert or throw on other values. An unsigned
          // number too large for int64_t turns negative in the conversion and is refused as well.
          if (!sat.is_number_integer() || sat.get<int64_t>() < 0 ||
              sat.get<int64_t>() > 255) {
            r.Fail(where + ".sats: " + ExcerptJson(sat) +
                   " is not a number from 0 to 255");
            // Leaves only the inner loop, so AddBaseline still runs with the numbers read so far.
            // The outer loop then ends on ok(), and the record is dropped.
            break;
          }
          sats[n++] = static_cast<unsigned char>(sat.get<int64_t>());
        }
      }
      v->AddBaseline(s1, s2, n, n2, sats);
    }
  }
  if (const Json* stations = r.Array("stations")) {
    for (size_t i = 0; i < stations->size() && r.ok(); ++i) {
      const Json& s = (*stations)[i];
      const std::string where = "stations[" + std::to_string(i) + "]";
      r.OnlyKeys(s, {"id", "numSats1", "numSats2"}, where);
      int32_t id = 0, n1 = 0, n2 = 0;
      r.IntIn(s, "id", id, where + ".id");
      r.IntIn(s, "numSats1", n1, where + ".numSats1");
      r.IntIn(s, "numSats2", n2, where + ".numSats2");
      v->AddStation(id, n1, n2);
    }
  }
  // An absent setName gives Unknown, whereas an empty string in the JSON is stored as empty.
  CString name("Unknown");
  r.Text("setName", name);
  v->SetSetName(name);
  return record;
}

// The deepest nesting of `line` outside strings, stopping as soon as it
// passes `limit`.
int NestingDepth(std::string_view line, int limit) {
  // An object holding one array gives 2. Surplus closing brackets can take depth below zero
  // without changing deepest; judging the balance is left to the parser.
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : line) {
    if (in_string) {
      // A backslash uses up the character after it, so an escaped quote does not end the string,
      // while a quote after two backslashes does.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // The result is then limit + 1, which is all the caller's comparison needs.
      if (deepest > limit) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

// On false, error says why and out must not be used: it may be untouched, discarded, or hold an
// object that lost one of two equal keys.
bool ParseRecordLine(std::string_view line, Json& out, std::string& error) {
  if (NestingDepth(line, kMaxJsonDepth) > kMaxJsonDepth) {
    error = "nested deeper than " + std::to_string(kMaxJsonDepth) +
            " levels, which no record holds";
    return false;
  }
  // The keys of each open object, to refuse a repeated one (the parser
  // would keep one of them silently).
  std::vector<std::set<std::string>> keys;
  std::string repeated;
  // Called by the parser at each event. It only observes: returning true keeps every value. Each
  // open object has its own set, so the same key in two different stations is no repetition.
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    if (event == E::object_start) {
      keys.emplace_back();
    } else if (event == E::object_end) {
      if (!keys.empty()) keys.pop_back();
    } else if (event == E::key && !keys.empty()) {
      // At a key event the parser passes the key itself as a string value.
      const std::string& key = parsed.get_ref<const std::string&>();
      // insert reports false for a key already in the set. Only the first repeated key is
      // remembered for the message.
      if (!keys.back().insert(key).second && repeated.empty()) repeated = key;
    }
    return true;
  };
  // The last argument turns exceptions off, so bad input comes back as a discarded value.
  out = Json::parse(line.begin(), line.end(), watch, false);
  if (out.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  if (!repeated.empty()) {
    error = "key \"" + Excerpt(repeated) + "\" given twice";
    return false;
  }
  return true;
}

// The names stand in the order of the class table and are copied once, on the first call.
const std::vector<std::string>& RecordClassNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const ClassInfo& c : Classes()) out.push_back(c.name);
    return out;
  }();
  return names;
}

// Returns the record as the archive holds it, header included, which lets ReadRecord compare the
// result with its input from the first byte.
std::string StoreRecord(NotifyData& record) {
  const long size = record.BinarySize();
  // A size of zero or below gives an empty buffer, where a plain cast of a negative value would
  // ask for a huge one.
  std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  // The archive writes straight into the string's own memory, so the string must not be resized
  // before Serialize is done.
  SOArchive out(bytes.data(), static_cast<uint32_t>(bytes.size()),
                SOArchive::kStoring);
  record.Serialize(out);
  // Cuts the buffer to what was really written, in case BinarySize announced more.
  bytes.resize(out.Used());
  return bytes;
}

// Reads the record at the start of bytes; more data may follow, and size tells how much belongs to
// this one. The tag, checksum and version are filled in as soon as there is a whole header, so a
// caller can show them even for a class it cannot load.
LoadedRecord ReadRecord(std::string_view bytes) {
  LoadedRecord result;
  // The header takes 10 bytes. With fewer, nothing is read and the result has no record.
  if (bytes.size() < 10) {
    result.status = LoadedRecord::Status::kShortHeader;
    return result;
  }
  // A separate archive reads the header, so the one made further down starts at byte 0 again and
  // Serialize meets the header itself.
  SOArchive header = SOArchive::ForLoading(bytes.data(), 10);
  header.ReadHeader(result.tag, result.checksum, result.version);
  const ClassInfo* info = nullptr;
  for (const ClassInfo& c : Classes()) {
    // Both values must match: a known tag with the checksum of another name counts as foreign.
    if (c.tag == result.tag && Checksum(c.name) == result.checksum) info = &c;
  }
  if (info == nullptr) {
    result.status = LoadedRecord::Status::kForeign;
    return result;
  }
  result.class_name = info->name;
  // A newer version may have a layout this program does not know, so it is named but not loaded,
  // and record stays unset.
  if (result.version > info->version) {
    result.status = LoadedRecord::Status::kTooNew;
    return result;
  }
  // The archive counts in 32 bits. A view of 4294967296 bytes is capped at 4294967295; a plain
  // cast would make it 0.
  const uint32_t available = bytes.size() > UINT32_MAX
                                 ? UINT32_MAX
                                 : static_cast<uint32_t>(bytes.size());
  SOArchive in = SOArchive::ForLoading(bytes.data(), available);
  result.record.reset(info->make());
  result.record->Serialize(in);
  result.size = in.Used();
  // The comparison below holds only for the current version, so an older record leaves here,
  // already loaded and with its size set.
  if (result.version < info->version) {
    result.status = LoadedRecord::Status::kOlder;
    return result;
  }
  // A complete record of the current version stores back to exactly the
  // bytes it was read from; one cut short by the end of the input stores
  // more than it read.
  const std::string again = StoreRecord(*result.record);
  // If the input ended after 40 bytes of a record that stores as 52, then 52 > 40 marks it as
  // truncated. When the length does not exceed what was read but the bytes differ, it is unusual.
  // The record stays available in both cases.
  if (again.size() > result.size) {
    result.status = LoadedRecord::Status::kTruncated;
  } else if (again != bytes.substr(0, result.size)) {
    result.status = LoadedRecord::Status::kUnusual;
  }
  return result;
}

// The name decides the static_cast, so it must be the one that belongs to this object, as
// ReadRecord returns it; a wrong one is undefined behaviour. An unknown name gives a null value.
Json RecordToJson(NotifyData& record, const std::string& class_name) {
  Json j;
  if (class_name == "NetStationList") {
    auto& list = static_cast<NetStationList&>(record);
    j["issueOfNet"] = list.GetIssueOfNet();
    j["issueOfUse"] = list.GetIssueOfUse();
    Json stations = Json::array();
    for (long i = 0; i < list.GetCount(); ++i) {
      // The JSON library turns a list of pairs that all begin with a string into an object, so
      // each station becomes one object in the array.
      stations.push_back({{"id", list.GetId(i)},
                          {"name", Text(list.GetName(i))},
                          {"x", DoubleToJson(list.GetPosX(i))},
                          {"y", DoubleToJson(list.GetPosY(i))},
                          {"z", DoubleToJson(list.GetPosZ(i))},
                          {"antId", list.GetAntId(i)},
                          {"used", list.bUsed(i)}});
    }
    j["stations"] = stations;
  } else if (class_name == "CNmeaRecord") {
    auto& nmea = static_cast<CNmeaRecord&>(record);
    j["sentence"] = Text(nmea);
    j["userName"] = Text(nmea.GetUserNameA());
    j["groupName"] = Text(nmea.GetStoredGroupName());
    j["receiveTime"] = DoubleToJson(nmea.GetReceiveTime());
    j["connectTime"] = DoubleToJson(nmea.GetConnectTime());
    j["phoneNumber"] = Text(nmea.GetPhoneNumber());
    j["creatorName"] = Text(nmea.GetCreatorName());
  } else if (class_name == "CRtcmOnlineStatus") {
    auto& s = static_cast<CRtcmOnlineStatus&>(record);
    double ref[3], rover[3];
    s.ReferencePosition(ref);
    s.RoverPosition(rover);
    j["bmpIndex"] = s.GetBmpIndex();
    j["online"] = s.IsOnline();
    j["dialInTime"] = DoubleToJson(s.GetDialInSeconds());
    j["hangUpTime"] = DoubleToJson(s.GetHangUpSeconds());
    j["roverSolution"] = static_cast<int32_t>(s.GetRoverSolution());
    j["percentFixed"] = DoubleToJson(s.GetPercentFixed());
    j["userName"] = Text(s.GetUserNameA());
    j["phoneNumber"] = Text(s.GetPhoneNumber());
    j["valid"] = s.IsValid();
    j["vrsPrecision"] = static_cast<int32_t>(s.VrsPrecision());
    j["connection"] = Text(s.Connection());
    j["virtualRefStation"] = s.IsVirtualRefStation();
    j["referencePosition"] = Triple(ref);
    j["roverPosition"] = Triple(rover);
  } else if (class_name == "CVRPStatus") {
    auto& v = static_cast<CVRPStatus&>(record);
    const Gps_Time t = v.GetGpsTime();
    j["week"] = t.week();
    j["seconds"] = DoubleToJson(t.seconds());
    Json baselines = Json::array();
    for (int i = 0; i < v.GetNumBaselines(); ++i) {
      int s1 = 0, s2 = 0, n = 0, n2 = 0;
      unsigned char sats[CVRPStatus::kMaxSats];
      v.GetBaseline(static_cast<unsigned>(i), s1, s2);
      v.GetBaselineSats(static_cast<unsigned>(i), n, n2, sats);
      Json list = Json::array();
      // Only the first n entries are filled and read. Their number is also how the first satellite
      // count reaches the JSON, since it gets no key.
      for (int k = 0; k < n; ++k) list.push_back(sats[k]);
      baselines.push_back({{"station1", s1},
                           {"station2", s2},
                           {"numSats2", n2},
                           {"sats", list}});
    }
    j["baselines"] = baselines;
    Json stations = Json::array();
    for (int i = 0; i < v.GetNumStations(); ++i) {
      int id = 0, n1 = 0, n2 = 0;
      v.GetStation(static_cast<unsigned>(i), id);
      v.GetStationSats(static_cast<unsigned>(i), n1, n2);
      stations.push_back({{"id", id}, {"numSats1", n1}, {"numSats2", n2}});
    }
    j["stations"] = stations;
    j["setName"] = Text(v.GetSetName());
  }
  return j;
}

// Returns nullptr exactly when error is set for the classes handled below; on success error is
// empty.
RecordPtr RecordFromJson(const Json& object, std::string& error) {
  // Needed because the reader takes any text already in error for a failure and would stop its
  // loops at once.
  error.clear();
  if (!object.is_object()) {
    error = "expected a JSON object";
    return nullptr;
  }
  const auto it = object.find("class");
  // A class that is not a string is reported in the same way as an absent one.
  if (it == object.end() || !it->is_string()) {
    error = "missing \"class\"";
    return nullptr;
  }
  const std::string name = it->get<std::string>();
  if (FindClass(name) == nullptr) {
    error = "class \"" + Excerpt(name) + "\" is not one the archive holds";
    return nullptr;
  }
  // The reader writes into the caller's string, so a failure in any builder is visible here
  // without a return code.
  Reader reader(object, error);
  RecordPtr record;
  if (name == "NetStationList") record = StationListFromJson(object, reader);
  if (name == "CNmeaRecord") record = NmeaFromJson(object, reader);
  if (name == "CRtcmOnlineStatus") record = OnlineFromJson(object, reader);
  if (name == "CVRPStatus") record = VrpFromJson(object, reader);
  // A builder returns its object even after a failure, partly filled. Returning nullptr here frees
  // it.
  if (!error.empty()) return nullptr;
  return record;
}

}  // namespace gnssrec::tool
