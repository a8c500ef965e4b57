// SPDX-License-Identifier: BSD-2-Clause
// The figures an operator judges a rover session by, computed as the
// sentences arrive: time to the first fix and to RTK fixed, the share of
// time in each fix quality, fixed/float changes and the longest float and
// no-fix spells, the age of the corrections, the GGA cadence and its gaps,
// satellites and HDOP, the span and the distance. `gnssrec stats`, the
// session report and a live monitor read the same figures from here.
//
// Definitions (docs/stats.md says the same):
//  - Only GGA sentences (the library's NMEA_GGA) carry the figures. A *fix*
//    is a GGA the map formats draw: a quality other than 0 and a position
//    (see FixDecoder). Every other GGA is *without a fix*.
//  - Times: the first GGA with a time is placed by the reference when one
//    is given, else on the date of a GGK seen before it, else as a time of
//    day on day 0; every later GGA within half a day of the GGA before it,
//    so that a session runs on across midnight. A GGK date seen later dates
//    the whole session.
//  - Held time: each GGA's quality holds from its time until the next GGA's
//    time when that interval is in (0, gap]; longer intervals are gaps and
//    count for no quality. Shares are of the held time.
//  - Span: from the earliest to the latest GGA time. Distance: haversine on
//    the mean radius over consecutive fixes in the order received, legs
//    across GGA sentences without a fix and across gaps included.
//  - Quantiles are nearest-rank: the q-quantile of n values is the value of
//    rank ceil(q * n) in ascending order (rank 1 for q = 0).
//  - Spells: maximal runs of consecutive GGA of one quality that no gap
//    interrupts, measured by their held time.
#ifndef GNSSREC_TOOLS_MAPS_SESSIONQUALITY_H_
#define GNSSREC_TOOLS_MAPS_SESSIONQUALITY_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "maps/Fix.h"
#include "toolkit/JsonText.h"

namespace gnssrec::tool {

// Values seen, kept as value -> count: exact quantiles in memory bounded by
// the distinct values (a receiver writes few: ages in tenths of a second,
// HDOP in tenths).
class ValueCounts {
 public:
  void Add(double v);
  size_t count() const { return count_; }
  // The nearest-rank q-quantile, q in [0, 1]; nullopt when empty.
  std::optional<double> Quantile(double q) const;

 private:
  std::map<double, uint64_t> counts_;
  size_t count_ = 0;
};

struct SessionQualityOptions {
  std::optional<double> reference;  // dates every GGA (GPS seconds)
  double gap_seconds = 10.0;        // a longer GGA interval is a gap
};

// A GGA interval longer than the gap threshold.
struct CadenceGap {
  size_t line = 0;  // of the GGA after the gap, in its file
  double from = 0;  // the GGA times around the gap
  double to = 0;
};

// Per fix quality: the number GGA writes (any int, as "%u" stores it), or
// kUnreadableQuality when the field did not read.
constexpr int64_t kUnreadableQuality = INT64_MIN;
struct QualityTime {
  size_t gga = 0;        // GGA sentences
  double seconds = 0.0;  // held time
};

struct SessionFigures {
  static constexpr size_t kListedGaps = 100;
  static constexpr size_t kListedStations = 64;

  size_t lines = 0;            // every line taken, unreadable ones included
  size_t gga = 0;              // NMEA_GGA sentences
  size_t gga_refused = 0;      // a GGA header with another field count ("GGA?")
  size_t fixes = 0;            // GGA fixes
  size_t ggk = 0, adv110 = 0;  // their fixes, not in the figures below

  std::optional<double> start, end;  // earliest and latest GGA time
  bool dated = false;  // start and end are GPS calendar seconds; else day 0
  double span = 0.0;
  double distance = 0.0;                                       // metres
  std::optional<double> time_to_first_fix, time_to_rtk_fixed;  // from start

  std::map<int64_t, QualityTime> qualities;
  double held_seconds = 0.0;  // the sum of the qualities' seconds
  size_t fixed_to_float = 0, float_to_fixed = 0;
  double longest_float = 0.0, longest_no_fix = 0.0;

  ValueCounts age;        // of the corrections, every GGA that has one
  ValueCounts sats;       // GGA fixes
  ValueCounts hdop;       // GGA fixes
  ValueCounts intervals;  // between consecutive GGA times
  size_t gaps = 0;
  std::vector<CadenceGap> listed_gaps;  // the first kListedGaps
  std::set<int> stations;               // at most kListedStations
  double gap_seconds = 0.0;             // the threshold used

  // A time of the session as text: an ISO date-time when dated, else the
  // time of day, with "+Nd" for a later day than the first GGA's.
  std::string TimeText(double t) const;
};

class SessionQuality {
 public:
  explicit SessionQuality(const SessionQualityOptions& options = {});

  // Takes the next sentence; `line` is its number in its file.
  void Add(CNmeaRecord& record, size_t line);
  // A line that could not be read as a sentence.
  void AddUnreadable() { ++figures_.lines; }

  // The figures of everything taken so far, at any moment. The spells
  // still running count with what they held so far.
  SessionFigures Figures() const;
  // The held time of each quality so far, without the copy Figures makes.
  const std::map<int64_t, QualityTime>& qualities() const {
    return figures_.qualities;
  }
  double held_seconds() const { return figures_.held_seconds; }

 private:
  void AddGga(CNmeaRecord& record, size_t line);
  void EndRun();

  SessionQualityOptions options_;
  SessionFigures figures_;
  FixDecoder fixes_;
  std::optional<double> ggk_date_;       // the last GGK time, for dating
  double day_shift_ = 0.0;               // added to GGA times once dated
  std::optional<double> last_time_;      // the previous GGA's time (unshifted)
  std::optional<int64_t> last_quality_;  // the previous GGA's quality
  std::optional<Fix> last_fix_;
  std::optional<double> first_time_;  // the first GGA's time (unshifted)
  // The run of one quality in progress.
  int64_t run_quality_ = 0;
  double run_seconds_ = 0.0;
  bool in_run_ = false;
};

// The figures as one JSON object (the JSON Lines of `gnssrec stats`).
Json SessionFiguresJson(const SessionFigures& f);

// The name of a GGA fix quality: "invalid", "GPS", "DGPS", "PPS",
// "RTK fixed", "RTK float", "estimated", "manual", "simulated", else
// "quality N"; "unreadable" for kUnreadableQuality.
std::string GgaQualityName(int64_t quality);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_MAPS_SESSIONQUALITY_H_
