// SPDX-License-Identifier: BSD-2-Clause
// The state of a reference-station network as its records tell it: each
// rover's online status and last sentence, the VRP status records, the
// station list, and counts of what arrived. Fed one record at a time (from
// the broker), read as Prometheus metrics or as JSON at any moment.
//
// Memory is bounded by the rovers active: a rover silent for longer than
// `forget_after` seconds is dropped, and no more than `max_rovers` are kept
// (a new one past that is counted, not kept). Texts that come from rovers
// (user names, topics) are held at most kMaxText bytes long.
#ifndef GNSSREC_TOOLS_MONITOR_NETWORKSTATE_H_
#define GNSSREC_TOOLS_MONITOR_NETWORKSTATE_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "maps/SessionQuality.h"
#include "toolkit/JsonText.h"

namespace gnssrec::tool::monitor {

using Clock = std::chrono::steady_clock;

struct Settings {
  double stale_after = 30;     // seconds without a record: stale
  double forget_after = 3600;  // seconds without a record: dropped
  size_t max_rovers = 100000;
  // Rovers named in per-rover and per-station metric labels at most; the
  // rest are summed under user="_other".
  size_t max_rover_labels = 1000;
};

// What is known of one rover.
struct Rover {
  std::string user;  // UTF-8 (the record's 8-bit name read as Latin-1)
  Clock::time_point last_seen{};
  uint64_t records = 0, sentences = 0;
  // The last online status.
  bool has_status = false, online = false;
  double online_since = 0, last_hang_up = 0;  // GPS seconds
  int solution = 0;
  double percent_fixed = -1;  // -1: not said
  // The last fix report (a GGA or GGK).
  bool has_fix = false;
  std::string kind;  // "GGA", "GGK", ...
  int quality = -1, fix_satellites = -1, station = -1;
  double age = -1, hdop = -1;           // -1: not in the sentence
  bool has_position = false;            // the last one that had one:
  double lat = 0, lon = 0, height = 0;  // degrees, metres
  double received = 0;                  // GPS seconds, as the record says
  // The session's figures as `gnssrec stats` computes them, updated with
  // every sentence.
  std::unique_ptr<SessionQuality> session;
};

class NetworkState {
 public:
  static constexpr size_t kMaxText = 256;

  explicit NetworkState(Settings settings = {}) : settings_(settings) {}

  // One record from `topic`, received at `now`.
  void OnRecord(NotifyData& record, const RecordKind& kind,
                Clock::time_point now);
  // A payload that is no record this library reads.
  void OnUndecodable(const std::string& topic, const std::string& reason);
  // The broker connection as the client last said: connected or not, and
  // the connections after the first.
  void OnBroker(bool connected, uint64_t reconnects);

  // Drops the rovers silent for longer than forget_after.
  void Expire(Clock::time_point now);

  // The Prometheus text exposition of the state at `now`.
  std::string Metrics(Clock::time_point now) const;
  // [{"user":..., ...}, ...], sorted by user; of the session figures only
  // the share of time in RTK fixed.
  Json RoversJson(Clock::time_point now) const;
  // One rover with every figure of its session, or null when unknown.
  Json RoverJson(const std::string& user, Clock::time_point now) const;
  // The VRP status records and the station list.
  Json NetworkJson() const;

  size_t rovers() const { return rovers_.size(); }
  uint64_t records() const { return records_total_; }

 private:
  Rover* Find(const std::string& user, Clock::time_point now);
  Json ToJson(const Rover& r, Clock::time_point now, bool figures) const;
  bool Stale(const Rover& r, Clock::time_point now) const;

  Settings settings_;
  std::map<std::string, Rover> rovers_;
  uint64_t rovers_refused_ = 0;
  std::map<std::string, uint64_t> by_class_;
  std::map<std::string, uint64_t> sentences_by_kind_;
  uint64_t records_total_ = 0;
  uint64_t undecodable_ = 0;
  std::string last_undecodable_;
  bool connected_ = false;
  uint64_t reconnects_ = 0;
  std::map<std::string, Json> vrp_;  // by station set name
  Json stations_;                    // the last station list
  // Correction ages of every GGA received, as a histogram.
  static constexpr double kAgeBuckets[] = {0.5, 1, 2, 5, 10, 30, 60};
  uint64_t age_counts_[sizeof kAgeBuckets / sizeof kAgeBuckets[0] + 1] = {};
  double age_sum_ = 0;
  uint64_t age_count_ = 0;
};

// A Prometheus label value: '\' as "\\", '"' as "\"", a line end as "\n".
std::string EscapeLabel(const std::string& utf8);

}  // namespace gnssrec::tool::monitor

#endif  // GNSSREC_TOOLS_MONITOR_NETWORKSTATE_H_
