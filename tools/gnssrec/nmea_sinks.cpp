// The JSON Lines, CSV and table sinks of the nmea subcommand.
#include "nmea_sinks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "Output.h"

namespace gnssrec::tool {
namespace {

std::string Cell(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return ShortestDouble(v.get<double>());
  return v.dump();
}

// The keys the fixed columns show; the rest go to "other".
const char* const kShown[] = {"lat_deg", "lon_deg", "lat_rad",  "lon_rad",
                              "height",  "time",    "time_iso", "quality",
                              "sats",    "hdop",    "pdop"};

std::string Other(const Decoded& d) {
  std::string other;
  if (!d.reason.empty()) other = "reason=" + d.reason;
  for (const auto& item : d.fields.items()) {
    bool shown = false;
    for (const char* k : kShown) shown = shown || item.key() == k;
    if (shown) continue;
    if (!other.empty()) other += " ";
    other +=
        item.key() + "=" +
        (item.value().is_array() ? item.value().dump() : Cell(item.value()));
  }
  return other;
}

std::string Get(const Json& f, const char* key) {
  return f.contains(key) ? Cell(f[key]) : std::string();
}

class JsonlSink : public NmeaSink {
 public:
  JsonlSink(std::ostream& out, bool several) : out_(out), several_(several) {}
  void Put(const NmeaLine& l) override {
    Json j;
    if (several_) j["file"] = l.file;
    j["line"] = l.number;
    j["kind"] = l.decoded.kind;
    j["checksum"] = l.decoded.checksum;
    if (!l.decoded.reason.empty()) j["reason"] = l.decoded.reason;
    for (const auto& item : l.decoded.fields.items()) {
      j[item.key()] = item.value();
    }
    out_ << j.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  }

 private:
  std::ostream& out_;
  bool several_;
};

// CSV keeps every digit, like JSON Lines.
class CsvSink : public NmeaSink {
 public:
  CsvSink(std::ostream& out, bool several) : out_(out), several_(several) {
    out_ << (several_ ? "file," : "")
         << "line,kind,checksum,lat_deg,lon_deg,height,time,quality,sats,"
            "hdop,pdop,other\n";
  }
  void Put(const NmeaLine& l) override {
    const Json& f = l.decoded.fields;
    const std::string cells[] = {
        std::to_string(l.number),
        l.decoded.kind,
        l.decoded.checksum,
        Get(f, "lat_deg"),
        Get(f, "lon_deg"),
        Get(f, "height"),
        f.contains("time_iso") ? Get(f, "time_iso") : Get(f, "time"),
        Get(f, "quality"),
        Get(f, "sats"),
        Get(f, "hdop"),
        Get(f, "pdop"),
        Other(l.decoded)};
    std::string row = several_ ? Quote(l.file) + "," : "";
    for (size_t i = 0; i < std::size(cells); ++i) {
      row += (i > 0 ? "," : "") + Quote(cells[i]);
    }
    out_ << row << "\n";
  }

 private:
  static std::string Quote(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  }
  std::ostream& out_;
  bool several_;
};

// The table has fixed column widths, so that each row can be printed as it
// comes; a wider cell pushes the rest of its row to the right. It rounds
// for reading (9 decimals of a degree are 0.1 mm) and shows every time to
// the millisecond.
class TableSink : public NmeaSink {
 public:
  TableSink(std::ostream& out, bool several) : out_(out), several_(several) {
    Print({"line", "kind", "checksum", "lat_deg", "lon_deg", "height", "time",
           "quality", "sats", "hdop", "pdop", "other"});
  }
  void Put(const NmeaLine& l) override {
    const Json& f = l.decoded.fields;
    std::string time;
    if (f.contains("time_iso")) {
      time = Get(f, "time_iso");
    } else if (f.contains("time") && f["time"].is_number()) {
      time = TimeOfDay(f["time"].get<double>());
    } else {
      time = Get(f, "time");
    }
    Print({several_ ? l.file + ":" + std::to_string(l.number)
                    : std::to_string(l.number),
           l.decoded.kind, l.decoded.checksum, Fixed(f, "lat_deg", 9),
           Fixed(f, "lon_deg", 9), Fixed(f, "height", 3), time,
           Get(f, "quality"), Get(f, "sats"), Get(f, "hdop"), Get(f, "pdop"),
           Other(l.decoded)});
  }

 private:
  static constexpr size_t kWidths[] = {7, 12, 8, 13, 14, 9, 23, 7, 4, 5, 5, 0};

  void Print(std::vector<std::string> cells) {
    std::string row;
    size_t start = 0;  // where cell i starts when every cell fits
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) {
        start += kWidths[i - 1] + 2;
        row.resize(std::max(row.size() + 2, start), ' ');
      }
      row += EscapeControls(cells[i]);
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out_ << row << "\n";
  }

  static std::string Fixed(const Json& f, const char* key, int decimals) {
    if (!f.contains(key)) return "";
    const Json& v = f[key];
    if (!v.is_number()) return Cell(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v.get<double>());
    return buf;
  }

  // Seconds of the day as hh:mm:ss.sss, to the millisecond.
  static std::string TimeOfDay(double t) {
    const double ms = std::nearbyint(t * 1000.0);
    if (!(ms >= 0.0 && ms < 86400000.0)) return ShortestDouble(t);
    const long v = static_cast<long>(ms);  // [0, 86399999]
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%03ld", v / 3600000,
                  v / 60000 % 60, v / 1000 % 60, v % 1000);
    return buf;
  }

  std::ostream& out_;
  bool several_;
};

class MapSink : public NmeaSink {
 public:
  MapSink(MapFormat format, std::ostream& out, std::optional<double> reference,
          GeoidModel* geoid)
      : map_(format, out, reference, geoid) {}
  void Put(const NmeaLine& l) override { map_.Line(l.record, l.index); }
  void End() override { map_.Finish(); }

 private:
  MapOutput map_;
};

}  // namespace

std::unique_ptr<NmeaSink> MakeMapSink(MapFormat format, std::ostream& out,
                                      std::optional<double> reference,
                                      GeoidModel* geoid) {
  return std::make_unique<MapSink>(format, out, reference, geoid);
}

std::unique_ptr<NmeaSink> MakeNmeaSink(Format format, std::ostream& out,
                                       bool several_files) {
  switch (format) {
    case Format::kJsonl:
      return std::make_unique<JsonlSink>(out, several_files);
    case Format::kCsv:
      return std::make_unique<CsvSink>(out, several_files);
    case Format::kTable:
      break;
  }
  return std::make_unique<TableSink>(out, several_files);
}

}  // namespace gnssrec::tool
