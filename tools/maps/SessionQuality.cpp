// SPDX-License-Identifier: BSD-2-Clause
#include "maps/SessionQuality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/Instant.h"
#include "toolkit/Sentences.h"

namespace gnssrec::tool {
namespace {

// Turns a rover's NMEA sentences into running session figures and renders them as JSON. Add passes
// GGA sentences to AddGga, which counts them, places them in time and credits the interval since
// the previous timed GGA to the quality run in progress; GGK sentences can date the session. The
// stored GGA times stay unshifted, and Figures applies the day shift and the running spell to a
// copy, so it can be called at any moment without disturbing the stream. Sentences must come in
// the order received, because intervals, distance and quality changes compare each one with its
// predecessor.
constexpr double kDay = 86400.0;
constexpr double kNoon = kDay / 2 - 0.5;  // places a first GGA on day 0
constexpr int kRtkFixed = 4, kRtkFloat = 5, kNoFix = 0;

// Seconds as hh:mm:ss.sss of their day, rounded to the millisecond, and the
// day's number.
std::string ClockText(double t, double& day) {
  // Rounding comes before the split into day and clock: 86399.9996 s becomes 86400000 ms, which is
  // 00:00:00.000 of day 1, not a clock reading of 24 hours.
  const double ms = std::nearbyint(t * 1000.0);
  day = std::floor(ms / 86400000.0);
  const double in_day = ms - day * 86400000.0;  // [0, 86399999]
  const long v = static_cast<long>(in_day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%03ld", v / 3600000,
                v / 60000 % 60, v / 1000 % 60, v % 1000);
  return buf;
}

}  // namespace

void ValueCounts::Add(double v) {
  // A NaN key would break the ordering the map relies on, and an infinity would become the
  // maximum.
  if (!std::isfinite(v)) return;
  ++counts_[v];
  ++count_;
}

std::optional<double> ValueCounts::Quantile(double q) const {
  if (count_ == 0) return std::nullopt;
  // For the values 1, 1, 2, 5 and q = 0.5 the rank is 2, and the walk stops at value 1, whose
  // count of 2 reaches it.
  const double rank = std::max(1.0, std::ceil(q * static_cast<double>(count_)));
  uint64_t seen = 0;
  for (const auto& [value, n] : counts_) {
    seen += n;
    if (static_cast<double>(seen) >= rank) return value;
  }
  // With q up to 1 the rank never exceeds count_, so the loop has already returned; this line
  // covers a larger q.
  return counts_.rbegin()->first;
}

std::string GgaQualityName(int64_t quality) {
  static const char* const kNames[] = {"invalid",   "GPS",       "DGPS",
                                       "PPS",       "RTK fixed", "RTK float",
                                       "estimated", "manual",    "simulated"};
  if (quality == kUnreadableQuality) return "unreadable";
  if (quality >= 0 && quality < 9) return kNames[quality];
  return "quality " + std::to_string(quality);
}

std::string SessionFigures::TimeText(double t) const {
  if (dated) {
    // An empty text from IsoDateTime falls through to the time-of-day form.
    const std::string iso = IsoDateTime(mTime(t));
    if (!iso.empty()) return iso;
  }
  double day = 0;
  std::string text = ClockText(t, day);
  double first_day = 0;
  if (start) ClockText(*start, first_day);
  // Days are counted from the day of start: with start 86390 and t 86410 the text is "00:00:10.000
  // +1d".
  const double days = day - first_day;
  if (days != 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %+.0fd", days);
    text += buf;
  }
  return text;
}

SessionQuality::SessionQuality(const SessionQualityOptions& options)
    : options_(options), fixes_(options.reference, nullptr) {
  figures_.gap_seconds = options.gap_seconds;
  // With a reference the session is dated from the outset, so no GGK changes its day afterwards.
  figures_.dated = options.reference.has_value();
}

void SessionQuality::Add(CNmeaRecord& record, size_t line) {
  ++figures_.lines;
  const ANmeaType::Types type = record.GetType();
  switch (type) {
    case ANmeaType::NMEA_GGA:
      AddGga(record, line);
      return;
    case ANmeaType::NMEA_GGK: {
      if (fixes_.Decode(record, line)) ++figures_.ggk;
      double t = 0;
      if (record.GGK_GetTime(t)) {
        ggk_date_ = t;
        // A session of undated GGA times takes its date from the first GGK.
        if (!figures_.dated && last_time_) {
          // Only whole days are added, so the time of day is kept. A last GGA at 36000 and a GGK
          // at 1000 days plus 36005 s give a shift of 1000 days. Setting dated makes this happen
          // once.
          day_shift_ = std::nearbyint((t - *last_time_) / kDay) * kDay;
          figures_.dated = true;
        }
      }
      return;
    }
    case ANmeaType::NMEA_ADV110:
      if (fixes_.Decode(record, line)) ++figures_.adv110;
      return;
    case ANmeaType::NMEA_UNKNOWN:
      if (std::string_view(ShownKind(type, record.view())) == "GGA?")
        ++figures_.gga_refused;
      return;
    default:
      return;
  }
}

void SessionQuality::AddGga(CNmeaRecord& r, size_t line) {
  SessionFigures& f = figures_;
  ++f.gga;
  int written = 0;
  // A quality that does not read gets its own key, so it is not mistaken for quality 0.
  const int64_t quality =
      r.GGA_GetQuality(written) ? written : kUnreadableQuality;
  ++f.qualities[quality].gga;
  if (last_quality_) {
    // Only direct neighbours count as a change: fixed, unreadable, float adds nothing to either
    // counter.
    if (*last_quality_ == kRtkFixed && quality == kRtkFloat) ++f.fixed_to_float;
    if (*last_quality_ == kRtkFloat && quality == kRtkFixed) ++f.float_to_fixed;
  }
  last_quality_ = quality;

  const GgaCorrections corrections = ShownGgaCorrections(r);
  if (corrections.age) f.age.Add(*corrections.age);
  if (corrections.station && f.stations.size() < f.kListedStations)
    f.stations.insert(*corrections.station);

  const std::optional<Fix> fix = fixes_.Decode(r, line);
  if (fix) {
    ++f.fixes;
    if (fix->sats) f.sats.Add(*fix->sats);
    if (fix->dop) f.hdop.Add(*fix->dop);
    if (last_fix_)
      f.distance += DistanceMetres(last_fix_->lat_deg, last_fix_->lon_deg,
                                   fix->lat_deg, fix->lon_deg);
    last_fix_ = fix;
  }

  // The time: the first GGA by the reference or the last GGK date, every
  // later one near the GGA before it.
  const double near = last_time_           ? *last_time_
                      : options_.reference ? *options_.reference
                      : ggk_date_          ? *ggk_date_
                                           : kNoon;
  double t = 0;
  // GGA carries only a time of day, and near selects its day. Without a time the sentence keeps
  // the counts made above but leaves intervals, held time and runs untouched.
  if (!r.GGA_GetTime(near, t)) return;
  // The first GGA was placed near the GGK date, so its time is already a calendar time and
  // day_shift_ stays 0.
  if (!last_time_ && !options_.reference && ggk_date_) f.dated = true;
  if (!first_time_) {
    first_time_ = t;
    f.start = f.end = t;
  }
  // Times may step backwards, so start can end up earlier than first_time_, which stays the first
  // one received.
  f.start = std::min(*f.start, t);
  f.end = std::max(*f.end, t);
  const double first = *first_time_;
  // Both delays run from the first GGA time received and are set once; a fix in a GGA without a
  // time sets neither.
  if (fix && !f.time_to_first_fix) f.time_to_first_fix = t - first;
  if (fix && quality == kRtkFixed && !f.time_to_rtk_fixed)
    f.time_to_rtk_fixed = t - first;

  if (last_time_) {
    const double dt = t - *last_time_;
    // Zero and negative intervals enter these quantiles too, but are neither gaps nor held time.
    f.intervals.Add(dt);
    if (dt > options_.gap_seconds) {
      ++f.gaps;
      if (f.listed_gaps.size() < f.kListedGaps)
        f.listed_gaps.push_back({line, *last_time_, t});
      // Ending the run here makes the code below start a new one even when the quality is the same
      // on both sides of the gap.
      EndRun();
    } else if (dt > 0) {
      // The interval belongs to the quality before it, so this must precede the switch of
      // run_quality_ below. With fixed at 10 s and float at 11 s, the one second goes to fixed.
      f.qualities[run_quality_].seconds += dt;
      f.held_seconds += dt;
      run_seconds_ += dt;
    }
  }
  if (in_run_ && run_quality_ != quality) EndRun();
  if (!in_run_) {
    in_run_ = true;
    run_quality_ = quality;
    run_seconds_ = 0;
  }
  last_time_ = t;
}

// Folds the finished run into the longest spell of its quality; only float and no-fix runs are
// kept. Calling it with no run open changes no figure.
void SessionQuality::EndRun() {
  if (in_run_ && run_quality_ == kRtkFloat)
    figures_.longest_float = std::max(figures_.longest_float, run_seconds_);
  if (in_run_ && run_quality_ == kNoFix)
    figures_.longest_no_fix = std::max(figures_.longest_no_fix, run_seconds_);
  in_run_ = false;
  run_seconds_ = 0;
}

SessionFigures SessionQuality::Figures() const {
  SessionFigures f = figures_;
  // The open run is folded into the copy only, so the run itself goes on growing after this call.
  if (in_run_ && run_quality_ == kRtkFloat)
    f.longest_float = std::max(f.longest_float, run_seconds_);
  if (in_run_ && run_quality_ == kNoFix)
    f.longest_no_fix = std::max(f.longest_no_fix, run_seconds_);
  if (f.start) {
    f.span = *f.end - *f.start;
    *f.start += day_shift_;
    *f.end += day_shift_;
  }
  for (CadenceGap& g : f.listed_gaps) {
    // Gaps were recorded in unshifted times, so they need the same shift as start and end to stay
    // in line with them.
    g.from += day_shift_;
    g.to += day_shift_;
  }
  return f;
}

namespace {

// An empty set yields only the count, since Quantile has no value to dereference then. low_tail
// adds the 5th percentile, used for satellites, where low values are the poor ones.
Json Quantiles(const ValueCounts& v, bool low_tail) {
  Json j = Json::object();
  j["count"] = v.count();
  if (v.count() == 0) return j;
  j["min"] = *v.Quantile(0);
  if (low_tail) j["p05"] = *v.Quantile(0.05);
  j["median"] = *v.Quantile(0.5);
  j["p95"] = *v.Quantile(0.95);
  j["max"] = *v.Quantile(1);
  return j;
}

}  // namespace

Json SessionFiguresJson(const SessionFigures& f) {
  Json j = Json::object();
  j["lines"] = f.lines;
  j["gga"] = f.gga;
  j["gga_refused"] = f.gga_refused;
  j["fixes"] = f.fixes;
  // Cannot wrap below zero: AddGga counts a sentence in gga before it can count it in fixes.
  j["no_fix"] = f.gga - f.fixes;
  j["ggk_fixes"] = f.ggk;
  j["adv110_fixes"] = f.adv110;
  if (f.start) {
    j["dated"] = f.dated;
    j["start"] = *f.start;
    j["end"] = *f.end;
    j["from"] = f.TimeText(*f.start);
    j["to"] = f.TimeText(*f.end);
    j["span_s"] = f.span;
  }
  j["distance_m"] = f.distance;
  if (f.time_to_first_fix) j["time_to_first_fix_s"] = *f.time_to_first_fix;
  if (f.time_to_rtk_fixed) j["time_to_rtk_fixed_s"] = *f.time_to_rtk_fixed;
  Json qualities = Json::array();
  for (const auto& [q, t] : f.qualities) {
    Json row = Json::object();
    // The sentinel is no number from a sentence, so that row is identified by its name alone.
    if (q != kUnreadableQuality) row["quality"] = q;
    row["name"] = GgaQualityName(q);
    row["gga"] = t.gga;
    row["seconds"] = t.seconds;
    // Left out while nothing is held, which avoids dividing by zero.
    if (f.held_seconds > 0) row["share"] = t.seconds / f.held_seconds;
    qualities.push_back(row);
  }
  j["qualities"] = qualities;
  j["held_s"] = f.held_seconds;
  j["fixed_to_float"] = f.fixed_to_float;
  j["float_to_fixed"] = f.float_to_fixed;
  j["longest_float_s"] = f.longest_float;
  j["longest_no_fix_s"] = f.longest_no_fix;
  j["age_s"] = Quantiles(f.age, false);
  j["sats"] = Quantiles(f.sats, true);
  j["hdop"] = Quantiles(f.hdop, false);
  Json cadence = Json::object();
  cadence["intervals"] = f.intervals.count();
  if (f.intervals.count() > 0) cadence["median_s"] = *f.intervals.Quantile(0.5);
  cadence["gap_threshold_s"] = f.gap_seconds;
  cadence["gaps"] = f.gaps;
  Json gaps = Json::array();
  for (const CadenceGap& g : f.listed_gaps) {
    Json row = Json::object();
    row["line"] = g.line;
    row["from"] = f.TimeText(g.from);
    row["to"] = f.TimeText(g.to);
    row["seconds"] = g.to - g.from;
    gaps.push_back(row);
  }
  // The list stops at kListedGaps entries, so it can be shorter than the gaps count.
  cadence["listed"] = gaps;
  j["cadence"] = cadence;
  j["stations"] = Json(std::vector<int>(f.stations.begin(), f.stations.end()));
  return j;
}

}  // namespace gnssrec::tool
