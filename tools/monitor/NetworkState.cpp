// SPDX-License-Identifier: BSD-2-Clause
#include "monitor/NetworkState.h"

#include <algorithm>
#include <cmath>

#include "toolkit/Records.h"
#include "toolkit/Sentences.h"

namespace gnssrec::tool::monitor {
namespace {

// Holds the latest known state of each rover and of the network, and renders it as Prometheus text
// and JSON. OnRecord counts each record, looks its rover up through Find and overwrites that
// rover's last fix or status, while the rover's SessionQuality accumulates figures over its
// sentences. Metrics and the JSON methods only read this state. There is no locking here, so
// callers on several threads must share a mutex, as the HTTP handlers do. Names taken from records
// are cut to kMaxText bytes while still Latin-1, so the cut cannot split a UTF-8 character.
std::string Held(const CString& text) {
  std::string bytes(text.GetString(), static_cast<size_t>(text.GetLength()));
  if (bytes.size() > NetworkState::kMaxText)
    bytes.resize(NetworkState::kMaxText);
  return Latin1ToUtf8(bytes);
}

double Since(Clock::time_point then, Clock::time_point now) {
  return std::chrono::duration<double>(now - then).count();
}

// A metric's family header.
void Family(std::string& out, const char* name, const char* type,
            const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// name carries its label set, if it has one, and label values must already be escaped. Non-finite
// values need the spellings of the Prometheus text format.
void Sample(std::string& out, const std::string& name, double value) {
  out += name;
  out += ' ';
  out += std::isfinite(value) ? ShortestDouble(value)
                              : (std::isnan(value) ? "NaN"
                                 : value > 0       ? "+Inf"
                                                   : "-Inf");
  out += '\n';
}

}  // namespace

// Backslash, quote and newline would otherwise end or corrupt a label: a"b becomes a\"b. Working
// byte by byte is fine for UTF-8, whose multi-byte characters contain no ASCII bytes.
std::string EscapeLabel(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Returns the rover for user, creating it on first sight, and marks it as heard from. The result
// is null when the table is full; otherwise it points into rovers_ and must not be kept across a
// call to Expire.
Rover* NetworkState::Find(const std::string& user, Clock::time_point now) {
  auto it = rovers_.find(user);
  if (it == rovers_.end()) {
    // Only a new user can be refused, and only after Expire has failed to make room. The counter
    // rises with each refused record, so one user sending 50 records to a full table adds 50.
    if (rovers_.size() >= settings_.max_rovers) {
      Expire(now);
      if (rovers_.size() >= settings_.max_rovers) {
        ++rovers_refused_;
        return nullptr;
      }
    }
    it = rovers_.emplace(user, Rover{}).first;
    it->second.user = user;
    // The session has no reference date and the default gap threshold. A rover that was forgotten
    // and returns starts its figures from zero.
    it->second.session = std::make_unique<SessionQuality>();
  }
  // Sentences and status records both come through here, so either kind keeps a rover from going
  // stale.
  it->second.last_seen = now;
  ++it->second.records;
  return &it->second;
}

void NetworkState::OnBroker(bool connected, uint64_t reconnects) {
  connected_ = connected;
  // reconnects is a running total that replaces the old one, not an increment; Metrics publishes
  // it as a counter, so it should not go down.
  reconnects_ = reconnects;
}

void NetworkState::OnUndecodable(const std::string& topic,
                                 const std::string& reason) {
  ++undecodable_;
  // Both the topic and the joined text are cut, so a long topic or reason cannot grow the stored
  // message without bound. Only the latest one is kept.
  std::string text = topic.substr(0, kMaxText) + ": " + reason;
  last_undecodable_ = text.substr(0, 2 * kMaxText);
}

void NetworkState::OnRecord(NotifyData& record, const RecordKind& kind,
                            Clock::time_point now) {
  // Counted before anything can return, so records of refused rovers and of classes not handled
  // below still show in the totals.
  ++records_total_;
  ++by_class_[kind.class_name];
  if (auto* s = dynamic_cast<CNmeaRecord*>(&record)) {
    ++sentences_by_kind_[SentenceKindName(s->GetType())];
    Rover* r = Find(Held(s->GetUserNameA()), now);
    if (r == nullptr) return;
    ++r->sentences;
    r->session->Add(*s, static_cast<size_t>(r->sentences));
    const double received = s->GetReceiveTime();
    double lat = 0, lon = 0, h = 0;
    // -1 stands for an absent value throughout: the JSON leaves such fields out and the metrics
    // skip them.
    int quality = -1, sats = -1;
    double hdop = -1, age = -1;
    int station = -1;
    bool fix = false, position = false;
    // A GGA with a quality is a fix report even without a position: an
    // invalid fix (quality 0) is news too. The last position then stays.
    if (s->GGA_GetQuality(quality)) {
      fix = true;
      position = s->GGA_GetPos(lat, lon, h);
      if (!s->GGA_GetNumSats(sats)) sats = -1;
      if (!s->GGA_GetHdop(hdop)) hdop = -1;
      if (!s->GGA_GetCorrectionAge(age)) age = -1;
      if (!s->GGA_GetStationID(station)) station = -1;
      if (age >= 0) {
        // Finds the first bound not below the age, so an age equal to a bound falls in that
        // bucket, as "le" requires. Ages past the last bound go to one extra slot, so age_counts_
        // needs one entry more than kAgeBuckets. Slots hold separate counts, and Metrics
        // accumulates them.
        size_t bucket = 0;
        while (bucket < std::size(kAgeBuckets) && age > kAgeBuckets[bucket])
          ++bucket;
        ++age_counts_[bucket];
        age_sum_ += age;
        ++age_count_;
      }
      r->kind = "GGA";
    } else if (s->GGK_GetPos(lat, lon, h)) {
      fix = position = true;
      if (!s->GGK_GetQuality(quality)) quality = -1;
      if (!s->GGK_GetNumSats(sats)) sats = -1;
      r->kind = "GGK";
    }
    // Other sentences have updated the counts and the session, but leave the last fix as it was.
    if (!fix) return;
    r->has_fix = true;
    // The whole set is replaced together, so a GGK, for which HDOP, age and station were not read,
    // clears those of an earlier GGA.
    r->quality = quality;
    r->fix_satellites = sats;
    r->hdop = hdop;
    r->age = age;
    r->station = station;
    if (position) {
      r->has_position = true;
      r->lat = lat * kRadToDeg;
      r->lon = lon * kRadToDeg;
      r->height = h;
    }
    // Updated even when the fix had no position, so the coordinates kept can be older than this
    // time.
    r->received = received;
    return;
  }
  if (auto* s = dynamic_cast<CRtcmOnlineStatus*>(&record)) {
    Rover* r = Find(Held(s->GetUserNameA()), now);
    if (r == nullptr) return;
    r->has_status = true;
    r->online = s->IsOnline();
    r->online_since = s->GetDialInSeconds();
    r->last_hang_up = s->GetHangUpSeconds();
    r->solution = static_cast<int>(s->GetRoverSolution());
    r->percent_fixed = s->GetPercentFixed();
    return;
  }
  if (auto* s = dynamic_cast<CVRPStatus*>(&record)) {
    const std::string name = Held(s->GetSetName());
    // The rover limit bounds this table too. Once it is full, names already present are still
    // updated and new ones are ignored.
    if (vrp_.size() < settings_.max_rovers || vrp_.count(name) != 0)
      vrp_[name] = RecordToJson(record, kind);
    return;
  }
  if (dynamic_cast<NetStationList*>(&record) != nullptr) {
    // Each list replaces the one before; nothing is merged.
    stations_ = RecordToJson(record, kind);
  }
}

void NetworkState::Expire(Clock::time_point now) {
  for (auto it = rovers_.begin(); it != rovers_.end();) {
    if (Since(it->second.last_seen, now) > settings_.forget_after) {
      // erase returns the next element; incrementing the erased iterator would be invalid.
      it = rovers_.erase(it);
    } else {
      ++it;
    }
  }
}

// A stale rover stays in the table and in the JSON until Expire removes it, but Metrics leaves it
// out of the online, quality and station counts.
bool NetworkState::Stale(const Rover& r, Clock::time_point now) const {
  return Since(r.last_seen, now) > settings_.stale_after;
}

std::string NetworkState::Metrics(Clock::time_point now) const {
  std::string out;
  size_t online = 0, stale = 0;
  uint64_t by_quality[10] = {};
  std::map<int, uint64_t> by_station;
  for (const auto& [user, r] : rovers_) {
    if (Stale(r, now)) {
      ++stale;
      continue;
    }
    // A status record decides once there has been one: a rover last reported off line is not
    // counted as online, even if fixes still arrive. Without a status, having reported a fix is
    // enough, an invalid one included.
    if (r.has_status ? r.online : r.has_fix) ++online;
    // The range test guards the ten-entry array, so a rover with a quality outside 0 to 9 appears
    // in no series here.
    if (r.has_fix && r.quality >= 0 && r.quality <= 9) ++by_quality[r.quality];
    if (r.has_fix && r.station >= 0) ++by_station[r.station];
  }
  Family(out, "gnssrec_rovers", "gauge", "Rovers known (online, stale or off)");
  Sample(out, "gnssrec_rovers", static_cast<double>(rovers_.size()));
  Family(out, "gnssrec_rovers_online", "gauge",
         "Rovers online and heard from within the stale time");
  Sample(out, "gnssrec_rovers_online", static_cast<double>(online));
  Family(out, "gnssrec_rovers_stale", "gauge",
         "Rovers not heard from within the stale time");
  Sample(out, "gnssrec_rovers_stale", static_cast<double>(stale));
  Family(out, "gnssrec_rovers_refused_total", "counter",
         "Rovers not kept because the most rovers were known");
  Sample(out, "gnssrec_rovers_refused_total",
         static_cast<double>(rovers_refused_));
  Family(out, "gnssrec_rovers_by_quality", "gauge",
         "Rovers by the fix quality of their last position (0 invalid, 1 GPS, "
         "2 DGPS, 4 RTK fixed, 5 RTK float, ...)");
  // Each quality is written even at zero, so a series does not vanish when its last rover leaves
  // it.
  for (int q = 0; q <= 9; ++q) {
    Sample(out,
           "gnssrec_rovers_by_quality{quality=\"" + std::to_string(q) + "\"}",
           static_cast<double>(by_quality[q]));
  }
  Family(out, "gnssrec_correction_age_seconds", "histogram",
         "Age of the differential corrections in the GGA sentences received");
  uint64_t cumulative = 0;
  for (size_t b = 0; b < std::size(kAgeBuckets); ++b) {
    // Prometheus buckets include all smaller ones. With two bounds and slot counts 3, 2 and 1, the
    // samples are 3, 5 and, for +Inf, 6, which equals the count sample.
    cumulative += age_counts_[b];
    Sample(out,
           "gnssrec_correction_age_seconds_bucket{le=\"" +
               ShortestDouble(kAgeBuckets[b]) + "\"}",
           static_cast<double>(cumulative));
  }
  cumulative += age_counts_[std::size(kAgeBuckets)];
  Sample(out, "gnssrec_correction_age_seconds_bucket{le=\"+Inf\"}",
         static_cast<double>(cumulative));
  Sample(out, "gnssrec_correction_age_seconds_sum", age_sum_);
  Sample(out, "gnssrec_correction_age_seconds_count",
         static_cast<double>(age_count_));
  Family(out, "gnssrec_records_received_total", "counter",
         "Records received, by class");
  for (const auto& [name, n] : by_class_) {
    Sample(
        out,
        "gnssrec_records_received_total{class=\"" + EscapeLabel(name) + "\"}",
        static_cast<double>(n));
  }
  Family(out, "gnssrec_sentences_received_total", "counter",
         "NMEA sentences received, by kind");
  for (const auto& [name, n] : sentences_by_kind_) {
    Sample(
        out,
        "gnssrec_sentences_received_total{kind=\"" + EscapeLabel(name) + "\"}",
        static_cast<double>(n));
  }
  Family(out, "gnssrec_undecodable_payloads_total", "counter",
         "Messages whose payload is no record");
  Sample(out, "gnssrec_undecodable_payloads_total",
         static_cast<double>(undecodable_));
  Family(out, "gnssrec_broker_connected", "gauge",
         "1 while connected to the broker");
  Sample(out, "gnssrec_broker_connected", connected_ ? 1 : 0);
  Family(out, "gnssrec_broker_reconnects_total", "counter",
         "Connections to the broker after the first");
  Sample(out, "gnssrec_broker_reconnects_total",
         static_cast<double>(reconnects_));
  Family(out, "gnssrec_station_rovers", "gauge",
         "Rovers whose last GGA names this reference station");
  // by_station is ordered by number, so the lowest stations get their own labels. With a limit of
  // 2 and stations 3, 7 and 9 having 1, 4 and 2 rovers, station 9 goes into "_other" with 2.
  size_t named = 0;
  uint64_t other = 0;
  for (const auto& [station, n] : by_station) {
    if (named++ < settings_.max_rover_labels) {
      Sample(
          out,
          "gnssrec_station_rovers{station=\"" + std::to_string(station) + "\"}",
          static_cast<double>(n));
    } else {
      other += n;
    }
  }
  if (other > 0)
    Sample(out, "gnssrec_station_rovers{station=\"_other\"}",
           static_cast<double>(other));
  Family(out, "gnssrec_rover_correction_age_seconds", "gauge",
         "Correction age of each rover's last GGA (rovers past the label "
         "bound are left out)");
  named = 0;
  for (const auto& [user, r] : rovers_) {
    // Skipping comes before the count, so rovers without an age or gone stale use up none of the
    // label allowance.
    if (!r.has_fix || r.age < 0 || Stale(r, now)) continue;
    if (named++ >= settings_.max_rover_labels) break;
    Sample(out,
           "gnssrec_rover_correction_age_seconds{user=\"" + EscapeLabel(user) +
               "\"}",
           r.age);
  }
  return out;
}

// Optional parts are omitted rather than sent as -1, so readers must test for each key. figures
// adds the full session object.
Json NetworkState::ToJson(const Rover& r, Clock::time_point now,
                          bool figures) const {
  Json j = Json::object();
  j["user"] = r.user;
  j["stale"] = Stale(r, now);
  // Rounded to the millisecond: 1.23456 becomes 1.235.
  j["seen_seconds_ago"] = std::round(Since(r.last_seen, now) * 1000) / 1000;
  j["records"] = r.records;
  j["sentences"] = r.sentences;
  if (r.has_status) {
    j["online"] = r.online;
    j["online_since"] = r.online_since;
    j["last_hang_up"] = r.last_hang_up;
    j["solution"] = r.solution;
    if (r.percent_fixed >= 0) j["percent_fixed"] = r.percent_fixed;
  }
  if (r.has_fix) {
    Json fix = Json::object();
    fix["kind"] = r.kind;
    if (r.quality >= 0) fix["quality"] = r.quality;
    if (r.age >= 0) fix["age"] = r.age;
    if (r.station >= 0) fix["station"] = r.station;
    if (r.fix_satellites >= 0) fix["satellites"] = r.fix_satellites;
    if (r.hdop >= 0) fix["hdop"] = r.hdop;
    // The position may come from an earlier sentence than the quality beside it: after an invalid
    // fix, quality 0 stands next to the last known coordinates.
    if (r.has_position) {
      fix["lat_deg"] = r.lat;
      fix["lon_deg"] = r.lon;
      fix["height"] = r.height;
    }
    fix["received"] = r.received;
    j["last_fix"] = fix;
  }
  if (r.session != nullptr && r.session->held_seconds() > 0) {
    const auto& q = r.session->qualities();
    // Quality 4 is RTK fixed. 30 s of it in 40 s held gives 0.75; a rover that never reported it
    // gets 0, and the test above avoids dividing by zero.
    const auto fixed = q.find(4);
    j["rtk_fixed_share"] = (fixed == q.end() ? 0.0 : fixed->second.seconds) /
                           r.session->held_seconds();
  }
  // Figures copies all its tables, so this is done only when a single rover is asked for.
  if (figures && r.session != nullptr)
    j["session"] = SessionFiguresJson(r.session->Figures());
  return j;
}

Json NetworkState::RoversJson(Clock::time_point now) const {
  Json all = Json::array();
  for (const auto& [user, r] : rovers_) all.push_back(ToJson(r, now, false));
  return all;
}

Json NetworkState::RoverJson(const std::string& user,
                             Clock::time_point now) const {
  const auto it = rovers_.find(user);
  // Null tells the caller that the user is unknown, which the HTTP handler answers with a 404.
  if (it == rovers_.end()) return nullptr;
  return ToJson(it->second, now, true);
}

Json NetworkState::NetworkJson() const {
  Json j = Json::object();
  // Created up front so the key is present as an empty array before any status arrives, whereas
  // station_list appears only once a list has been received.
  j["vrp_status"] = Json::array();
  for (const auto& [name, v] : vrp_) j["vrp_status"].push_back(v);
  if (!stations_.is_null()) j["station_list"] = stations_;
  j["undecodable_payloads"] = undecodable_;
  if (!last_undecodable_.empty()) j["last_undecodable"] = last_undecodable_;
  j["broker_connected"] = connected_;
  return j;
}

}  // namespace gnssrec::tool::monitor
