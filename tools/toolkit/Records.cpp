// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/Records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

namespace gnssrec::tool {
namespace {

// ---------------------------------------------------------------------------
// Reading JSON values, naming what is wrong. The first failure is kept.

class Reader {
 public:
  explicit Reader(std::string& error) : error_(error) {}

  bool ok() const { return error_.empty(); }
  void Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  void Int(const Json& v, int32_t& out, const std::string& where) {
    if (!v.is_number_integer()) return Fail(where + ": expected an integer");
    const bool is_unsigned = v.is_number_unsigned();
    if (is_unsigned
            ? v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)
            : (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)) {
      return Fail(where + ": " + ExcerptJson(v) +
                  " is outside the 32-bit range");
    }
    out = static_cast<int32_t>(v.get<int64_t>());
  }
  void Double(const Json& v, double& out, const std::string& where) {
    if (!DoubleFromJson(v, out)) Fail(where + ": expected a number");
  }
  void Bool(const Json& v, bool& out, const std::string& where) {
    if (!v.is_boolean()) return Fail(where + ": expected true or false");
    out = v.get<bool>();
  }
  void Text(const Json& v, CString& out, const std::string& where) {
    if (!v.is_string()) return Fail(where + ": expected a string");
    std::string bytes, why;
    if (!Utf8ToLatin1(v.get_ref<const std::string&>(), bytes, why)) {
      return Fail(where + ": " + why);
    }
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
      return Fail(where + ": text too long");
    }
    out = CString(std::move(bytes));
  }

 private:
  std::string& error_;
};

// ---------------------------------------------------------------------------
// Field tables. A row names a JSON key and says how to write it from, and
// read it into, a plain struct of the record's values; the struct's member
// initialisers are the defaults of absent keys.

template <typename T>
struct Row {
  const char* key;
  FieldKind kind;
  std::function<Json(const T&)> write;
  std::function<void(T&, const Json&, Reader&, const std::string&)> read;
  // Appends the JSON text of write()'s value straight to a buffer; when
  // empty, write()'s value is dumped.
  std::function<void(const T&, std::string&)> append = nullptr;
  std::vector<FieldInfo> (*items)() = nullptr;  // kList: one entry's fields
};

template <typename T>
using Table = std::vector<Row<T>>;

template <typename T>
Row<T> IntRow(const char* key, int32_t T::*m) {
  return {key, FieldKind::kInt, [m](const T& v) { return Json(v.*m); },
          [m](T& v, const Json& j, Reader& r, const std::string& where) {
            r.Int(j, v.*m, where);
          },
          [m](const T& v, std::string& out) { AppendJsonInteger(out, v.*m); }};
}

// An integer that must also lie in [lo, hi].
template <typename T>
Row<T> IntRow(const char* key, int32_t T::*m, int32_t lo, int32_t hi) {
  return {
      key, FieldKind::kInt, [m](const T& v) { return Json(v.*m); },
      [m, lo, hi](T& v, const Json& j, Reader& r, const std::string& where) {
        r.Int(j, v.*m, where);
        if (r.ok() && (v.*m < lo || v.*m > hi)) {
          r.Fail(where + ": " + std::to_string(v.*m) + " is outside " +
                 std::to_string(lo) + " ... " + std::to_string(hi));
        }
      },
      [m](const T& v, std::string& out) { AppendJsonInteger(out, v.*m); }};
}

template <typename T>
Row<T> DoubleRow(const char* key, double T::*m) {
  return {key, FieldKind::kDouble,
          [m](const T& v) { return DoubleToJson(v.*m); },
          [m](T& v, const Json& j, Reader& r, const std::string& where) {
            r.Double(j, v.*m, where);
          },
          [m](const T& v, std::string& out) { AppendJsonDouble(out, v.*m); }};
}

template <typename T>
Row<T> BoolRow(const char* key, bool T::*m) {
  return {
      key, FieldKind::kBool, [m](const T& v) { return Json(v.*m); },
      [m](T& v, const Json& j, Reader& r, const std::string& where) {
        r.Bool(j, v.*m, where);
      },
      [m](const T& v, std::string& out) { out += v.*m ? "true" : "false"; }};
}

template <typename T>
Row<T> TextRow(const char* key, CString T::*m) {
  return {key, FieldKind::kText,
          [m](const T& v) { return Json(Latin1ToUtf8((v.*m).view())); },
          [m](T& v, const Json& j, Reader& r, const std::string& where) {
            r.Text(j, v.*m, where);
          },
          [m](const T& v, std::string& out) {
            AppendJsonLatin1(out, (v.*m).view());
          }};
}

template <typename T>
Row<T> TripleRow(const char* key, double (T::*m)[3]) {
  return {
      key, FieldKind::kTriple,
      [m](const T& v) {
        return Json::array({DoubleToJson((v.*m)[0]), DoubleToJson((v.*m)[1]),
                            DoubleToJson((v.*m)[2])});
      },
      [m](T& v, const Json& j, Reader& r, const std::string& where) {
        double out[3];
        bool good = j.is_array() && j.size() == 3;
        for (size_t i = 0; good && i < 3; ++i) {
          good = DoubleFromJson(j[i], out[i]);
        }
        if (!good) return r.Fail(where + ": expected three numbers");
        std::copy(out, out + 3, v.*m);
      },
      [m](const T& v, std::string& out) {
        for (int i = 0; i < 3; ++i) {
          out += i == 0 ? '[' : ',';
          AppendJsonDouble(out, (v.*m)[i]);
        }
        out += ']';
      }};
}

template <typename T>
std::vector<FieldInfo> Describe(const Table<T>& table) {
  std::vector<FieldInfo> out;
  for (const Row<T>& row : table) {
    out.push_back(
        {row.key, row.kind,
         row.items != nullptr ? row.items() : std::vector<FieldInfo>{}});
  }
  return out;
}

template <typename T>
Json WriteObject(const T& values, const Table<T>& table) {
  Json j = Json::object();
  for (const Row<T>& row : table) j[row.key] = row.write(values);
  return j;
}

// The members of WriteObject's object as JSON text, each after a ','.
template <typename T>
void AppendMembers(const T& values, const Table<T>& table, std::string& out) {
  for (const Row<T>& row : table) {
    out += ",\"";
    out += row.key;
    out += "\":";
    if (row.append) {
      row.append(values, out);
    } else {
      out += row.write(values).dump(-1, ' ', false,
                                    Json::error_handler_t::replace);
    }
  }
}

// WriteObject's object as JSON text.
template <typename T>
void AppendObject(const T& values, const Table<T>& table, std::string& out) {
  const size_t open = out.size();
  AppendMembers(values, table, out);
  if (out.size() > open) {
    out[open] = '{';
  } else {
    out += '{';
  }
  out += '}';
}

// Whether `key` is `name`, byte by byte: the first bytes tell most keys
// apart, and the names are short.
bool SameKey(std::string_view key, const char* name) {
  size_t i = 0;
  for (; i < key.size(); ++i) {
    if (name[i] == '\0' || key[i] != name[i]) return false;
  }
  return name[i] == '\0';
}
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Reads the keys of `table` from `object` into `values`. Every other key is
// an error (they are mistakes, and silently dropping them would not write
// what was asked for), except those of `also_allowed`. `where` is the path
// of the object ("" for the record itself).
template <typename T>
void ReadObject(const Json& object, T& values, const Table<T>& table, Reader& r,
                const std::string& where,
                std::initializer_list<const char*> also_allowed = {}) {
  if (!object.is_object()) {
    return r.Fail((where.empty() ? "record" : where) + ": expected an object");
  }
  // Each member's row, found in one pass over the members (the first
  // member of a key, as find() would give it).
  constexpr size_t kMaxRows = 16;
  const Json* found[kMaxRows] = {};
  const bool few = table.size() <= kMaxRows;
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    size_t i = 0;
    while (i < table.size() && !SameKey(key, table[i].key)) ++i;
    if (i < table.size()) {
      if (few && found[i] == nullptr) found[i] = &value;
      continue;
    }
    bool known = false;
    for (const char* k : also_allowed) known = known || SameKey(key, k);
    if (!known) {
      return r.Fail((where.empty() ? "record" : where) + ": unknown field \"" +
                    Excerpt(key) + "\"");
    }
  }
  for (size_t i = 0; i < table.size(); ++i) {
    const Row<T>& row = table[i];
    const Json* value = few ? found[i] : nullptr;
    if (!few) {
      const auto it = object.find(row.key);
      value = it == object.end() ? nullptr : &*it;
    }
    if (value == nullptr) continue;
    row.read(values, *value, r,
             where.empty() ? row.key : where + "." + row.key);
    if (!r.ok()) return;
  }
}

// A list of objects, each read with its own table `table`.
template <typename T, typename E, const Table<E>& (*table)()>
Row<T> ListRow(const char* key, std::vector<E> T::*m) {
  return {key,
          FieldKind::kList,
          [m](const T& v) {
            Json list = Json::array();
            for (const E& e : v.*m) list.push_back(WriteObject(e, table()));
            return list;
          },
          [m](T& v, const Json& j, Reader& r, const std::string& key) {
            if (!j.is_array()) return r.Fail(key + ": expected an array");
            for (size_t i = 0; i < j.size() && r.ok(); ++i) {
              E e;
              ReadObject(j[i], e, table(), r,
                         key + "[" + std::to_string(i) + "]");
              (v.*m).push_back(e);
            }
          },
          [m](const T& v, std::string& out) {
            out += '[';
            bool first = true;
            for (const E& e : v.*m) {
              if (!first) out += ',';
              first = false;
              AppendObject(e, table(), out);
            }
            out += ']';
          },
          [] { return Describe(table()); }};
}

// ---------------------------------------------------------------------------
// NetStationList

struct StationValues {
  int32_t id = -1;
  CString name;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t antId = -1;
  bool used = true;
};

const Table<StationValues>& StationTable() {
  using S = StationValues;
  static const Table<S> table = {
      IntRow("id", &S::id),     TextRow("name", &S::name),
      DoubleRow("x", &S::x),    DoubleRow("y", &S::y),
      DoubleRow("z", &S::z),    IntRow("antId", &S::antId),
      BoolRow("used", &S::used)};
  return table;
}

struct StationListValues {
  int32_t issueOfNet = 0, issueOfUse = 0;
  std::vector<StationValues> stations;
};

const Table<StationListValues>& StationListTable() {
  using L = StationListValues;
  static const Table<L> table = {
      IntRow("issueOfNet", &L::issueOfNet),
      IntRow("issueOfUse", &L::issueOfUse),
      ListRow<L, StationValues, &StationTable>("stations", &L::stations)};
  return table;
}

StationListValues Get(NetStationList& list) {
  StationListValues v;
  v.issueOfNet = list.GetIssueOfNet();
  v.issueOfUse = list.GetIssueOfUse();
  for (long i = 0; i < list.GetCount(); ++i) {
    v.stations.push_back({static_cast<int32_t>(list.GetId(i)), list.GetName(i),
                          list.GetPosX(i), list.GetPosY(i), list.GetPosZ(i),
                          static_cast<int32_t>(list.GetAntId(i)),
                          list.bUsed(i)});
  }
  return v;
}

RecordPtr Build(const StationListValues& v) {
  auto* list = new NetStationList(v.issueOfNet, v.issueOfUse);
  RecordPtr record(list);
  for (const StationValues& s : v.stations) {
    list->AddStation(s.id, s.name, s.x, s.y, s.z, s.antId, s.used);
  }
  return record;
}

// ---------------------------------------------------------------------------
// CNmeaRecord

struct NmeaValues {
  CString sentence, userName, groupName;
  double receiveTime = 0.0, connectTime = 0.0;
  CString phoneNumber, creatorName;
};

const Table<NmeaValues>& NmeaTable() {
  using N = NmeaValues;
  static const Table<N> table = {TextRow("sentence", &N::sentence),
                                 TextRow("userName", &N::userName),
                                 TextRow("groupName", &N::groupName),
                                 DoubleRow("receiveTime", &N::receiveTime),
                                 DoubleRow("connectTime", &N::connectTime),
                                 TextRow("phoneNumber", &N::phoneNumber),
                                 TextRow("creatorName", &N::creatorName)};
  return table;
}

NmeaValues Get(CNmeaRecord& nmea) {
  return {CString(nmea.view()),      nmea.GetUserNameA(),
          nmea.GetStoredGroupName(), nmea.GetReceiveTime(),
          nmea.GetConnectTime(),     nmea.GetPhoneNumber(),
          nmea.GetCreatorName()};
}

RecordPtr Build(const NmeaValues& v) {
  auto* nmea = new CNmeaRecord;
  RecordPtr record(nmea);
  *nmea = v.sentence;
  nmea->SetUserName(v.userName);
  nmea->SetGroupName(v.groupName);
  nmea->SetReceiveTime(v.receiveTime);
  nmea->SetConnectTime(v.connectTime);
  nmea->SetPhoneNumber(v.phoneNumber);
  nmea->SetCreatorName(v.creatorName);
  return record;
}

// ---------------------------------------------------------------------------
// CRtcmOnlineStatus

struct OnlineValues {
  int32_t bmpIndex = -1;
  bool online = false;
  // The constructor takes the clock for both times; pack does not.
  double dialInTime = 0.0, hangUpTime = 0.0;
  int32_t roverSolution = 0;
  double percentFixed = -1.0;
  CString userName, phoneNumber;
  bool valid = false;
  int32_t vrsPrecision = 0;
  CString connection;
  bool virtualRefStation = false;
  double referencePosition[3] = {0, 0, 0};
  double roverPosition[3] = {0, 0, 0};
};

const Table<OnlineValues>& OnlineTable() {
  using O = OnlineValues;
  static const Table<O> table = {
      IntRow("bmpIndex", &O::bmpIndex),
      BoolRow("online", &O::online),
      DoubleRow("dialInTime", &O::dialInTime),
      DoubleRow("hangUpTime", &O::hangUpTime),
      IntRow("roverSolution", &O::roverSolution),
      DoubleRow("percentFixed", &O::percentFixed),
      TextRow("userName", &O::userName),
      TextRow("phoneNumber", &O::phoneNumber),
      BoolRow("valid", &O::valid),
      IntRow("vrsPrecision", &O::vrsPrecision),
      TextRow("connection", &O::connection),
      BoolRow("virtualRefStation", &O::virtualRefStation),
      TripleRow("referencePosition", &O::referencePosition),
      TripleRow("roverPosition", &O::roverPosition)};
  return table;
}

OnlineValues Get(CRtcmOnlineStatus& s) {
  OnlineValues v;
  v.bmpIndex = s.GetBmpIndex();
  v.online = s.IsOnline();
  v.dialInTime = s.GetDialInSeconds();
  v.hangUpTime = s.GetHangUpSeconds();
  v.roverSolution = static_cast<int32_t>(s.GetRoverSolution());
  v.percentFixed = s.GetPercentFixed();
  v.userName = s.GetUserNameA();
  v.phoneNumber = s.GetPhoneNumber();
  v.valid = s.IsValid();
  v.vrsPrecision = static_cast<int32_t>(s.VrsPrecision());
  v.connection = s.Connection();
  v.virtualRefStation = s.IsVirtualRefStation();
  s.ReferencePosition(v.referencePosition);
  s.RoverPosition(v.roverPosition);
  return v;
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

RecordPtr Build(const OnlineValues& v) {
  auto* s = new CRtcmOnlineStatus;
  RecordPtr record(s);
  double ref[3], rover[3];
  std::copy(v.referencePosition, v.referencePosition + 3, ref);
  std::copy(v.roverPosition, v.roverPosition + 3, rover);
  s->SetBmpIndex(v.bmpIndex);
  s->SetIsOnline(v.online);
  s->SetDialInSeconds(v.dialInTime);
  s->SetHangUpSeconds(v.hangUpTime);
  s->SetRoverSolution(
      static_cast<ARtcmOnlineStatus::ERoverSolution>(v.roverSolution));
  s->SetPercentFixed(v.percentFixed);
  SetTextExactly(*s, &CRtcmOnlineStatus::SetUserName, v.userName);
  SetTextExactly(*s, &CRtcmOnlineStatus::SetPhoneNumber, v.phoneNumber);
  s->SetValid(v.valid);
  s->SetVrsPrecision(
      static_cast<ARtcmOnlineStatus::ENetSolution>(v.vrsPrecision));
  s->SetConnection(v.connection);
  s->SetIsVirtualRefStation(v.virtualRefStation);
  s->SetReferencePosition(ref);
  s->SetRoverPosition(rover);
  return record;
}

// ---------------------------------------------------------------------------
// CVRPStatus

struct BaselineValues {
  int32_t station1 = 0, station2 = 0, numSats2 = 0;
  std::vector<unsigned char> sats;
};

Row<BaselineValues> SatsRow() {
  return {
      "sats", FieldKind::kByteList,
      [](const BaselineValues& b) {
        Json list = Json::array();
        for (unsigned char s : b.sats) list.push_back(s);
        return list;
      },
      [](BaselineValues& b, const Json& j, Reader& r,
         const std::string& where) {
        if (!j.is_array() || j.size() > CVRPStatus::kMaxSats) {
          return r.Fail(where +
                        ": expected an array of at most 24 satellite numbers");
        }
        for (const Json& sat : j) {
          if (!sat.is_number_integer() || sat.get<int64_t>() < 0 ||
              sat.get<int64_t>() > 255) {
            return r.Fail(where + ": " + ExcerptJson(sat) +
                          " is not a number from 0 to 255");
          }
          b.sats.push_back(static_cast<unsigned char>(sat.get<int64_t>()));
        }
      }};
}

const Table<BaselineValues>& BaselineTable() {
  using B = BaselineValues;
  static const Table<B> table = {IntRow("station1", &B::station1),
                                 IntRow("station2", &B::station2),
                                 IntRow("numSats2", &B::numSats2), SatsRow()};
  return table;
}

struct VrpStationValues {
  int32_t id = 0, numSats1 = 0, numSats2 = 0;
};

const Table<VrpStationValues>& VrpStationTable() {
  using S = VrpStationValues;
  static const Table<S> table = {IntRow("id", &S::id),
                                 IntRow("numSats1", &S::numSats1),
                                 IntRow("numSats2", &S::numSats2)};
  return table;
}

struct VrpValues {
  int32_t week = 0;
  double seconds = 0.0;
  std::vector<BaselineValues> baselines;
  std::vector<VrpStationValues> stations;
  CString setName = CString("Unknown");
};

const Table<VrpValues>& VrpTable() {
  using V = VrpValues;
  static const Table<V> table = {
      IntRow("week", &V::week, 0, 65535), DoubleRow("seconds", &V::seconds),
      ListRow<V, BaselineValues, &BaselineTable>("baselines", &V::baselines),
      ListRow<V, VrpStationValues, &VrpStationTable>("stations", &V::stations),
      TextRow("setName", &V::setName)};
  return table;
}

VrpValues Get(CVRPStatus& s) {
  VrpValues v;
  const Gps_Time t = s.GetGpsTime();
  v.week = t.week();
  v.seconds = t.seconds();
  for (int i = 0; i < s.GetNumBaselines(); ++i) {
    int s1 = 0, s2 = 0, n = 0, n2 = 0;
    unsigned char sats[CVRPStatus::kMaxSats];
    s.GetBaseline(static_cast<unsigned>(i), s1, s2);
    s.GetBaselineSats(static_cast<unsigned>(i), n, n2, sats);
    v.baselines.push_back(
        {s1, s2, n2, std::vector<unsigned char>(sats, sats + std::max(n, 0))});
  }
  for (int i = 0; i < s.GetNumStations(); ++i) {
    int id = 0, n1 = 0, n2 = 0;
    s.GetStation(static_cast<unsigned>(i), id);
    s.GetStationSats(static_cast<unsigned>(i), n1, n2);
    v.stations.push_back({id, n1, n2});
  }
  v.setName = s.GetSetName();
  return v;
}

RecordPtr Build(const VrpValues& v) {
  auto* s = new CVRPStatus;
  RecordPtr record(s);
  s->SetGpsTime(Gps_Time(static_cast<unsigned short>(v.week), v.seconds));
  for (const BaselineValues& b : v.baselines) {
    unsigned char sats[CVRPStatus::kMaxSats] = {};
    std::copy(b.sats.begin(), b.sats.end(), sats);
    s->AddBaseline(b.station1, b.station2, static_cast<int>(b.sats.size()),
                   b.numSats2, sats);
  }
  for (const VrpStationValues& st : v.stations) {
    s->AddStation(st.id, st.numSats1, st.numSats2);
  }
  s->SetSetName(v.setName);
  return record;
}

// ---------------------------------------------------------------------------
// One codec per registry class.

struct Codec {
  const char* class_name;
  Json (*to_json)(NotifyData&);
  RecordPtr (*from_json)(const Json&, Reader&);
  std::vector<FieldInfo> (*fields)();
  void (*append_members)(NotifyData&, std::string&);
};

template <typename Record, typename Values, const Table<Values>& (*table)()>
Codec MakeCodec(const char* class_name) {
  return {class_name,
          [](NotifyData& r) {
            return WriteObject(Get(static_cast<Record&>(r)), table());
          },
          [](const Json& j, Reader& r) -> RecordPtr {
            Values v;
            ReadObject(j, v, table(), r, "",
                       {"class", "offset", "version", "topic"});
            return r.ok() ? Build(v) : nullptr;
          },
          [] { return Describe(table()); },
          [](NotifyData& r, std::string& out) {
            AppendMembers(Get(static_cast<Record&>(r)), table(), out);
          }};
}

const Codec* CodecFor(const RecordKind& kind) {
  static const Codec codecs[] = {
      MakeCodec<NetStationList, StationListValues, &StationListTable>(
          "NetStationList"),
      MakeCodec<CNmeaRecord, NmeaValues, &NmeaTable>("CNmeaRecord"),
      MakeCodec<CRtcmOnlineStatus, OnlineValues, &OnlineTable>(
          "CRtcmOnlineStatus"),
      MakeCodec<CVRPStatus, VrpValues, &VrpTable>("CVRPStatus"),
  };
  for (const Codec& c : codecs) {
    if (std::strcmp(c.class_name, kind.class_name) == 0) return &c;
  }
  return nullptr;
}

// The deepest nesting of `line` outside strings, stopping as soon as it
// passes `limit`.
int NestingDepth(std::string_view line, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : line) {
    if (in_string) {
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
      if (deepest > limit) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Json RecordToJson(NotifyData& record, const RecordKind& kind) {
  const Codec* codec = CodecFor(kind);
  return codec ? codec->to_json(record) : Json::object();
}

std::vector<FieldInfo> RecordFields(const RecordKind& kind) {
  const Codec* codec = CodecFor(kind);
  return codec ? codec->fields() : std::vector<FieldInfo>{};
}

void AppendRecordMembers(NotifyData& record, const RecordKind& kind,
                         std::string& out) {
  if (const Codec* codec = CodecFor(kind)) codec->append_members(record, out);
}

void AppendDumpLine(NotifyData& record, const RecordKind& kind,
                    unsigned version, size_t offset, std::string& out) {
  out += "{\"class\":";
  AppendJsonString(out, kind.class_name);
  out += ",\"offset\":";
  AppendJsonInteger(out, static_cast<int64_t>(offset));
  out += ",\"version\":";
  AppendJsonInteger(out, version);
  AppendRecordMembers(record, kind, out);
  out += '}';
}

Json DumpLine(NotifyData& record, const RecordKind& kind, unsigned version,
              size_t offset) {
  std::string text;
  AppendDumpLine(record, kind, version, offset, text);
  return Json::parse(text);
}

RecordPtr RecordFromJson(const Json& object, std::string& error) {
  error.clear();
  if (!object.is_object()) {
    error = "expected a JSON object";
    return nullptr;
  }
  const auto it = object.find("class");
  if (it == object.end() || !it->is_string()) {
    error = "missing \"class\"";
    return nullptr;
  }
  const std::string& name = it->get_ref<const std::string&>();
  const RecordKind* kind = FindKind(name);
  const Codec* codec = kind ? CodecFor(*kind) : nullptr;
  if (codec == nullptr) {
    error = "class \"" + Excerpt(name) + "\" is not one the archive holds";
    return nullptr;
  }
  const auto version = object.find("version");
  if (version != object.end() &&
      !(version->is_number_unsigned() &&
        version->get<uint64_t>() <= kind->version_read)) {
    error = "version " + ExcerptJson(*version) + " is not one " + name +
            " has (0 ... " + std::to_string(kind->version_read) + ")";
    return nullptr;
  }
  Reader reader(error);
  RecordPtr record = codec->from_json(object, reader);
  if (!error.empty()) return nullptr;
  return record;
}

void WriteRecord(std::ostream& out, NotifyData& record) {
  const std::vector<unsigned char> bytes = StoreToBytes(record);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool StoresBackDifferently(const LoadResult& loaded, std::string_view bytes) {
  if (loaded.status != LoadStatus::kOk || !loaded.record ||
      loaded.version != loaded.kind->version_written) {
    return false;
  }
  const std::vector<unsigned char> again = StoreToBytes(*loaded.record);
  return again.size() != loaded.size ||
         std::memcmp(again.data(), bytes.data(), again.size()) != 0;
}

namespace {

// Builds a line's JSON value from the parser's events, as the parser's own
// builder does, and notes the first key an object repeats (the parser's
// builder would keep one of them silently). A new key is looked for among
// the members its object has so far: a record's objects have a few keys.
class LineBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit LineBuilder(Json& root) : root_(root) {}

  // Whether an object repeated a key, and the first such key.
  bool has_repeated() const { return has_repeated_; }
  const std::string& repeated() const { return repeated_; }

  bool null() { return Put(Json(nullptr)) != nullptr; }
  bool boolean(bool v) { return Put(Json(v)) != nullptr; }
  bool number_integer(number_integer_t v) { return Put(Json(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) { return Put(Json(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) {
    return Put(Json(v)) != nullptr;
  }
  bool string(string_t& v) { return Put(Json(std::move(v))) != nullptr; }
  bool binary(binary_t&) { return false; }  // JSON text has none
  bool start_object(std::size_t) {
    Json* object = Put(Json::object());
    // Room for a record's members at once: a member is a pair with a const
    // key, which the vector copies when it grows.
    object->get_ref<Json::object_t&>().reserve(16);
    open_.push_back(object);
    return true;
  }
  bool key(string_t& k) {
    if (!has_repeated_) {
      for (const auto& member : open_.back()->get_ref<Json::object_t&>()) {
        if (member.first == k) {
          has_repeated_ = true;
          repeated_ = k;
          break;
        }
      }
    }
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(Put(Json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) {
    return false;
  }

 private:
  // Places `v` in the innermost open array or object, else as the root.
  Json* Put(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    // Appended without the map's own look-up: key() has looked already
    // (and a line with a repeated key is refused as a whole).
    auto& members = parent.get_ref<Json::object_t&>();
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }

  Json& root_;
  // The open arrays and objects, innermost last. A member's place stays put
  // while it is open: its parent grows only after it is closed.
  std::vector<Json*> open_;
  std::string key_;  // the key of the object member whose value comes next
  bool has_repeated_ = false;
  std::string repeated_;
};

}  // namespace

// The lines dump writes, and most lines anyone writes, read without the
// JSON library's parser: JSON whose strings are printable ASCII without
// escapes, whose integers have at most 18 digits and whose other numbers
// are within range, with no key repeated in an object. Read builds the very
// value the library's parser builds from such a line, and returns false on
// anything else (an escape, another byte in a string, a longer integer, a
// repeated key, nesting deeper than kMaxJsonDepth, any error), which the
// library's parser then reads, giving the result and the message.
class PlainLine {
 public:
  explicit PlainLine(std::string_view line)
      : p_(line.data()), end_(line.data() + line.size()) {}

  bool Read(Json& out) {
    SkipSpace();
    if (!Value(out)) return false;
    SkipSpace();
    return p_ == end_;
  }

 private:
  bool At(char c) const { return p_ < end_ && *p_ == c; }
  bool AtDigit() const { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; }
  void SkipSpace() {
    while (p_ < end_ &&
           (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
      ++p_;
    }
  }

  bool Value(Json& out) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return Open() && Object(out) && Close();
      case '[':
        return Open() && Array(out) && Close();
      case '"': {
        std::string_view text;
        if (!String(text)) return false;
        out = std::string(text);
        return true;
      }
      case 't':
        return Literal("true", Json(true), out);
      case 'f':
        return Literal("false", Json(false), out);
      case 'n':
        return Literal("null", Json(nullptr), out);
      default:
        return Number(out);
    }
  }

  bool Open() { return ++depth_ <= kMaxJsonDepth; }
  bool Close() {
    --depth_;
    return true;
  }

  bool Literal(std::string_view word, Json value, Json& out) {
    if (static_cast<size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    out = std::move(value);
    return true;
  }

  // At the opening quote. Printable ASCII but '"' and '\\' up to the
  // closing quote (0x7F, which JSON allows, goes to the parser as well).
  bool String(std::string_view& text) {
    const char* start = ++p_;
    const void* quote =
        std::memchr(start, '"', static_cast<size_t>(end_ - start));
    if (quote == nullptr) return false;
    text = std::string_view(
        start, static_cast<size_t>(static_cast<const char*>(quote) - start));
    if (!PlainJsonText(text)) return false;
    p_ = static_cast<const char*>(quote) + 1;
    return true;
  }

  bool Object(Json& out) {
    ++p_;
    // An object that `out` already is keeps its room: the caller's value for
    // the line before.
    if (out.is_object()) {
      out.get_ref<Json::object_t&>().clear();
    } else {
      out = Json::object();
    }
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(16);  // a pair with a const key is copied when it grows
    SkipSpace();
    if (At('}')) {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      std::string_view key;
      if (!At('"') || !String(key)) return false;
      for (const auto& member : members) {
        if (SameKey(member.first, key)) return false;
      }
      SkipSpace();
      if (!At(':')) return false;
      ++p_;
      SkipSpace();
      members.emplace_back(std::string(key), Json());
      // members does not grow while its last value is read.
      if (!Value(members.back().second)) return false;
      SkipSpace();
      if (At(',')) {
        ++p_;
      } else if (At('}')) {
        ++p_;
        return true;
      } else {
        return false;
      }
    }
  }

  bool Array(Json& out) {
    ++p_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    SkipSpace();
    if (At(']')) {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      items.emplace_back();
      if (!Value(items.back())) return false;
      SkipSpace();
      if (At(',')) {
        ++p_;
      } else if (At(']')) {
        ++p_;
        return true;
      } else {
        return false;
      }
    }
  }

  // JSON's number grammar. An integer as the library holds it: unsigned when
  // not negative; at most 18 digits, so that it fits either way.
  bool Number(Json& out) {
    const char* start = p_;
    const bool negative = At('-');
    if (negative) ++p_;
    if (!AtDigit()) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (AtDigit()) ++p_;
    }
    const char* whole_end = p_;
    bool is_float = false;
    if (At('.')) {
      is_float = true;
      ++p_;
      if (!AtDigit()) return false;
      while (AtDigit()) ++p_;
    }
    if (At('e') || At('E')) {
      is_float = true;
      ++p_;
      if (At('+') || At('-')) ++p_;
      if (!AtDigit()) return false;
      while (AtDigit()) ++p_;
    }
    if (!is_float) {
      const char* digits = start + (negative ? 1 : 0);
      if (whole_end - digits > 18) return false;
      uint64_t v = 0;  // [0, 10^18)
      for (const char* d = digits; d < whole_end; ++d) {
        v = v * 10 + static_cast<uint64_t>(*d - '0');
      }
      out = negative ? Json(-static_cast<int64_t>(v)) : Json(v);
      return true;
    }
    // Correctly rounded, as the C library's strtod the parser uses; a
    // number out of range (both overflow and underflow) goes to the parser.
    double v = 0;
    const auto r = std::from_chars(start, p_, v);
    if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(v)) return false;
    out = v;
    return true;
  }

  const char* p_;
  const char* const end_;
  int depth_ = 0;  // arrays and objects open
};

bool ParseRecordLine(std::string_view line, Json& out, std::string& error) {
  if (PlainLine(line).Read(out)) return true;
  if (NestingDepth(line, kMaxJsonDepth) > kMaxJsonDepth) {
    error = "nested deeper than " + std::to_string(kMaxJsonDepth) +
            " levels, which no record holds";
    return false;
  }
  out = Json();
  LineBuilder builder(out);
  if (!Json::sax_parse(line.begin(), line.end(), &builder)) {
    error = "not valid JSON";
    return false;
  }
  if (builder.has_repeated()) {
    error = "key \"" + Excerpt(builder.repeated()) + "\" given twice";
    return false;
  }
  return true;
}

}  // namespace gnssrec::tool
