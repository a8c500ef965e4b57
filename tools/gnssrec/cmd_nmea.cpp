// gnssrec nmea: decode rover sentences line by line, from every file in
// turn, to one sink and, with --archive, to an archive of records.
#include <iostream>
#include <map>

#include "Geoid.h"
#include "MapOutput.h"
#include "Output.h"
#include "Progress.h"
#include "commands.h"
#include "common.h"
#include "nmea_decode.h"
#include "nmea_sinks.h"
#include "records.h"

namespace gnssrec::tool {
namespace {

// The lines of the input files, one after another. A file that cannot be
// opened or read is reported and counted, and the next one is read.
class LineSource {
 public:
  explicit LineSource(const std::vector<std::string>& files) : files_(files) {}

  // The next line of at most kMaxLineBytes; a longer one is reported,
  // counted and skipped (its number still counts). False after the last.
  bool Next(std::string& line) {
    for (;;) {
      if (!open_) {
        if (next_file_ == files_.size()) return false;
        open_ = in_.Open(files_[next_file_++]);
        number_ = 0;
        if (!open_) {
          Problem(in_.error());
          continue;
        }
      }
      bool too_long = false;
      if (!in_.ReadLine(line, kMaxLineBytes, too_long)) {
        if (in_.failed()) Problem(in_.error());
        open_ = false;
        continue;
      }
      ++number_;
      if (too_long || line.size() > kMaxLineBytes) {
        Problem(in_.name() + ":" + std::to_string(number_) +
                ": line longer than " + std::to_string(kMaxLineBytes) +
                " bytes, skipped");
        continue;
      }
      return true;
    }
  }

  const std::string& file() const { return in_.name(); }
  size_t number() const { return number_; }  // in its file
  size_t problems() const { return problems_; }

 private:
  void Problem(const std::string& message) {
    std::cerr << "gnssrec: " << message << "\n";
    ++problems_;
  }

  const std::vector<std::string>& files_;
  size_t next_file_ = 0;
  bool open_ = false;
  InputFile in_;
  size_t number_ = 0;
  size_t problems_ = 0;
};

bool ParseReference(const std::string& text, double& out) {
  mTime t(0.0);
  std::string why;
  if (ParseIsoDateTime(text, t, why)) {
    out = t.get_roguetime();
    return true;
  }
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(out);
}

int Usage(const std::string& message) {
  std::cerr << "gnssrec: nmea: " << message << "\n";
  return kExitUsage;
}

}  // namespace

int RunNmea(const NmeaOptions& options) {
  const std::optional<MapFormat> map_format = ParseMapFormat(options.format);
  const std::optional<Format> format =
      map_format ? Format::kJsonl : ChooseFormat(options.format, true);
  if (!format) {
    return Usage("--format must be jsonl, table, csv, geojson, gpx or kml");
  }
  std::optional<double> reference;
  if (!options.reference.empty()) {
    double r = 0;
    if (!ParseReference(options.reference, r)) {
      return Usage("--reference \"" + Excerpt(options.reference) +
                   "\" is neither GPS seconds nor an ISO date");
    }
    reference = r;
  }
  std::unique_ptr<GeoidModel> geoid;
  if (!options.geoid.empty()) {
    std::string error;
    geoid = GeoidModel::Open(options.geoid, error);
    if (!geoid) return Usage("--geoid: " + error);
  }
  // The metadata as the archive holds it: 8-bit text, as pack reads it.
  RecordPtr holder(new CNmeaRecord);
  auto& record = static_cast<CNmeaRecord&>(*holder);
  const std::pair<const char*, const std::string*> texts[] = {
      {"--user", &options.user},
      {"--group", &options.group},
      {"--phone", &options.phone},
      {"--creator", &options.creator}};
  std::string latin1[4], why;
  for (size_t i = 0; i < 4; ++i) {
    if (!Utf8ToLatin1(*texts[i].second, latin1[i], why)) {
      return Usage(std::string(texts[i].first) + ": " + why);
    }
  }
  record.SetUserName(CString(latin1[0]));
  record.SetGroupName(CString(latin1[1]));
  record.SetPhoneNumber(CString(latin1[2]));
  record.SetCreatorName(CString(latin1[3]));

  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  std::string error;
  if (!CheckOutputIsNotAnInput(options.archive, files, error) ||
      !CheckOutputIsNotAnInput("", files, error)) {
    std::cerr << error << "\n";
    return kExitUsage;
  }
  OutputFile archive;
  if (!options.archive.empty() && !archive.Open(options.archive)) {
    std::cerr << "gnssrec: " << archive.error() << "\n";
    return kExitBadInput;
  }

  FdStream& out = Stdout();
  std::unique_ptr<NmeaSink> sink =
      map_format ? MakeMapSink(*map_format, out, reference, geoid.get())
                 : MakeNmeaSink(*format, out, files.size() > 1);
  Progress progress(Progress::TotalSize(files), options.quiet);
  LineSource lines(files);
  size_t count = 0, skipped = 0;
  std::map<std::string, size_t> per_kind;
  std::string line;
  Decoded d;  // reused line after line, like the record's text
  while (out.ok() && archive.ok() && lines.Next(line)) {
    ++count;
    progress.Advance(line.size() + 1);
    record.Empty();
    record.Append(line.data(), line.size());
    Decode(record, reference, geoid.get(), d);
    if (options.strict && std::string_view(d.checksum) != "ok") {
      ++skipped;
      continue;
    }
    ++per_kind[d.kind];
    if (!options.archive.empty()) WriteRecord(archive, record);
    sink->Put(NmeaLine{lines.file(), lines.number(), count, record, d});
  }
  progress.Finish();
  sink->End();
  const bool printed = FinishStdout();

  // A summary, not an error: the one line on standard error that does not
  // start with "gnssrec:".
  std::string summary = "lines read: " + std::to_string(count);
  for (const auto& [kind, n] : per_kind) {
    if (kind != "UNKNOWN") summary += ", " + kind + ": " + std::to_string(n);
  }
  summary += ", unknown: " + std::to_string(per_kind["UNKNOWN"]);
  if (options.strict) {
    summary += ", skipped (checksum not ok): " + std::to_string(skipped);
  }
  size_t problems = lines.problems();
  if (problems > 0) summary += ", unreadable: " + std::to_string(problems);
  std::cerr << summary << "\n";

  // Only a complete archive replaces what the file held.
  if (!options.archive.empty() &&
      !CloseOutput(archive, printed && problems == 0,
                   "not every line was read")) {
    return kExitBadInput;
  }
  return printed && problems == 0 ? kExitOk : kExitBadInput;
}

}  // namespace gnssrec::tool
