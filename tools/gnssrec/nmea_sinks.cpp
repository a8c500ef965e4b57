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

// The keys the fixed columns show; the rest go to "other".
const char* const kShown[] = {"lat_deg", "lon_deg", "lat_rad",  "lon_rad",
                              "height",  "time",    "time_iso", "quality",
                              "sats",    "hdop",    "pdop"};

std::string Other(const Decoded& d) {
  std::string other;
  if (!d.reason.empty()) other = "reason=" + d.reason;
  for (const FieldValue& v : d.fields) {
    bool shown = false;
    for (const char* k : kShown) shown = shown || std::string_view(v.key) == k;
    if (shown) continue;
    if (!other.empty()) other += " ";
    other += std::string(v.key) + "=" + Cell(v);
  }
  return other;
}

std::string Get(const DecodedFields& f, const char* key) {
  const FieldValue* v = f.Find(key);
  return v != nullptr ? Cell(*v) : std::string();
}

// Each line is written into one buffer that every line reuses, then handed
// to the output stream whole.
class JsonlSink : public NmeaSink {
 public:
  JsonlSink(std::ostream& out, bool several) : out_(out), several_(several) {}
  void Put(const NmeaLine& l) override {
    std::string& b = line_;
    b.clear();
    b += '{';
    if (several_) {
      b += "\"file\":";
      AppendJsonString(b, l.file);
      b += ',';
    }
    b += "\"line\":";
    FieldValue number;
    number.kind = FieldValue::Kind::kInteger;
    number.integer = static_cast<int64_t>(l.number);
    AppendJson(b, number);
    b += ",\"kind\":";
    AppendJsonString(b, l.decoded.kind);
    b += ",\"checksum\":";
    AppendJsonString(b, l.decoded.checksum);
    if (!l.decoded.reason.empty()) {
      b += ",\"reason\":";
      AppendJsonString(b, l.decoded.reason);
    }
    for (const FieldValue& v : l.decoded.fields) {
      b += ",\"";
      b += v.key;
      b += "\":";
      AppendJson(b, v);
    }
    b += "}\n";
    out_.write(b.data(), static_cast<std::streamsize>(b.size()));
  }

 private:
  std::ostream& out_;
  bool several_;
  std::string line_;
};

// CSV as RFC 4180 has it (CRLF after every record, a field holding a comma,
// quote or line break quoted), keeping every digit, like JSON Lines.
class CsvSink : public NmeaSink {
 public:
  CsvSink(std::ostream& out, bool several) : out_(out), several_(several) {
    out_ << (several_ ? "file," : "")
         << "line,kind,checksum,lat_deg,lon_deg,height,time,quality,sats,"
            "hdop,pdop,other\r\n";
  }
  void Put(const NmeaLine& l) override {
    const DecodedFields& f = l.decoded.fields;
    const std::string cells[] = {
        std::to_string(l.number),
        l.decoded.kind,
        l.decoded.checksum,
        Get(f, "lat_deg"),
        Get(f, "lon_deg"),
        Get(f, "height"),
        f.Find("time_iso") != nullptr ? Get(f, "time_iso") : Get(f, "time"),
        Get(f, "quality"),
        Get(f, "sats"),
        Get(f, "hdop"),
        Get(f, "pdop"),
        Other(l.decoded)};
    std::string row = several_ ? Quote(l.file) + "," : "";
    for (size_t i = 0; i < std::size(cells); ++i) {
      row += (i > 0 ? "," : "") + Quote(cells[i]);
    }
    out_ << row << "\r\n";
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
    const DecodedFields& f = l.decoded.fields;
    std::string time;
    const FieldValue* t = f.Find("time");
    if (f.Find("time_iso") != nullptr) {
      time = Get(f, "time_iso");
    } else if (t != nullptr && t->IsNumber()) {
      time = TimeOfDay(t->AsDouble());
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

  static std::string Fixed(const DecodedFields& f, const char* key,
                           int decimals) {
    const FieldValue* v = f.Find(key);
    if (v == nullptr) return "";
    if (!v->IsNumber()) return Cell(*v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v->AsDouble());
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
