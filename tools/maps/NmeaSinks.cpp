// SPDX-License-Identifier: BSD-2-Clause
// The JSON Lines, CSV and table sinks of the nmea subcommand.
#include "maps/NmeaSinks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "toolkit/Output.h"

namespace gnssrec::tool {
namespace {

// The keys the fixed columns show; the rest go to "other".
const char* const kShown[] = {"lat_deg", "lon_deg", "lat_rad",  "lon_rad",
                              "height",  "time",    "time_iso", "time_of_day",
                              "quality", "sats",    "hdop",     "pdop",
                              "age",     "station"};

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

// n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that overlap.
template <typename Word>
void CopyTwoWords(char* to, const char* from, size_t n) {
  Word first, last;
  std::memcpy(&first, from, sizeof first);
  std::memcpy(&last, from + n - sizeof last, sizeof last);
  std::memcpy(to, &first, sizeof first);
  std::memcpy(to + n - sizeof last, &last, sizeof last);
}

// Copies the n bytes at `from` to `to`: a key or a short text, for which the
// library's copy is mostly the cost of calling it. Up to 16 bytes are moved
// as two pieces of fixed size that overlap, never reading outside `from`.
void CopyShort(char* to, const char* from, size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    CopyTwoWords<uint64_t>(to, from, n);
  } else if (n >= 4) {
    CopyTwoWords<uint32_t>(to, from, n);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// One JSON line written through a pointer into storage that every line
// reuses: room is made once for each piece, and numbers are written in
// place.
class JsonLine {
 public:
  void Clear() { used_ = 0; }
  std::string_view view() const { return {buf_.data(), used_}; }

  void Put(std::string_view bytes) {
    char* at = Room(bytes.size());
    CopyShort(at, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // `,"key":`
  void PutKey(std::string_view key) {
    char* at = Room(key.size() + 4);
    at[0] = ',';
    at[1] = '"';
    CopyShort(at + 2, key.data(), key.size());
    at[key.size() + 2] = '"';
    at[key.size() + 3] = ':';
    used_ += key.size() + 4;
  }
  void PutText(std::string_view text) {
    if (!PlainJsonText(text)) {
      scratch_.clear();
      AppendJsonString(scratch_, text);
      Put(scratch_);
      return;
    }
    char* at = Room(text.size() + 2);
    at[0] = '"';
    CopyShort(at + 1, text.data(), text.size());
    at[text.size() + 1] = '"';
    used_ += text.size() + 2;
  }
  void PutInteger(int64_t value) {
    char* at = Room(24);
    used_ += static_cast<size_t>(std::to_chars(at, at + 24, value).ptr - at);
  }
  void PutValue(const FieldValue& v) {
    const bool finite = std::isfinite(v.number);
    if ((v.kind == FieldValue::Kind::kDouble ||
         v.kind == FieldValue::Kind::kNumber) &&
        finite) {
      char* at = Room(kJsonNumberRoom);
      used_ += static_cast<size_t>(PutJsonNumber(at, v.number) - at);
    } else if (v.kind == FieldValue::Kind::kInteger) {
      PutInteger(v.integer);
    } else if (v.kind == FieldValue::Kind::kText) {
      PutText(v.text);
    } else {  // a triple, or a number that is not finite
      scratch_.clear();
      AppendJson(scratch_, v);
      Put(scratch_);
    }
  }

 private:
  char* Room(size_t n) {
    if (buf_.size() - used_ < n)
      buf_.resize(std::max(2 * buf_.size(), used_ + n));
    return buf_.data() + used_;
  }

  std::string buf_;  // bytes [0, used_) hold the line
  size_t used_ = 0;
  std::string scratch_;  // the rare values written by AppendJson
};

class JsonlSink : public NmeaSink {
 public:
  JsonlSink(std::ostream& out, bool several) : out_(out), several_(several) {}
  void Put(const NmeaLine& l) override {
    JsonLine& b = line_;
    b.Clear();
    if (several_) {
      b.Put("{\"file\":");
      b.PutText(l.file);
      b.Put(",\"line\":");
    } else {
      b.Put("{\"line\":");
    }
    b.PutInteger(static_cast<int64_t>(l.number));
    b.Put(",\"kind\":");
    b.PutText(l.decoded.kind);
    b.Put(",\"checksum\":");
    b.PutText(l.decoded.checksum);
    if (!l.decoded.reason.empty()) {
      b.Put(",\"reason\":");
      b.PutText(l.decoded.reason);
    }
    for (const FieldValue& v : l.decoded.fields) {
      b.PutKey(v.key);
      b.PutValue(v);
    }
    b.Put("}\n");
    out_.write(b.view().data(), static_cast<std::streamsize>(b.view().size()));
  }

 private:
  std::ostream& out_;
  bool several_;
  JsonLine line_;
};

// CSV as RFC 4180 has it (CRLF after every record, a field holding a comma,
// quote or line break quoted), keeping every digit, like JSON Lines. One type
// per column: `time` the ISO instant where the date is known (else empty),
// `time_of_day` the seconds of the UTC day.
class CsvSink : public NmeaSink {
 public:
  CsvSink(std::ostream& out, bool several) : out_(out), several_(several) {
    out_ << (several_ ? "file," : "")
         << "line,kind,checksum,lat_deg,lon_deg,height,time,time_of_day,"
            "quality,sats,hdop,pdop,age,station,other\r\n";
  }
  void Put(const NmeaLine& l) override {
    const DecodedFields& f = l.decoded.fields;
    const std::string cells[] = {std::to_string(l.number),
                                 l.decoded.kind,
                                 l.decoded.checksum,
                                 Get(f, "lat_deg"),
                                 Get(f, "lon_deg"),
                                 Get(f, "height"),
                                 Get(f, "time_iso"),
                                 Get(f, "time_of_day"),
                                 Get(f, "quality"),
                                 Get(f, "sats"),
                                 Get(f, "hdop"),
                                 Get(f, "pdop"),
                                 Get(f, "age"),
                                 Get(f, "station"),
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
// the millisecond: `time` the ISO instant where the date is known,
// `time_of_day` as hh:mm:ss.sss.
class TableSink : public NmeaSink {
 public:
  TableSink(std::ostream& out, bool several) : out_(out), several_(several) {
    Print({"line", "kind", "checksum", "lat_deg", "lon_deg", "height", "time",
           "time_of_day", "quality", "sats", "hdop", "pdop", "age", "station",
           "other"});
  }
  void Put(const NmeaLine& l) override {
    const DecodedFields& f = l.decoded.fields;
    const FieldValue* t = f.Find("time_of_day");
    Print({several_ ? l.file + ":" + std::to_string(l.number)
                    : std::to_string(l.number),
           l.decoded.kind, l.decoded.checksum, Fixed(f, "lat_deg", 9),
           Fixed(f, "lon_deg", 9), Fixed(f, "height", 3), Get(f, "time_iso"),
           t != nullptr ? ClockTime(t->AsDouble()) : std::string(),
           Get(f, "quality"), Get(f, "sats"), Get(f, "hdop"), Get(f, "pdop"),
           Get(f, "age"), Get(f, "station"), Other(l.decoded)});
  }

 private:
  static constexpr size_t kWidths[] = {7, 12, 8, 13, 14, 9, 24, 12,
                                       7, 4,  5, 5,  5,  7, 0};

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
  static std::string ClockTime(double t) {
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
  MapSink(MapFormat format, std::ostream& out,
          std::optional<GgaReference> reference, GeoidModel* geoid)
      : map_(format, out, reference, geoid) {}
  void Put(const NmeaLine& l) override { map_.Line(l.record, l.index); }
  void End() override { map_.Finish(); }

 private:
  MapOutput map_;
};

}  // namespace

std::unique_ptr<NmeaSink> MakeMapSink(MapFormat format, std::ostream& out,
                                      std::optional<GgaReference> reference,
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
