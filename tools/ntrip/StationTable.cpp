// SPDX-License-Identifier: BSD-2-Clause
#include "ntrip/StationTable.h"

#include <charconv>
#include <cmath>
#include <set>

#include "gnssrec/gnssrec.h"

namespace gnssrec::tool::ntrip {
namespace {

// Rounds to the nearest multiple of `step`, halves away from zero: 1.2346 with step 1e-3 gives
// round(1234.6) = 1235, then 1.235, to the precision of a double.
double Rounded(double v, double step) { return std::round(v / step) * step; }

// The result depends on the stations before it, through `taken`: the first "Bad Ems" becomes
// "BadEms", and a second one with id 17 becomes "BadEms_17". The ranges are tested on ASCII bytes,
// so the bytes of an accented UTF-8 letter are dropped whatever the locale.
std::string Mountpoint(const std::string& name, long long id,
                       std::set<std::string>& taken) {
  std::string m;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
        (b >= 'a' && b <= 'z') || c == '-' || c == '_')
      m += c;
  }
  // The cut comes before the id is added, so a suffix is kept whole and may take the name past 100
  // characters.
  if (m.size() > 100) m.resize(100);
  if (m.empty()) m = "STA" + std::to_string(id);
  if (taken.count(m) != 0) m += "_" + std::to_string(id);
  taken.insert(m);
  return m;
}

// The value of `key` in "k=v;k=v"; false when absent.
bool MiscValue(const std::string& misc, const std::string& key,
               std::string& value) {
  size_t at = 0;
  while (at <= misc.size()) {
    size_t end = misc.find(';', at);
    if (end == std::string::npos) end = misc.size();
    const std::string item = misc.substr(at, end - at);
    // rfind from position 0 matches only at the start of the item, and the '=' keeps "id" from
    // matching "idx=5". The first match wins; "id=" is found with an empty value, which Number
    // then refuses.
    if (item.rfind(key + "=", 0) == 0) {
      value = item.substr(key.size() + 1);
      return true;
    }
    at = end + 1;
  }
  return false;
}

// T picks the parser: int, long long or double. The whole text must be used up, but `value` may be
// written even when the result is false ("3x" stores 3), so callers use it only on true.
template <typename T>
bool Number(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

}  // namespace

std::vector<Json> SourcetableOfStations(const Json& list,
                                        const StationTableOptions& o) {
  std::vector<Json> entries;
  Json net = Json::object();
  net["line"] = 1;
  net["type"] = "NET";
  net["identifier"] = o.network;
  net["operator"] = o.network;
  net["authentication"] = "B";
  net["fee"] = "N";
  net["web_net"] = "";
  net["web_str"] = "";
  net["web_reg"] = "";
  net["misc"] = "issueOfNet=" + std::to_string(list.value("issueOfNet", 0)) +
                ";issueOfUse=" + std::to_string(list.value("issueOfUse", 0));
  entries.push_back(net);
  std::set<std::string> taken;
  const Json stations = list.value("stations", Json::array());
  for (const Json& s : stations) {
    const long long id = s.value("id", -1LL);
    const std::string name = s.value("name", std::string());
    double lat = 0, lon = 0, h = 0;
    EcefToWgs84(s.value("x", 0.0), s.value("y", 0.0), s.value("z", 0.0), lat,
                lon, h);
    Json e = Json::object();
    e["line"] = entries.size() + 1;
    e["type"] = "STR";
    e["mountpoint"] = Mountpoint(name, id, taken);
    e["identifier"] = name;
    e["format"] = o.format;
    e["format_details"] = "";
    e["carrier"] = 2;
    e["nav_system"] = o.nav_system;
    e["network"] = o.network;
    e["country"] = o.country;
    e["latitude"] = Rounded(lat, 1e-7);
    e["longitude"] = Rounded(lon, 1e-7);
    e["nmea"] = 0;
    e["solution"] = 0;
    e["generator"] = "gnssrec";
    e["compression"] = "none";
    e["authentication"] = "B";
    e["fee"] = "N";
    e["bitrate"] = 0;
    // These four values have no STR field of their own. StationsOfSourcetable needs all of them to
    // rebuild the station, so keys and format must change in both places together.
    e["misc"] = "id=" + std::to_string(id) +
                ";ant=" + std::to_string(s.value("antId", -1LL)) +
                ";used=" + (s.value("used", false) ? "1" : "0") +
                ";h=" + ShortestDouble(Rounded(h, 1e-4));
    entries.push_back(e);
  }
  return entries;
}

bool StationsOfSourcetable(const std::vector<Json>& entries, Json& list,
                           std::string& error) {
  // `list` is reset at once, but "stations" is added only after the last entry has been read;
  // after a failure it holds no stations.
  list = Json::object();
  list["class"] = "NetStationList";
  list["issueOfNet"] = 0;
  list["issueOfUse"] = 0;
  Json stations = Json::array();
  for (const Json& e : entries) {
    const std::string type = e.value("type", std::string());
    const std::string misc = e.value("misc", std::string());
    std::string v;
    if (type == "NET") {
      int n = 0;
      // An issue that is absent or not a whole number leaves what stands there: 0, or the value
      // from an earlier NET entry. With several NET entries the last readable value wins.
      if (MiscValue(misc, "issueOfNet", v) && Number(v, n))
        list["issueOfNet"] = n;
      if (MiscValue(misc, "issueOfUse", v) && Number(v, n))
        list["issueOfUse"] = n;
      continue;
    }
    if (type != "STR") continue;
    const std::string where =
        "line " + std::to_string(e.value("line", 0)) + ": ";
    long long id = 0, ant = 0;
    int used = 0;
    double h = 0;
    // `v` is reused, so each MiscValue must be followed by its own Number before the next lookup.
    // "id=7;ant=2;used=1;h=312.5" passes; "used=true" fails, because it is read as an int.
    if (!MiscValue(misc, "id", v) || !Number(v, id) ||
        !MiscValue(misc, "ant", v) || !Number(v, ant) ||
        !MiscValue(misc, "used", v) || !Number(v, used) ||
        !MiscValue(misc, "h", v) || !Number(v, h)) {
      error = where + "the STR entry of " +
              e.value("mountpoint", std::string()) +
              " has no id=, ant=, used= and h= in its misc field";
      return false;
    }
    double x = 0, y = 0, z = 0;
    Wgs84ToEcef(e.value("latitude", 0.0), e.value("longitude", 0.0), h, x, y,
                z);
    Json s = Json::object();
    s["id"] = id;
    // The name comes from the identifier because the mountpoint may have lost characters or gained
    // an id.
    s["name"] = e.value("identifier", std::string());
    // Rounding to a millimetre is finer than the table itself: a latitude step of 1e-7 degree is
    // about 11 mm on the ground, so the original coordinates need not come back exactly.
    s["x"] = Rounded(x, 1e-3);
    s["y"] = Rounded(y, 1e-3);
    s["z"] = Rounded(z, 1e-3);
    s["antId"] = ant;
    s["used"] = used != 0;
    stations.push_back(s);
  }
  list["stations"] = stations;
  return true;
}

}  // namespace gnssrec::tool::ntrip
