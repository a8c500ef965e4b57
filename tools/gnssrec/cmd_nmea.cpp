// gnssrec nmea: decode rover sentences line by line.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include "Geoid.h"
#include "MapOutput.h"
#include "Progress.h"
#include "commands.h"
#include "common.h"
#include "records.h"

namespace gnssrec::tool {
namespace {

constexpr double kRadToDeg = 57.29577951308232;

const char* ModeName(ANmeaType::CmdType mode) {
  switch (mode) {
    case ANmeaType::CMD_DATA_ON:
      return "ON";
    case ANmeaType::CMD_DATA_OFF:
      return "OFF";
    case ANmeaType::CMD_DATA_PAUSE:
      return "PAUSE";
    case ANmeaType::CMD_DATA_SLOWOBS:
      return "SLOWOBS";
    case ANmeaType::CMD_DATA_OBSONLY:
      return "OBSONLY";
    case ANmeaType::CMD_DATA_FASTBASE:
      return "FASTBASE";
  }
  return "?";
}

// One decoded sentence: an ordered set of fields, each absent when its getter
// said no.
struct Decoded {
  std::string kind;
  Json fields = Json::object();
};

void PutPosition(Json& f, double lat, double lon, double height) {
  f["lat_deg"] = DoubleToJson(lat * kRadToDeg);
  f["lon_deg"] = DoubleToJson(lon * kRadToDeg);
  f["lat_rad"] = DoubleToJson(lat);
  f["lon_rad"] = DoubleToJson(lon);
  f["height"] = DoubleToJson(height);
}

Decoded Decode(CNmeaRecord& r, const std::optional<double>& reference,
               GeoidModel* geoid) {
  Decoded d;
  const ANmeaType::Types type = r.GetType();
  d.kind = SentenceKindName(type);
  Json& f = d.fields;
  double lat = 0, lon = 0, h = 0, x = 0;
  int n = 0;
  switch (type) {
    case ANmeaType::NMEA_GGA: {
      if (r.GGA_GetPos(lat, lon, h)) {
        PutPosition(f, lat, lon, h);
        AnnotateSeparation(r.view(), geoid, f);
      }
      // Without a reference the time of day, in [0, 86400).
      if (r.GGA_GetTime(reference ? *reference : 43199.5, x)) {
        f["time"] = DoubleToJson(x);
        if (reference) f["time_iso"] = IsoDateTime(mTime(x));
      }
      if (r.GGA_GetQuality(n)) f["quality"] = n;
      if (r.GGA_GetNumSats(n)) f["sats"] = n;
      if (r.GGA_GetHdop(x)) f["hdop"] = DoubleToJson(x);
      break;
    }
    case ANmeaType::NMEA_GGK: {
      if (r.GGK_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      if (r.GGK_GetTime(x)) {
        f["time"] = DoubleToJson(x);
        f["time_iso"] = IsoDateTime(mTime(x));
      }
      if (r.GGK_GetPdop(x)) f["pdop"] = DoubleToJson(x);
      if (r.GGK_GetQuality(n)) f["quality"] = n;
      if (r.GGK_GetNumSats(n)) f["sats"] = n;
      break;
    }
    case ANmeaType::NMEA_ADV110:
      if (r.ADV110_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      break;
    case ANmeaType::NMEA_CMD_DATA: {
      ANmeaType::CmdType mode;
      if (r.CMD_DATA_Get(mode)) f["mode"] = ModeName(mode);
      break;
    }
    case ANmeaType::NMEA_CMD_REF_MOV:
      if (r.CMD_REF_MOV_GetStationID(n)) f["station"] = n;
      if (r.CMD_REF_MOV_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      break;
    case ANmeaType::NMEA_CMD_REF_DIST:
      if (r.CMD_REF_DIST_GetDistance(x)) f["distance"] = DoubleToJson(x);
      break;
    case ANmeaType::NMEA_CMD_STATIONS: {
      // Only the values the sentence carries: unset outputs are told apart
      // by a NaN the getter leaves alone.
      double a = std::nan(""),
             v[3] = {std::nan(""), std::nan(""), std::nan("")};
      int count = INT32_MIN;
      r.CMD_ReqStations(a, count, v);
      if (!std::isnan(a)) f["value"] = DoubleToJson(a);
      if (count != INT32_MIN) f["count"] = count;
      Json values = Json::array();
      for (double e : v)
        values.push_back(std::isnan(e) ? Json("") : DoubleToJson(e));
      if (!std::isnan(v[0]) || !std::isnan(v[1]) || !std::isnan(v[2]))
        f["values"] = values;
      break;
    }
    case ANmeaType::NMEA_USER: {
      CString id;
      if (r.USER_GetUserId(id)) f["user_id"] = Latin1ToUtf8(id.view());
      break;
    }
    case ANmeaType::NMEA_GPUID:
      f["project"] = Latin1ToUtf8(r.GPUID_GetProject().view());
      f["details"] = Latin1ToUtf8(r.GPUID_GetProjectDetails().view());
      break;
    default:
      break;
  }
  return d;
}

std::string Cell(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return ShortestDouble(v.get<double>());
  return v.dump();
}

// Table and CSV show a fixed set of columns.
const char* const kColumns[] = {"line",   "kind", "lat_deg", "lon_deg",
                                "height", "time", "quality", "sats",
                                "dop",    "other"};

std::string Fixed(const Json& f, const char* key, int decimals) {
  if (!f.contains(key)) return "";
  const Json& v = f[key];
  if (!v.is_number()) return Cell(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v.get<double>());
  return buf;
}

// Seconds of the day as hh:mm:ss.ss.
std::string TimeOfDay(double t) {
  const double day = std::fmod(std::fmod(t, 86400.0) + 86400.0, 86400.0);
  const int h = static_cast<int>(day / 3600);
  const int m = static_cast<int>((day - h * 3600) / 60);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%05.2f", h, m,
                day - h * 3600 - m * 60);
  return buf;
}

// The table rounds for reading (9 decimals of a degree are 0.1 mm); JSON
// Lines and CSV keep every digit.
std::vector<std::string> Row(size_t line, const Decoded& d, bool rounded) {
  const Json& f = d.fields;
  auto get = [&](const char* key) {
    return f.contains(key) ? Cell(f[key]) : std::string();
  };
  std::string time = f.contains("time_iso") ? get("time_iso") : get("time");
  if (rounded && !f.contains("time_iso") && f.contains("time") &&
      f["time"].is_number()) {
    time = TimeOfDay(f["time"].get<double>());
  }
  std::string dop = f.contains("hdop") ? get("hdop") : get("pdop");
  std::string other;
  for (const auto& item : f.items()) {
    static const char* const kShown[] = {
        "lat_deg",  "lon_deg", "lat_rad", "lon_rad", "height", "time",
        "time_iso", "quality", "sats",    "hdop",    "pdop"};
    bool shown = false;
    for (const char* k : kShown) shown = shown || item.key() == k;
    if (shown) continue;
    if (!other.empty()) other += " ";
    other +=
        item.key() + "=" +
        (item.value().is_array() ? item.value().dump() : Cell(item.value()));
  }
  if (rounded) {
    return {std::to_string(line),
            d.kind,
            Fixed(f, "lat_deg", 9),
            Fixed(f, "lon_deg", 9),
            Fixed(f, "height", 3),
            time,
            get("quality"),
            get("sats"),
            dop,
            other};
  }
  return {std::to_string(line),
          d.kind,
          get("lat_deg"),
          get("lon_deg"),
          get("height"),
          time,
          get("quality"),
          get("sats"),
          dop,
          other};
}

std::string CsvQuote(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool ParseReference(const std::string& text, double& out) {
  mTime t(0.0);
  if (ParseIsoDateTime(text, t)) {
    out = t.get_roguetime();
    return true;
  }
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(out);
}

}  // namespace

int RunNmea(const NmeaOptions& options) {
  const std::optional<MapFormat> map_format = ParseMapFormat(options.format);
  const std::optional<Format> format =
      map_format ? Format::kJsonl : ChooseFormat(options.format, true);
  if (!format) {
    std::cerr << "gnssrec nmea: --format must be jsonl, table, csv, geojson, "
                 "gpx or kml\n";
    return kExitUsage;
  }
  std::optional<double> reference;
  if (!options.reference.empty()) {
    double r = 0;
    if (!ParseReference(options.reference, r)) {
      std::cerr << "gnssrec nmea: --reference \"" << options.reference
                << "\" is neither GPS seconds nor an ISO date\n";
      return kExitUsage;
    }
    reference = r;
  }
  std::unique_ptr<GeoidModel> geoid;
  if (!options.geoid.empty()) {
    std::string error;
    geoid = GeoidModel::Open(options.geoid, error);
    if (!geoid) {
      std::cerr << "gnssrec nmea: --geoid: " << error << "\n";
      return kExitUsage;
    }
  }
  std::unique_ptr<MapOutput> map;
  if (map_format)
    map = std::make_unique<MapOutput>(*map_format, std::cout, reference,
                                      geoid.get());
  std::unique_ptr<std::ofstream> archive;
  if (!options.archive.empty()) {
    archive = std::make_unique<std::ofstream>(
        options.archive, std::ios::binary | std::ios::trunc);
    if (!*archive) {
      std::cerr << "gnssrec nmea: cannot write " << options.archive << "\n";
      return kExitBadInput;
    }
  }

  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  size_t lines = 0, unreadable = 0;
  std::map<std::string, size_t> per_kind;
  std::vector<std::vector<std::string>> table;
  if (*format == Format::kCsv) {
    std::string header;
    for (const char* c : kColumns)
      header += std::string(header.empty() ? "" : ",") + c;
    std::cout << header << "\n";
  }
  RecordPtr holder(new CNmeaRecord);
  auto& record = static_cast<CNmeaRecord&>(*holder);
  record.SetUserName(options.user.c_str());
  record.SetGroupName(options.group.c_str());
  record.SetPhoneNumber(options.phone.c_str());
  record.SetCreatorName(options.creator.c_str());

  Progress progress(Progress::TotalSize(files), options.quiet);
  for (const std::string& file : files) {
    std::ifstream stream;
    std::istream* in = &std::cin;
    if (file != "-") {
      stream.open(file, std::ios::binary);
      if (!stream) {
        std::cerr << "gnssrec nmea: cannot read " << file << "\n";
        ++unreadable;
        continue;
      }
      in = &stream;
    }
    const std::string name = file == "-" ? "<stdin>" : file;
    size_t line_in_file = 0;
    std::string line;
    for (;;) {
      // Read one line, but never keep more than the cap of it.
      line.clear();
      bool too_long = false, any = false;
      int c;
      while ((c = in->get()) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < kMaxLineBytes + 1) {
          line.push_back(static_cast<char>(c));
        } else {
          too_long = true;
        }
      }
      if (!any) break;
      progress.Advance(line.size() + 1);
      ++line_in_file;
      ++lines;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (too_long || line.size() > kMaxLineBytes) {
        std::cerr << name << ":" << line_in_file << ": line longer than "
                  << kMaxLineBytes << " bytes, skipped\n";
        ++unreadable;
        continue;
      }
      record = CString(line);
      const Decoded d = Decode(record, reference, geoid.get());
      ++per_kind[d.kind];
      if (archive) {
        const std::string bytes = StoreRecord(record);
        archive->write(bytes.data(),
                       static_cast<std::streamsize>(bytes.size()));
      }
      if (map) {
        map->Line(record, lines);
      } else if (*format == Format::kJsonl) {
        Json j;
        j["line"] = lines;
        j["kind"] = d.kind;
        for (const auto& item : d.fields.items()) j[item.key()] = item.value();
        std::cout << j.dump(-1, ' ', false, Json::error_handler_t::replace)
                  << "\n";
      } else if (*format == Format::kCsv) {
        std::string out;
        for (const std::string& cell : Row(lines, d, false))
          out += (out.empty() ? "" : ",") + CsvQuote(cell);
        std::cout << out << "\n";
      } else {
        table.push_back(Row(lines, d, true));
      }
    }
    if (in->bad()) {
      std::cerr << name << ": read error\n";
      ++unreadable;
    }
  }

  progress.Finish();
  if (map) map->Finish();
  if (*format == Format::kTable) {
    std::vector<size_t> width;
    for (const char* c : kColumns) width.push_back(std::string(c).size());
    for (const auto& row : table) {
      for (size_t i = 0; i < row.size(); ++i)
        width[i] = std::max(width[i], row[i].size());
    }
    auto print = [&](const std::vector<std::string>& row) {
      std::string out;
      for (size_t i = 0; i < row.size(); ++i) {
        std::string cell = row[i];
        if (i + 1 < row.size()) cell.resize(width[i], ' ');
        out += cell + (i + 1 < row.size() ? "  " : "");
      }
      while (!out.empty() && out.back() == ' ') out.pop_back();
      std::cout << out << "\n";
    };
    print(std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
    for (const auto& row : table) print(row);
  }
  if (archive && !*archive) {
    std::cerr << "gnssrec nmea: writing " << options.archive << " failed\n";
    ++unreadable;
  }

  std::string summary = "lines read: " + std::to_string(lines);
  for (const auto& [kind, count] : per_kind) {
    if (kind != "UNKNOWN")
      summary += ", " + kind + ": " + std::to_string(count);
  }
  summary +=
      ", unknown: " +
      std::to_string(per_kind.count("UNKNOWN") ? per_kind["UNKNOWN"] : 0);
  if (unreadable > 0) summary += ", unreadable: " + std::to_string(unreadable);
  std::cerr << summary << "\n";
  return unreadable > 0 ? kExitBadInput : kExitOk;
}

}  // namespace gnssrec::tool
