// SPDX-License-Identifier: BSD-2-Clause
#include "maps/Report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "gnssrec/gnssrec.h"
#include "gnssrec/version.h"
#include "maps/MapOutput.h"
#include "toolkit/Instant.h"
#include "toolkit/Sentences.h"

namespace gnssrec::tool {
namespace {

constexpr double kPi = 3.14159265358979323846;
// About 111195 m for one degree of latitude. A degree of longitude is shorter by the cosine of the
// latitude, which WriteTrack multiplies in for the east-west direction.
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180;  // mean radius
constexpr double kDay = 86400.0;
constexpr int kTrackWidth = 640, kTrackHeight = 480, kTrackMargin = 24;
constexpr int kSeriesWidth = 640, kSeriesHeight = 80;
constexpr size_t kShownText = 100;  // bytes of a listed line

std::string Num(double v, int digits) { return Decimal(v, digits); }

// `digits` decimals, trailing zeros kept.
std::string Fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// The distance travelled: to the metre in km, below a km to the centimetre.
std::string DistanceText(double metres) {
  return metres >= 1000 ? Fixed(metres / 1000, 3) + " km"
                        : Fixed(metres, 2) + " m";
}

// GGA quality 0 in the quality table and the quality band.
const char kNoFixColour[] = "#222222";

std::string Clock(double t) {
  double day = std::fmod(t, kDay);
  if (day < 0) day += kDay;                               // [0, 86400)
  const int h = static_cast<int>(day / 3600);             // [0, 23]
  const int m = static_cast<int>((day - h * 3600) / 60);  // [0, 59]
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%04.1f", h, m,
                day - h * 3600 - m * 60);
  return buf;
}

std::string When(double t, bool dated) {
  // ISO text up to the tenths, YYYY-MM-DDThh:mm:ss.s, is 21 characters long; the cut drops finer
  // digits and the zone letter after them, as the zone is added in words.
  return dated ? IsoDateTime(mTime(t)).substr(0, 21) + " UTC"
               : Clock(t) + " UTC";
}

// Rounds to whole seconds before splitting, so the seconds never show as 60: 3725.4 gives "1h 02m
// 05s". Hours run on past 24 instead of becoming days. A negative or NaN length counts as 0, since
// fmax returns its other argument for NaN.
std::string Duration(double s) {
  const long total = static_cast<long>(std::llround(std::fmax(0.0, s)));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%ldh %02ldm %02lds", total / 3600,
                total / 60 % 60, total % 60);
  return buf;
}

// A round length for the scale bar, near a quarter of the drawing.
double ScaleLength(double metres_across) {
  const double target = metres_across / 4;
  // The power of ten at or below the target; the loop then takes the largest of 5, 2 and 1 times
  // it that still fits. For 592 m across, the target is 148 and the step 100: 500 and 200 are too
  // long, so the bar is 100 m. The width must be above zero for the logarithm, which the minimum
  // view of WriteTrack ensures.
  double step = std::pow(10.0, std::floor(std::log10(target)));
  for (double f : {5.0, 2.0, 1.0}) {
    if (f * step <= target) return f * step;
  }
  // Reached only if rounding in log10 or pow leaves the step a hair above the target.
  return step;
}

std::string Length(double metres) {
  if (metres >= 1000) return Num(metres / 1000, 3) + " km";
  if (metres >= 1) return Num(metres, 2) + " m";
  return Num(metres * 100, 1) + " cm";
}

// The class names row, n, key and none are those the Write methods put in their markup, so a
// rename has to be made in both places. The styles sit in the page itself because its
// Content-Security-Policy lets it load nothing.
const char kStyle[] =
    "body{font:14px/1.4 sans-serif;margin:16px;color:#222;background:#fff}"
    "header{height:40px;overflow:hidden}h1{font-size:20px;margin:0 0 8px}"
    "h2{font-size:16px;margin:20px 0 6px}"
    ".row{display:flex;gap:24px;align-items:flex-start}"
    "table{border-collapse:collapse}td,th{padding:2px 8px;text-align:left;"
    "border-bottom:1px solid #ddd;vertical-align:top}"
    "td.n{text-align:right}code{font-size:12px;white-space:pre-wrap;"
    "word-break:break-all}.key{display:inline-block;width:12px;height:12px;"
    "margin-right:6px;vertical-align:middle}svg text{font:12px sans-serif}"
    ".none{color:#a00}";

}  // namespace

// File names, problem texts and the title pass through here on their way into the page, so a "<"
// or "&" in them shows as text and does not start markup.
std::string HtmlText(std::string_view latin1) {
  // Character data of XML is also HTML text.
  return XmlText(latin1);
}

// The same reference time serves the decoder and the quality figures, and is kept here as well for
// NoteNoFix, which places a GGA that comes before the first timed fix.
SessionReport::SessionReport(std::optional<double> reference,
                             double gap_seconds)
    : decoder_(reference, nullptr),
      quality_({reference, gap_seconds}),
      reference_(reference) {}

// Counts every problem but stores only the first kListedErrors of them, each with its text cut to
// kShownText bytes, so a long bad input cannot make the report grow without limit. WriteSentences
// tells the rest as the difference between the count and the list. The text is copied because the
// record behind the view is reused or gone by the time of Write.
void SessionReport::Note(std::vector<Problem>& list, size_t& count,
                         const std::string& file, size_t line,
                         const std::string& what, std::string_view text) {
  ++count;
  if (list.size() < kListedErrors)
    list.push_back({file, line, what, std::string(text.substr(0, kShownText))});
}

void SessionReport::Unreadable(const std::string& file, size_t line,
                               const std::string& why) {
  if (line > 0) {
    ++lines_;
    quality_.AddUnreadable();
  }
  Note(errors_, error_count_, file, line, why, "");
}

// Takes one line through the counts, the problem lists, the quality figures and the decoder, and
// adds a point if it gives a fix. Lines must come in input order, because last_, gga_class_ and
// cut_pending_ carry over from one to the next. `line` is the number in its own file, while lines_
// runs on over all files.
void SessionReport::Line(CNmeaRecord& record, const std::string& file,
                         size_t line) {
  ++lines_;
  const ANmeaType::Types type = record.GetType();
  const std::string_view text = record.view();
  // Kinds as nmea names them: a known header with a refused field count is
  // "GGA?", with the reason nmea gives.
  ++kinds_[ShownKind(type, text)];
  if (type == ANmeaType::NMEA_UNKNOWN) {
    if (const KnownHeader* h = RefusedHeader(text)) {
      Note(refused_, refused_count_, file, line,
           std::string(h->refused_kind) + " " + RefusedReason(*h, text), text);
    } else {
      Note(unknown_, unknown_count_, file, line, "unknown", text);
    }
  } else if (SentenceChecksum(text) == ChecksumState::kBad) {
    // Listing the line does not end its handling: it is still passed to quality_ and decoder_
    // below.
    Note(errors_, error_count_, file, line, "bad checksum", text);
  }
  // The first USER sentence with an id that is not empty names the rover in the title; later ones
  // are not looked at. The project from GPUID is found the same way.
  if (type == ANmeaType::NMEA_USER && user_.empty()) {
    CString id;
    if (record.USER_GetUserId(id)) user_ = std::string(id.view());
  }
  if (type == ANmeaType::NMEA_GPUID && project_.empty())
    project_ = std::string(record.GPUID_GetProject().view());
  // Before the early return for lines without a fix, so that the figures take in every line.
  quality_.Add(record, line);
  const std::optional<Fix> fix = decoder_.Decode(record, lines_);
  if (!fix) {
    if (type == ANmeaType::NMEA_GGA) {
      // With the class forgotten, an ADV 110 position that follows a GGA without a fix keeps the
      // class the decoder gave it, not that of an older GGA.
      gga_class_.reset();
      NoteNoFix(record);
    }
    // Only a position sentence that yields no fix interrupts the track: the next point then starts
    // a new polyline. Other kinds of sentence between two fixes leave the line joined.
    if (type == ANmeaType::NMEA_GGA || type == ANmeaType::NMEA_GGK ||
        type == ANmeaType::NMEA_ADV110)
      cut_pending_ = true;
    return;
  }
  Point p;
  p.lat = fix->lat_deg;
  p.lon = fix->lon_deg;
  // NaN marks a missing time, DOP, age or height in a point, and -1 missing satellites. Values
  // that are not finite or lie outside the limits below are stored as missing too, so the
  // narrowing casts stay in range and one wild value does not stretch a chart.
  p.time = fix->time ? *fix->time : std::nan("");
  p.line = static_cast<uint32_t>(std::min<size_t>(line, UINT32_MAX));
  p.sats = fix->sats && *fix->sats >= 0 && *fix->sats < 1000
               ? static_cast<int16_t>(*fix->sats)
               : -1;
  p.dop = fix->dop && std::isfinite(*fix->dop) && std::fabs(*fix->dop) < 1e6
              ? static_cast<float>(*fix->dop)
              : std::nanf("");
  p.age = fix->age && std::isfinite(*fix->age) && std::fabs(*fix->age) < 1e6
              ? static_cast<float>(*fix->age)
              : std::nanf("");
  p.height = std::isfinite(fix->height) && std::fabs(fix->height) < 1e7
                 ? static_cast<float>(fix->height)
                 : std::nanf("");
  p.fix_class = static_cast<uint8_t>(fix->fix_class);
  if (type == ANmeaType::NMEA_GGA) gga_class_ = p.fix_class;
  // An ADV 110 position takes the quality of the latest GGA, if that had a fix, so both are drawn
  // in the same colour.
  if (type == ANmeaType::NMEA_ADV110 && gga_class_) p.fix_class = *gga_class_;
  p.date_known = fix->date_known;
  // Either a position sentence without a fix came in between, or BreaksTrack finds the step from
  // the previous fix to this one too great to join.
  p.cut_before = cut_pending_ || (last_ && BreaksTrack(*last_, *fix));
  cut_pending_ = false;
  points_.push_back(p);
  last_ = fix;
}

// A GGA without a fix, for the quality band: its time near the fix before
// it, as the fixes are placed.
void SessionReport::NoteNoFix(CNmeaRecord& record) {
  // The anchor is the last timed fix, then the reference, then 43199.5, the middle of day 0. Every
  // whole second from 0 to 86399 is within half a day of that last value, so a time taken nearest
  // to it stays on day 0.
  const bool after_fix = last_ && last_->time;
  const double near = after_fix    ? *last_->time
                      : reference_ ? *reference_
                                   : kDay / 2 - 0.5;
  double t = 0;
  if (!record.GGA_GetTime(near, t)) return;
  // The number of points so far tells PlaceUndatedTimes whether this GGA came before the first
  // dated fix.
  no_fix_.push_back(
      {t, static_cast<uint32_t>(std::min<size_t>(points_.size(), UINT32_MAX)),
       after_fix ? last_->date_known : reference_.has_value()});
}

// Fixes before the first dated one carry a time of day on day 0: move them
// to the day that puts the last of them just before the dated fix.
void SessionReport::PlaceUndatedTimes() {
  size_t first_dated = points_.size();
  for (size_t i = 0; i < points_.size(); ++i) {
    if (points_[i].date_known) {
      first_dated = i;
      break;
    }
  }
  if (first_dated == points_.size()) return;
  double last_undated = std::nan("");
  for (size_t i = 0; i < first_dated; ++i)
    if (!std::isnan(points_[i].time)) last_undated = points_[i].time;
  // Undated fixes without a time give nothing to measure from and nothing to move.
  if (std::isnan(last_undated)) return;
  // The difference rounded to whole days. With the last undated fix at 86390 and the dated one at
  // 864010, the difference is 777620 s, or 9.0002 days; the shift of 9 days puts the undated fix
  // at 863990, 20 s before the dated one. All earlier fixes get the same shift, which keeps their
  // spacing.
  const double shift =
      std::floor((points_[first_dated].time - last_undated) / kDay + 0.5) *
      kDay;
  for (size_t i = 0; i < first_dated; ++i) {
    if (!std::isnan(points_[i].time)) {
      points_[i].time += shift;
      // Marked as dated, so calling this again finds nothing left to move.
      points_[i].date_known = true;
    }
  }
  for (NoFix& n : no_fix_) {
    // Equality belongs here: a GGA noted after all the undated points, just before the dated one
    // was added, has points_before equal to first_dated.
    if (!n.dated && n.points_before <= first_dated) n.time += shift;
  }
}

void SessionReport::WriteSummary(std::ostream& out, const SessionFigures& f) {
  // Writes the value as it is, so text that may hold markup characters has to go through HtmlText
  // first.
  auto row = [&out](const char* name, const std::string& value,
                    bool number = false) {
    out << "<tr><th>" << name << "</th><td" << (number ? " class=n" : "") << ">"
        << value << "</td></tr>";
  };
  auto count = [&row](const char* name, size_t n) {
    row(name, std::to_string(n), true);
  };
  auto seconds = [](double s) { return Fixed(s, 1) + " s"; };
  out << "<h2>Session</h2><table>";
  count("Lines", f.lines);
  // Points of every sentence kind that gives a position, so this can exceed the GGA fixes below.
  count("Fixes", points_.size());
  count("GGA sentences", f.gga);
  count("GGA fixes", f.fixes);
  count("GGA without a fix", f.gga - f.fixes);
  count("GGK fixes", f.ggk);
  count("ADV 110 positions", f.adv110);
  if (f.start) {
    // A dated time is ISO text with its Z; a time of day says its zone.
    const std::string zone = f.dated ? "" : " UTC";
    row("From", HtmlText(f.TimeText(*f.start)) + zone);
    row("To", HtmlText(f.TimeText(*f.end)) + zone);
    row("Span", Duration(f.span) + (f.dated ? "" : " (date not known)"));
  }
  row("Distance travelled", DistanceText(f.distance));
  row("Time to first fix",
      f.time_to_first_fix ? seconds(*f.time_to_first_fix) : "no fix");
  row("Time to RTK fixed",
      f.time_to_rtk_fixed ? seconds(*f.time_to_rtk_fixed) : "never fixed");
  count("RTK fixed to float", f.fixed_to_float);
  count("RTK float to fixed", f.float_to_fixed);
  row("Longest float", seconds(f.longest_float));
  row("Longest without a fix", seconds(f.longest_no_fix));
  // The quantiles are dereferenced without a check, which is why each of these rows first asks
  // whether any value was counted.
  if (f.age.count() > 0) {
    row("Age of corrections", "median " + seconds(*f.age.Quantile(0.5)) +
                                  ", 95 % " + seconds(*f.age.Quantile(0.95)) +
                                  ", max " + seconds(*f.age.Quantile(1)));
  } else {
    row("Age of corrections", "none reported");
  }
  if (f.intervals.count() > 0)
    row("GGA interval", "median " + seconds(*f.intervals.Quantile(0.5)) + ", " +
                            std::to_string(f.gaps) + " gaps over " +
                            seconds(f.gap_seconds));
  if (f.sats.count() > 0)
    row("Satellites", "5 % " + Num(*f.sats.Quantile(0.05), 0) + ", median " +
                          Num(*f.sats.Quantile(0.5), 0) + ", min " +
                          Num(*f.sats.Quantile(0), 0));
  if (f.hdop.count() > 0)
    row("HDOP", "median " + Num(*f.hdop.Quantile(0.5), 2) + ", 95 % " +
                    Num(*f.hdop.Quantile(0.95), 2) + ", max " +
                    Num(*f.hdop.Quantile(1), 2));
  if (!f.stations.empty()) {
    std::string list;
    for (int id : f.stations)
      list += (list.empty() ? "" : ", ") + std::to_string(id);
    row("Reference stations", list);
  }
  out << "</table>";
  if (f.qualities.empty()) return;
  // Every GGA counts here, those without a fix too; the shares are of the
  // time each quality held (docs/stats.md).
  out << "<h2>Fix quality (GGA)</h2><table><tr><th>Quality</th><th>GGA</th>"
         "<th>Share of time</th></tr>";
  for (const auto& [q, t] : f.qualities) {
    // Quality 0 has a colour of its own outside the fix classes, the same as in the quality band.
    // kUnreadableQuality is a marker, not a GGA quality, so it is not handed to GgaClass. If no
    // time was held at all, the share is "-", which avoids a division by zero.
    const char* colour =
        q == 0 ? kNoFixColour
               : FixClassColour(q == kUnreadableQuality
                                    ? FixClass::kUnknown
                                    : GgaClass(static_cast<int>(q)));
    out << "<tr><td><span class=key style=\"background:" << colour
        << "\"></span>" << HtmlText(GgaQualityName(q)) << "</td><td class=n>"
        << t.gga << "</td><td class=n>"
        << (f.held_seconds > 0
                ? Fixed(100 * t.seconds / f.held_seconds, 1) + " %"
                : std::string("-"))
        << "</td></tr>";
  }
  out << "</table>";
}

void SessionReport::WriteGaps(std::ostream& out, const SessionFigures& f) {
  out << "<h2>Gaps between GGA sentences over " << Fixed(f.gap_seconds, 1)
      << " s (" << f.gaps << ")</h2>";
  if (f.gaps == 0) {
    out << "<p>None.</p>";
    return;
  }
  out << "<table><tr><th>Line</th><th>From</th><th>To</th><th>Length</th>"
         "</tr>";
  for (const CadenceGap& g : f.listed_gaps)
    out << "<tr><td class=n>" << g.line << "</td><td>"
        << HtmlText(f.TimeText(g.from)) << "</td><td>"
        << HtmlText(f.TimeText(g.to)) << "</td><td class=n>"
        << Fixed(g.to - g.from, 1) << " s</td></tr>";
  out << "</table>";
  // f.gaps counts all gaps, while listed_gaps may hold only some of them.
  if (f.gaps > f.listed_gaps.size())
    out << "<p>and " << f.gaps - f.listed_gaps.size() << " more.</p>";
}

void SessionReport::WriteTrack(std::ostream& out) {
  out << "<svg id=track width=" << kTrackWidth << " height=" << kTrackHeight
      << " viewBox=\"0 0 " << kTrackWidth << " " << kTrackHeight
      << "\" style=\"border:1px solid #ccc\">";
  if (points_.empty()) {
    out << "<text x=" << kTrackWidth / 2 << " y=" << kTrackHeight / 2
        << " text-anchor=middle class=none>No fix in this session</text>"
           "</svg>";
    return;
  }
  // A local east/north plane around the centre of the fixes' extent;
  // longitudes relative to the centre, so a track across the antimeridian
  // stays in one piece.
  double lat_min = 90, lat_max = -90;
  for (const Point& p : points_) {
    lat_min = std::min(lat_min, p.lat);
    lat_max = std::max(lat_max, p.lat);
  }
  const double lon_ref = points_.front().lon;
  // Both start at 0 because the first fix is its own reference. With fixes at 179.9 and -179.9 the
  // raw difference is -359.8, which remainder turns into 0.2, so the extent is 0.2 degrees and the
  // centre 180. A centre beyond 180 does no harm, as it is used only inside another remainder.
  double dlon_min = 0, dlon_max = 0;
  for (const Point& p : points_) {
    const double d = std::remainder(p.lon - lon_ref, 360.0);  // [-180, 180]
    dlon_min = std::min(dlon_min, d);
    dlon_max = std::max(dlon_max, d);
  }
  const double lat0 = (lat_min + lat_max) / 2;
  const double lon0 = lon_ref + (dlon_min + dlon_max) / 2;
  const double coslat = std::cos(lat0 * kPi / 180);
  const double east_span = (dlon_max - dlon_min) * coslat * kMetresPerDegree;
  const double north_span = (lat_max - lat_min) * kMetresPerDegree;
  const double usable_w = kTrackWidth - 2 * kTrackMargin;
  const double usable_h = kTrackHeight - 2 * kTrackMargin;
  // Metres per pixel; a session standing still gets a 10 m wide view.
  const double scale =
      std::max({east_span / usable_w, north_span / usable_h, 10.0 / usable_w});
  auto project = [&](const Point& p, int& x, int& y) {
    const double e =
        std::remainder(p.lon - lon0, 360.0) * coslat * kMetresPerDegree;
    const double n = (p.lat - lat0) * kMetresPerDegree;
    x = static_cast<int>(std::lround(kTrackWidth / 2.0 + e / scale));
    // The y axis of SVG points down, so north is subtracted.
    y = static_cast<int>(std::lround(kTrackHeight / 2.0 - n / scale));
  };
  // The track: one polyline per run, a vertex per pixel it reaches.
  out << "<g fill=none stroke=\"#999\" stroke-width=1>";
  bool open = false;
  int last_x = INT32_MIN, last_y = INT32_MIN;
  for (const Point& p : points_) {
    int x, y;
    project(p, x, y);
    // A cut on the very first point has no effect, as no line is open yet. A run of a single point
    // leaves a polyline with one vertex, which shows nothing; its dot below still marks it.
    if (p.cut_before && open) {
      out << "\"></polyline>";
      open = false;
    }
    if (!open) {
      out << "<polyline points=\"" << x << "," << y;
      open = true;
    } else if (x != last_x || y != last_y) {
      out << " " << x << "," << y;
    }
    last_x = x;
    last_y = y;
  }
  if (open) out << "\"></polyline>";
  out << "</g>";
  // The fixes: one dot per pixel and quality, each quality one path of
  // zero-length round-capped segments.
  std::array<std::string, kFixClassCount> dots;
  std::unordered_set<uint64_t> seen;
  for (const Point& p : points_) {
    int x, y;
    project(p, x, y);
    // Class, x and y get their own bits: class from 40, x from 20, y from 0. Projected pixels lie
    // inside the drawing, well below 2^20, so the parts cannot overlap. A receiver standing still
    // for hours thus adds a few dots and not one per fix.
    const uint64_t key =
        (static_cast<uint64_t>(p.fix_class) << 40) ^
        (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 20) ^
        static_cast<uint32_t>(y);
    if (!seen.insert(key).second) continue;
    dots[p.fix_class] +=
        "M" + std::to_string(x) + " " + std::to_string(y) + "h0";
  }
  // Classes are drawn in the order of their numbers, so where dots overlap the higher one lies on
  // top.
  for (int c = 0; c < kFixClassCount; ++c) {
    if (dots[c].empty()) continue;
    out << "<path stroke=\"" << FixClassColour(static_cast<FixClass>(c))
        << "\" stroke-width=5 stroke-linecap=round d=\"" << dots[c]
        << "\"><title>" << FixClassName(static_cast<FixClass>(c))
        << "</title></path>";
  }
  // Scale bar and north arrow.
  const double bar = ScaleLength(usable_w * scale);
  const int bar_px = static_cast<int>(std::lround(bar / scale));
  const int by = kTrackHeight - 12;
  auto line = [&](int x1, int y1, int x2, int y2) {
    out << "<line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2
        << "\" y2=\"" << y2 << "\"/>";
  };
  out << "<g stroke=\"#222\" stroke-width=\"2\">";
  line(12, by, 12 + bar_px, by);
  line(12, by - 5, 12, by + 1);
  line(12 + bar_px, by - 5, 12 + bar_px, by + 1);
  out << "</g><text x=" << 16 + bar_px << " y=" << by + 4 << ">" << Length(bar)
      << "</text>";
  const int ax = kTrackWidth - 20;
  out << "<path d=\"M" << ax
      << " 10 l7 20 h-14z\" fill=\"#222\"/><text x=" << ax
      << " y=44 text-anchor=middle>N</text></svg>";
}

void SessionReport::WriteSeries(std::ostream& out) {
  double t0 = std::nan(""), t1 = std::nan("");
  // Starting the maxima at 1 keeps the charts from having a scale of zero height when every value
  // is 0 or missing.
  int max_sats = 1;
  double max_dop = 1, max_age = 1;
  double h_min = INFINITY, h_max = -INFINITY;
  for (const Point& p : points_) {
    if (std::isnan(p.time)) continue;
    // The earliest and latest times are searched for, since the input may not be in order of time.
    if (std::isnan(t0) || p.time < t0) t0 = p.time;
    if (std::isnan(t1) || p.time > t1) t1 = p.time;
    max_sats = std::max<int>(max_sats, p.sats);
    if (!std::isnan(p.dop)) max_dop = std::max<double>(max_dop, p.dop);
    if (!std::isnan(p.age)) max_age = std::max<double>(max_age, p.age);
    if (!std::isnan(p.height)) {
      h_min = std::min<double>(h_min, p.height);
      h_max = std::max<double>(h_max, p.height);
    }
  }
  if (std::isnan(t0)) {
    out << "<p class=none>No fix with a time.</p>";
    return;
  }
  max_dop = std::min(max_dop, 20.0);  // above 20 the fix is no use anyway
  max_age = std::min(std::ceil(max_age), 120.0);
  // Without any height the limits are still infinite the wrong way round; 0 replaces them and the
  // chart runs from 0 to 1. Heights that are all exactly 50 give 50 to 51.
  if (!(h_max >= h_min)) h_min = h_max = 0;
  // Round metres around the heights, at least one.
  h_min = std::floor(h_min);
  h_max = std::max(std::ceil(h_max), h_min + 1);
  // At least one second, so a session with a single timed fix does not divide by zero.
  const double span = std::max(t1 - t0, 1.0);
  // Per pixel column: the fixes of each quality and the range of the values,
  // so thinning never hides a drop.
  struct Range {
    // Starts out empty, with low above high; bars skips a column still in that state. NaN is
    // ignored, so missing values can be added without a test.
    double low = INFINITY, high = -INFINITY;
    void Add(double v) {
      if (std::isnan(v)) return;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  };
  struct Column {
    // The fixes of each class, then the GGA without a fix.
    std::array<uint32_t, kFixClassCount + 1> classes{};
    Range sats, dop, age, height;
  };
  std::vector<Column> columns(kSeriesWidth);
  for (const Point& p : points_) {
    if (std::isnan(p.time)) continue;
    // The first fix falls in column 0 and the last in column 639; the min guards the array against
    // rounding.
    const size_t x = std::min<size_t>(
        kSeriesWidth - 1,
        static_cast<size_t>((p.time - t0) / span * (kSeriesWidth - 1)));
    Column& c = columns[x];
    ++c.classes[p.fix_class];
    if (p.sats >= 0) c.sats.Add(p.sats);
    c.dop.Add(p.dop);
    c.age.Add(p.age);
    c.height.Add(p.height);
  }
  for (const NoFix& n : no_fix_) {
    // The charts run from the earliest to the latest fix, so a GGA outside that time is not drawn.
    // Written as a negation, the test also drops a NaN time.
    if (!(n.time >= t0 && n.time <= t1)) continue;
    const size_t x = std::min<size_t>(
        kSeriesWidth - 1,
        static_cast<size_t>((n.time - t0) / span * (kSeriesWidth - 1)));
    ++columns[x].classes[kFixClassCount];
  }
  // Time labels at round steps, as times of day (UTC): at least three over
  // any span, at most about seven.
  static constexpr double kSteps[] = {1,    2,    5,     10,    15,    30,
                                      60,   120,  300,   600,   900,   1800,
                                      3600, 7200, 10800, 21600, 43200, 86400};
  double step = kSteps[0];
  // The first step that divides the span into no more than six parts: 4000 s passes over 600 (6.7
  // parts) and takes 900 (4.4). A span of more than six days ends with the last step, one day.
  for (double s : kSteps) {
    step = s;
    if (span / s <= 6) break;
  }
  if (span / step < 2 && step > 1) {
    // A short span: the step below gives the third label.
    for (size_t i = 1; i < std::size(kSteps); ++i)
      if (kSteps[i] == step) step = kSteps[i - 1];
  }
  const bool dated = points_.back().date_known;
  // Opens a chart with its title, limits, time lines and border, and leaves the svg element open.
  // What is drawn next has to close it, as bars does and as the quality band does by hand.
  auto frame = [&](const std::string& title, const std::string& top,
                   const std::string& bottom) {
    out << "<h2>" << title << "</h2><svg width=" << kSeriesWidth + 60
        << " height=" << kSeriesHeight + 20 << "><text x=" << kSeriesWidth + 4
        << " y=12>" << top << "</text><text x=" << kSeriesWidth + 4
        << " y=" << kSeriesHeight << ">" << bottom << "</text>";
    // Starts at the first multiple of the step not before t0: with a step of 900 and t0 at 36100
    // that is 36900, labelled 10:15:00.
    for (double t = std::ceil(t0 / step) * step; t <= t1; t += step) {
      const double x = (t - t0) / span * (kSeriesWidth - 1);
      // Labels at the ends stay inside the drawing.
      const char* anchor = x < 30                  ? "start"
                           : x > kSeriesWidth - 30 ? "end"
                                                   : "middle";
      out << "<line x1=" << Num(x, 1) << " x2=" << Num(x, 1)
          << " y1=0 y2=" << kSeriesHeight + 4
          << " stroke=\"#ddd\"/><text class=tick x=" << Num(x, 1)
          << " y=" << kSeriesHeight + 16 << " text-anchor=" << anchor << ">"
          << Clock(t).substr(0, 8) << "</text>";
    }
    out << "<rect width=" << kSeriesWidth << " height=" << kSeriesHeight
        << " fill=none stroke=\"#ccc\"/>";
  };
  out << "<p>Times of day, UTC" << (dated ? ", from " + When(t0, true) : "")
      << ".</p>";
  // Quality: a band coloured by the commonest quality of each column.
  frame("Fix quality over time", "", "");
  // Neighbouring columns of the same class are merged into one rectangle, written by flush when
  // the class changes. -1 means that no run has begun.
  int run_start = 0, run_class = -1;
  auto flush = [&](int end) {
    if (run_class >= 0)
      out << "<rect x=" << run_start << " width=" << end - run_start
          << " height=" << kSeriesHeight << " fill=\""
          << (run_class == kFixClassCount
                  ? kNoFixColour
                  : FixClassColour(static_cast<FixClass>(run_class)))
          << "\"></rect>";
  };
  for (int x = 0; x < kSeriesWidth; ++x) {
    const auto& k = columns[x].classes;
    // max_element returns the first of equal counts, so a tie goes to the lower class, and GGA
    // without a fix, in the last place, loses every tie.
    const auto best = std::max_element(k.begin(), k.end());
    // A column without a fix continues the one before it.
    const int cls = *best == 0 ? run_class : static_cast<int>(best - k.begin());
    if (cls != run_class) {
      flush(x);
      run_start = x;
      run_class = cls;
    }
  }
  // The last run has no change of class after it to write it out.
  flush(kSeriesWidth);
  out << "</svg>";
  // One vertical bar per column from its lowest to its highest value, on a
  // scale from `bottom` to `top`.
  auto bars = [&](Range Column::*range, double bottom, double top) {
    out << "<path stroke=\"#1f77b4\" stroke-width=1 d=\"";
    const double height = top - bottom;
    auto y = [&](double v) {
      return kSeriesHeight *
             (1 - (std::clamp(v, bottom, top) - bottom) / height);
    };
    for (int x = 0; x < kSeriesWidth; ++x) {
      const Range& r = columns[x].*range;
      if (!(r.high >= r.low)) continue;
      out << "M" << x << ".5 " << Num(y(r.low) + 0.5, 1) << "V"
          << Num(y(r.high) - 0.5, 1);
    }
    out << "\"></path></svg>";
  };
  frame("Satellites", std::to_string(max_sats), "0");
  bars(&Column::sats, 0, max_sats);
  frame("Dilution of precision (GGA: HDOP, GGK: PDOP)", Num(max_dop, 1), "0");
  bars(&Column::dop, 0, max_dop);
  frame("Age of corrections (GGA), s", Num(max_age, 0), "0");
  bars(&Column::age, 0, max_age);
  frame("Height above the ellipsoid, m", Num(h_max, 0), Num(h_min, 0));
  bars(&Column::height, h_min, h_max);
}

void SessionReport::WriteSentences(std::ostream& out) {
  out << "<h2>Sentences</h2><table><tr><th>Kind</th><th>Lines</th></tr>";
  for (const auto& [kind, count] : kinds_)
    out << "<tr><td>" << kind << "</td><td class=n>" << count << "</td></tr>";
  out << "</table>";
  // One table per kind of problem. The heading gives the full count, the table only the stored
  // entries, and a closing line the remainder.
  auto list = [&](const char* title, const std::vector<Problem>& problems,
                  size_t count) {
    out << "<h2>" << title << " (" << count << ")</h2>";
    if (count == 0) {
      out << "<p>None.</p>";
      return;
    }
    out << "<table><tr><th>Where</th><th>What</th><th>Text</th></tr>";
    for (const Problem& p : problems)
      out << "<tr><td>" << HtmlText(p.file)
          << (p.line > 0 ? ":" + std::to_string(p.line) : "") << "</td><td>"
          << HtmlText(p.what) << "</td><td><code>" << HtmlText(p.text)
          << "</code></td></tr>";
    out << "</table>";
    if (count > problems.size())
      out << "<p>and " << count - problems.size() << " more.</p>";
  };
  list("Errors", errors_, error_count_);
  list("Known headers with another field count", refused_, refused_count_);
  list("Unknown lines", unknown_, unknown_count_);
}

void SessionReport::Write(std::ostream& out,
                          const std::vector<std::string>& inputs) {
  // Has to come before WriteSeries: undated fixes left on day 0 would stretch the time axis over
  // all the days up to the dated ones.
  PlaceUndatedTimes();
  std::string title = user_.empty() ? "Rover session" : "Rover " + user_;
  if (!project_.empty()) title += " - " + project_;
  std::string files;
  for (const std::string& f : inputs) files += (files.empty() ? "" : ", ") + f;
  out << "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>"
         "<meta http-equiv=Content-Security-Policy content=\"default-src "
         "'none'; style-src 'unsafe-inline'\"><title>"
      << HtmlText(title) << "</title><style>" << kStyle
      << "</style></head><body><header><h1>" << HtmlText(title)
      << "</h1></header><div class=row><div>";
  WriteTrack(out);
  out << "<div>";
  // The legend under the map names only the classes that have a dot on it.
  std::array<bool, kFixClassCount> drawn{};
  for (const Point& p : points_) drawn[p.fix_class] = true;
  for (int c = 0; c < kFixClassCount; ++c) {
    if (!drawn[c]) continue;
    const FixClass fc = static_cast<FixClass>(c);
    out << "<span class=key style=\"background:" << FixClassColour(fc)
        << "\"></span>" << FixClassName(fc) << " &nbsp; ";
  }
  out << "</div></div><div>";
  // Computed once, so the summary and the list of gaps rest on the same figures.
  const SessionFigures figures = quality_.Figures();
  WriteSummary(out, figures);
  out << "</div></div>";
  WriteSeries(out);
  WriteGaps(out, figures);
  WriteSentences(out);
  out << "<p>" << HtmlText(files) << " &middot; gnssrec "
      << GNSSREC_VERSION_STRING << "</p></body></html>\n";
}

}  // namespace gnssrec::tool
