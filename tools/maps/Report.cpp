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

namespace gnssrec::tool {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180;  // mean radius
constexpr double kDay = 86400.0;
constexpr int kTrackWidth = 640, kTrackHeight = 480, kTrackMargin = 24;
constexpr int kSeriesWidth = 640, kSeriesHeight = 80;
constexpr size_t kShownText = 100;  // bytes of a listed line

std::string Num(double v, int digits) { return Decimal(v, digits); }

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
  return dated ? IsoDateTime(mTime(t)).substr(0, 21) + " UTC"
               : Clock(t) + " UTC";
}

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
  double step = std::pow(10.0, std::floor(std::log10(target)));
  for (double f : {5.0, 2.0, 1.0}) {
    if (f * step <= target) return f * step;
  }
  return step;
}

std::string Length(double metres) {
  if (metres >= 1000) return Num(metres / 1000, 3) + " km";
  if (metres >= 1) return Num(metres, 2) + " m";
  return Num(metres * 100, 1) + " cm";
}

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

std::string HtmlText(std::string_view latin1) {
  // Character data of XML is also HTML text.
  return XmlText(latin1);
}

SessionReport::SessionReport(std::optional<double> reference)
    : decoder_(reference, nullptr) {}

void SessionReport::Note(std::vector<Problem>& list, size_t& count,
                         const std::string& file, size_t line,
                         const std::string& what, std::string_view text) {
  ++count;
  if (list.size() < kListedErrors)
    list.push_back({file, line, what, std::string(text.substr(0, kShownText))});
}

void SessionReport::Unreadable(const std::string& file, size_t line,
                               const std::string& why) {
  if (line > 0) ++lines_;
  Note(errors_, error_count_, file, line, why, "");
}

void SessionReport::Line(CNmeaRecord& record, const std::string& file,
                         size_t line) {
  ++lines_;
  const ANmeaType::Types type = record.GetType();
  ++kinds_[SentenceKindName(type)];
  const std::string_view text = record.view();
  if (type == ANmeaType::NMEA_UNKNOWN) {
    Note(unknown_, unknown_count_, file, line, "unknown", text);
  } else if (SentenceChecksum(text) == ChecksumState::kBad) {
    Note(errors_, error_count_, file, line, "bad checksum", text);
  }
  if (type == ANmeaType::NMEA_USER && user_.empty()) {
    CString id;
    if (record.USER_GetUserId(id)) user_ = std::string(id.view());
  }
  if (type == ANmeaType::NMEA_GPUID && project_.empty())
    project_ = std::string(record.GPUID_GetProject().view());
  const std::optional<Fix> fix = decoder_.Decode(record, lines_);
  if (!fix) {
    if (type == ANmeaType::NMEA_GGA || type == ANmeaType::NMEA_GGK ||
        type == ANmeaType::NMEA_ADV110)
      cut_pending_ = true;
    return;
  }
  Point p;
  p.lat = fix->lat_deg;
  p.lon = fix->lon_deg;
  p.time = fix->time ? *fix->time : std::nan("");
  p.line = static_cast<uint32_t>(std::min<size_t>(line, UINT32_MAX));
  p.sats = fix->sats && *fix->sats >= 0 && *fix->sats < 1000
               ? static_cast<int16_t>(*fix->sats)
               : -1;
  p.dop = fix->dop && std::isfinite(*fix->dop) && std::fabs(*fix->dop) < 1e6
              ? static_cast<float>(*fix->dop)
              : std::nanf("");
  p.fix_class = static_cast<uint8_t>(fix->fix_class);
  p.date_known = fix->date_known;
  p.cut_before = cut_pending_ || (last_ && BreaksTrack(*last_, *fix));
  cut_pending_ = false;
  points_.push_back(p);
  last_ = fix;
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
  if (std::isnan(last_undated)) return;
  const double shift =
      std::floor((points_[first_dated].time - last_undated) / kDay + 0.5) *
      kDay;
  for (size_t i = 0; i < first_dated; ++i) {
    if (!std::isnan(points_[i].time)) {
      points_[i].time += shift;
      points_[i].date_known = true;
    }
  }
}

void SessionReport::WriteSummary(std::ostream& out) {
  double first = std::nan(""), last = std::nan("");
  bool dated = false;
  std::array<double, kFixClassCount> seconds{};
  std::array<size_t, kFixClassCount> counts{};
  double distance = 0, timed_total = 0;
  const Point* previous_timed = nullptr;
  for (size_t i = 0; i < points_.size(); ++i) {
    const Point& p = points_[i];
    ++counts[p.fix_class];
    if (i > 0 && !p.cut_before)
      distance +=
          DistanceMetres(points_[i - 1].lat, points_[i - 1].lon, p.lat, p.lon);
    if (std::isnan(p.time)) continue;
    if (std::isnan(first) || p.time < first) first = p.time;
    if (std::isnan(last) || p.time > last) last = p.time;
    dated = dated || p.date_known;
    // Each fix holds until the next one, up to a minute (a gap is no fix).
    if (previous_timed != nullptr) {
      const double dt = p.time - previous_timed->time;
      if (dt > 0 && dt <= 60) {
        seconds[previous_timed->fix_class] += dt;
        timed_total += dt;
      }
    }
    previous_timed = &p;
  }
  out << "<h2>Session</h2><table>";
  out << "<tr><th>Lines</th><td class=n>" << lines_ << "</td></tr>";
  out << "<tr><th>Fixes</th><td class=n>" << points_.size() << "</td></tr>";
  if (!std::isnan(first)) {
    out << "<tr><th>From</th><td>" << When(first, dated) << "</td></tr>"
        << "<tr><th>To</th><td>" << When(last, dated) << "</td></tr>"
        << "<tr><th>Span</th><td>" << Duration(last - first)
        << (dated ? "" : " (date not known)") << "</td></tr>";
  }
  out << "<tr><th>Distance travelled</th><td>" << Length(distance)
      << "</td></tr></table>";
  if (points_.empty()) return;
  out << "<h2>Fix quality</h2><table><tr><th>Quality</th><th>Fixes</th>"
         "<th>Share of time</th></tr>";
  for (int c = 0; c < kFixClassCount; ++c) {
    if (counts[c] == 0) continue;
    const FixClass fc = static_cast<FixClass>(c);
    out << "<tr><td><span class=key style=\"background:" << FixClassColour(fc)
        << "\"></span>" << FixClassName(fc) << "</td><td class=n>" << counts[c]
        << "</td><td class=n>"
        << (timed_total > 0 ? Num(100 * seconds[c] / timed_total, 1) + " %"
                            : std::string("-"))
        << "</td></tr>";
  }
  out << "</table>";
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
    y = static_cast<int>(std::lround(kTrackHeight / 2.0 - n / scale));
  };
  // The track: one polyline per run, a vertex per pixel it reaches.
  out << "<g fill=none stroke=\"#999\" stroke-width=1>";
  bool open = false;
  int last_x = INT32_MIN, last_y = INT32_MIN;
  for (const Point& p : points_) {
    int x, y;
    project(p, x, y);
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
    const uint64_t key =
        (static_cast<uint64_t>(p.fix_class) << 40) ^
        (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 20) ^
        static_cast<uint32_t>(y);
    if (!seen.insert(key).second) continue;
    dots[p.fix_class] +=
        "M" + std::to_string(x) + " " + std::to_string(y) + "h0";
  }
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
  int max_sats = 1;
  double max_dop = 1;
  for (const Point& p : points_) {
    if (std::isnan(p.time)) continue;
    if (std::isnan(t0) || p.time < t0) t0 = p.time;
    if (std::isnan(t1) || p.time > t1) t1 = p.time;
    max_sats = std::max<int>(max_sats, p.sats);
    if (!std::isnan(p.dop)) max_dop = std::max<double>(max_dop, p.dop);
  }
  if (std::isnan(t0)) {
    out << "<p class=none>No fix with a time.</p>";
    return;
  }
  max_dop = std::min(max_dop, 20.0);  // above 20 the fix is no use anyway
  const double span = std::max(t1 - t0, 1.0);
  // Per pixel column: the fixes of each quality and the range of the values,
  // so thinning never hides a drop.
  struct Column {
    std::array<uint32_t, kFixClassCount> classes{};
    int sats_min = INT32_MAX, sats_max = -1;
    double dop_min = INFINITY, dop_max = -INFINITY;
  };
  std::vector<Column> columns(kSeriesWidth);
  for (const Point& p : points_) {
    if (std::isnan(p.time)) continue;
    const size_t x = std::min<size_t>(
        kSeriesWidth - 1,
        static_cast<size_t>((p.time - t0) / span * (kSeriesWidth - 1)));
    Column& c = columns[x];
    ++c.classes[p.fix_class];
    if (p.sats >= 0) {
      c.sats_min = std::min<int>(c.sats_min, p.sats);
      c.sats_max = std::max<int>(c.sats_max, p.sats);
    }
    if (!std::isnan(p.dop)) {
      c.dop_min = std::min<double>(c.dop_min, p.dop);
      c.dop_max = std::max<double>(c.dop_max, p.dop);
    }
  }
  const bool dated = points_.back().date_known;
  auto frame = [&](const char* title, const std::string& top) {
    out << "<h2>" << title << "</h2><svg width=" << kSeriesWidth + 60
        << " height=" << kSeriesHeight + 20 << "><text x=" << kSeriesWidth + 4
        << " y=12>" << top << "</text><text x=" << kSeriesWidth + 4
        << " y=" << kSeriesHeight
        << ">0</text><text x=0 y=" << kSeriesHeight + 16 << ">"
        << When(t0, dated) << "</text><text x=" << kSeriesWidth
        << " y=" << kSeriesHeight + 16 << " text-anchor=end>" << When(t1, dated)
        << "</text><rect width=" << kSeriesWidth << " height=" << kSeriesHeight
        << " fill=none stroke=\"#ccc\"/>";
  };
  // Quality: a band coloured by the commonest quality of each column.
  frame("Fix quality over time", "");
  int run_start = 0, run_class = -1;
  auto flush = [&](int end) {
    if (run_class >= 0)
      out << "<rect x=" << run_start << " width=" << end - run_start
          << " height=" << kSeriesHeight << " fill=\""
          << FixClassColour(static_cast<FixClass>(run_class)) << "\"></rect>";
  };
  for (int x = 0; x < kSeriesWidth; ++x) {
    const auto& k = columns[x].classes;
    const auto best = std::max_element(k.begin(), k.end());
    // A column without a fix continues the one before it.
    const int cls = *best == 0 ? run_class : static_cast<int>(best - k.begin());
    if (cls != run_class) {
      flush(x);
      run_start = x;
      run_class = cls;
    }
  }
  flush(kSeriesWidth);
  out << "</svg>";
  auto bars = [&](auto low, auto high, double top) {
    out << "<path stroke=\"#1f77b4\" stroke-width=1 d=\"";
    for (int x = 0; x < kSeriesWidth; ++x) {
      const double lo = low(columns[x]), hi = high(columns[x]);
      if (!(hi >= lo)) continue;
      const double y_lo = kSeriesHeight * (1 - std::min(lo, top) / top);
      const double y_hi = kSeriesHeight * (1 - std::min(hi, top) / top);
      out << "M" << x << ".5 " << Num(y_lo + 0.5, 1) << "V"
          << Num(y_hi - 0.5, 1);
    }
    out << "\"></path></svg>";
  };
  frame("Satellites", std::to_string(max_sats));
  bars([](const Column& c) { return double(c.sats_min); },
       [](const Column& c) { return double(c.sats_max); }, max_sats);
  frame("Dilution of precision (GGA: HDOP, GGK: PDOP)", Num(max_dop, 1));
  bars([](const Column& c) { return c.dop_min; },
       [](const Column& c) { return c.dop_max; }, max_dop);
}

void SessionReport::WriteSentences(std::ostream& out) {
  out << "<h2>Sentences</h2><table><tr><th>Kind</th><th>Lines</th></tr>";
  for (const auto& [kind, count] : kinds_)
    out << "<tr><td>" << kind << "</td><td class=n>" << count << "</td></tr>";
  out << "</table>";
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
  list("Unknown lines", unknown_, unknown_count_);
}

void SessionReport::Write(std::ostream& out,
                          const std::vector<std::string>& inputs) {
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
  for (int c = 0; c < kFixClassCount; ++c) {
    const FixClass fc = static_cast<FixClass>(c);
    out << "<span class=key style=\"background:" << FixClassColour(fc)
        << "\"></span>" << FixClassName(fc) << " &nbsp; ";
  }
  out << "</div></div><div>";
  WriteSummary(out);
  out << "</div></div>";
  WriteSeries(out);
  WriteSentences(out);
  out << "<p>" << HtmlText(files) << " &middot; gnssrec "
      << GNSSREC_VERSION_STRING << "</p></body></html>\n";
}

}  // namespace gnssrec::tool
