// SPDX-License-Identifier: BSD-2-Clause
// gnssrec nmea: decode rover sentences line by line, from every file in
// turn, to one sink and, with --archive, to an archive of records. A large
// file is decoded on several threads, in runs of whole lines (inflated
// first when the file is compressed) whose output is written in input
// order.
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "Commands.h"
#include "gnssrec/gnssrec.h"
#include "maps/Geoid.h"
#include "maps/MapOutput.h"
#include "maps/NmeaDecode.h"
#include "maps/NmeaSinks.h"
#include "toolkit/Format.h"
#include "toolkit/InOrder.h"
#include "toolkit/Input.h"
#include "toolkit/Instant.h"
#include "toolkit/JsonText.h"
#include "toolkit/Limits.h"
#include "toolkit/LineSource.h"
#include "toolkit/Output.h"
#include "toolkit/Progress.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {
namespace {

// What the decoded lines add up to, for the summary.
struct Tally {
  size_t count = 0;     // lines read (too long ones not included)
  size_t skipped = 0;   // --strict: checksum not ok
  size_t problems = 0;  // unreadable files and lines
  std::map<std::string, size_t> per_kind;

  void Add(const Tally& o) {
    count += o.count;
    skipped += o.skipped;
    problems += o.problems;
    for (const auto& [kind, n] : o.per_kind) per_kind[kind] += n;
  }
};

// The setup every line is decoded with.
struct LineSetup {
  const NmeaOptions& options;
  const std::optional<GgaReference>& reference;
  GeoidModel* geoid;
};

// What --archive - leaves of the text output: nothing, as standard output
// carries the archive.
class NoText : public NmeaSink {
 public:
  void Put(const NmeaLine&) override {}
};

std::unique_ptr<NmeaSink> MakeLineSink(bool text, Format format,
                                       std::ostream& out, bool several) {
  if (!text) return std::make_unique<NoText>();
  return MakeNmeaSink(format, out, several);
}

// One input line as InputFile::ReadLine gives it: the bytes before '\n',
// one '\r' before it dropped. False for a line longer than kMaxLineBytes.
bool TrimLine(std::string_view& line) {
  if (line.size() > kMaxLineBytes + 1) return false;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line.size() <= kMaxLineBytes;
}

std::string TooLong(const std::string& file, size_t number) {
  return "gnssrec: " + LineTooLong(file, number, kMaxLineBytes) + "\n";
}

// Decodes lines into one sink (and records into an archive stream). The one
// step both the line-by-line and the parallel reading take.
class LineDecoder {
 public:
  LineDecoder(const LineSetup& setup, CNmeaRecord& record)
      : setup_(setup), record_(record) {}

  void Put(std::string_view line, const std::string& file, size_t number,
           size_t index, NmeaSink& sink, std::ostream* archive, Tally& t) {
    ++t.count;
    record_.Empty();
    record_.Append(line.data(), line.size());
    Decode(record_, setup_.reference, setup_.geoid, decoded_);
    if (setup_.options.strict && std::string_view(decoded_.checksum) != "ok") {
      ++t.skipped;
      return;
    }
    ++t.per_kind[decoded_.kind];
    if (archive != nullptr) WriteRecord(*archive, record_);
    sink.Put(NmeaLine{file, number, index, record_, decoded_});
  }

 private:
  const LineSetup& setup_;
  CNmeaRecord& record_;
  Decoded decoded_;  // reused line after line, like the record's text
};

// A run of whole lines of one file, decoded on a thread of its own into
// text that is written out in input order.
struct Chunk {
  std::string bytes;  // whole lines, each ending in '\n' (the last maybe not)
  size_t number = 0;  // of the line before the first, in its file
  size_t index = 0;   // of the line before the first, over every file
  std::string out, archive, errors;
  Tally tally;
};

constexpr size_t kChunkBytes = 64 << 10;

void DecodeChunk(Chunk& c, const LineSetup& setup, const CNmeaRecord& model,
                 bool text, Format format, bool several,
                 const std::string& file) {
  c.archive.clear();
  c.errors.clear();
  StringStream out(c.out), archive(c.archive);
  std::unique_ptr<NmeaSink> sink = MakeLineSink(text, format, out, several);
  c.out.clear();  // the header, if any, was written once already
  c.out.reserve(c.bytes.size() * 5);  // a GGA line's JSON is about 4.4 times it
  RecordPtr holder(new CNmeaRecord);
  auto& record = static_cast<CNmeaRecord&>(*holder);
  record = model;  // the metadata every record gets
  LineDecoder decoder(setup, record);
  std::string_view rest = c.bytes;
  size_t number = c.number, index = c.index;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    ++number;
    if (!TrimLine(line)) {
      c.errors += TooLong(file, number);
      ++c.tally.problems;
      continue;
    }
    decoder.Put(line, file, number, ++index, *sink,
                setup.options.archive.empty() ? nullptr : &archive, c.tally);
  }
}

// Counts the lines of `bytes` and those of them that are too long.
void CountLines(std::string_view bytes, size_t& lines, size_t& too_long) {
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    ++lines;
    if (!TrimLine(line)) ++too_long;
  }
}

// How a file is decoded on several threads.
struct ParallelRun {
  const LineSetup& setup;
  const CNmeaRecord& model;  // the metadata every record gets
  bool text;                 // the lines are written to standard output
  Format format;
  bool several;
  unsigned jobs;
  FdStream* archive;  // nullptr: no archive
};

// Reads `in` in runs of whole lines and decodes up to `jobs` runs at once;
// the output, the archive's records and the messages of each run are
// written in input order, as reading line by line writes them. A line too
// long to keep is cut to kMaxLineBytes + 2 bytes (still too long) while its
// bytes are skipped up to its end. Memory stays within the runs InOrder
// holds in flight (three per thread) of about kChunkBytes with their
// output, and the run being read.
void ReadInParallel(InputFile& in, const ParallelRun& run, Tally& tally) {
  FdStream& out = Stdout();
  const std::string& file = in.name();
  // A run is written when it is the oldest and done. Once a write has
  // failed, the runs still decoding are dropped: like reading line by line,
  // the tool stops there, and lines never written are not counted.
  InOrder<Chunk> chunks(
      run.jobs,
      [&run, &file](Chunk& c) {
        DecodeChunk(c, run.setup, run.model, run.text, run.format, run.several,
                    file);
      },
      [&](Chunk& c) {
        if (!out.ok() || (run.archive != nullptr && !run.archive->ok())) {
          return;
        }
        if (!c.errors.empty()) std::cerr << c.errors;
        out.write(c.out.data(), static_cast<std::streamsize>(c.out.size()));
        if (run.archive != nullptr) {
          run.archive->write(c.archive.data(),
                             static_cast<std::streamsize>(c.archive.size()));
        }
        tally.Add(c.tally);
      });
  const size_t first_index = tally.count;  // lines of the files before
  size_t lines = 0, too_long = 0;          // of this file, before the next run
  const auto launch = [&](std::string_view bytes) {
    std::unique_ptr<Chunk> chunk = chunks.Spare();
    chunk->bytes.assign(bytes);
    chunk->number = lines;
    chunk->index = first_index + lines - too_long;
    chunk->tally = Tally();
    CountLines(bytes, lines, too_long);
    chunks.Launch(std::move(chunk));
  };
  constexpr size_t kKept = kMaxLineBytes + 2;  // of a line too long
  // A regular file is read to the size it had at the start, or it shrank
  // meanwhile (cut by another program): that is reported.
  const uint64_t size_at_start =
      Progress::TotalSize({file == "<stdin>" ? std::string("-") : file});
  uint64_t read_bytes = 0;
  std::string buffer;
  bool skipping = false;  // in a line too long, up to its '\n'
  while (out.ok() && (run.archive == nullptr || run.archive->ok())) {
    const size_t old_size = buffer.size();
    const size_t got = in.ReadBlock(buffer);
    if (got == 0) break;
    read_bytes += got;
    if (skipping) {
      const size_t nl = buffer.find('\n', old_size);
      if (nl == std::string::npos) {
        buffer.resize(kKept);
        continue;
      }
      buffer.erase(kKept, nl - kKept);
      skipping = false;
    }
    if (buffer.size() >= kChunkBytes) {
      const size_t nl = buffer.rfind('\n');
      if (nl != std::string::npos) {
        launch(std::string_view(buffer).substr(0, nl + 1));
        buffer.erase(0, nl + 1);
      }
    }
    if (buffer.size() > kKept && buffer.find('\n') == std::string::npos) {
      buffer.resize(kKept);
      skipping = true;
    }
  }
  if (!buffer.empty() && out.ok()) launch(buffer);
  chunks.Finish();
  if (out.ok() && !in.failed() && read_bytes < size_at_start) {
    std::cerr << "gnssrec: " << file << ": the file shrank while it was read ("
              << size_at_start << " bytes at the start, " << read_bytes
              << " read)\n";
    ++tally.problems;
  }
}

// GPS seconds or an ISO date-time: an instant near the fixes (the day rule);
// a date alone ("2024-05-17"): that UTC day.
bool ParseReference(const std::string& text, std::optional<GgaReference>& out) {
  mTime t(0.0);
  std::string why;
  if (ParseIsoDateTime(text, t, why)) {
    out = IsIsoDate(text) ? GgaReference::Day(t.get_roguetime())
                          : GgaReference(t.get_roguetime());
    return true;
  }
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Within the years the tool shows (which also keeps the GGA day rule's
  // arithmetic in range).
  if (end == text.c_str() || *end != '\0' || !ToMillisecond(seconds))
    return false;
  out = GgaReference(seconds);
  return true;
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
  std::optional<GgaReference> reference;
  if (!options.reference.empty() &&
      !ParseReference(options.reference, reference)) {
    return Usage("--reference \"" + Excerpt(options.reference) +
                 "\" is neither GPS seconds of the years " +
                 std::to_string(kFirstYear) + " ... " +
                 std::to_string(kLastYear) + " nor an ISO date");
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
  // --archive -: standard output carries the archive, and only it.
  const bool archive_only = options.archive == "-";
  if (archive_only && StdoutIsTerminal()) {
    return Usage("standard output is a terminal; give --archive FILE");
  }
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
  const bool several = files.size() > 1;
  std::unique_ptr<NmeaSink> sink =
      map_format && !archive_only
          ? MakeMapSink(*map_format, out, reference, geoid.get())
          : MakeLineSink(!archive_only, *format, out, several);
  Progress progress(Progress::TotalSize(files), options.quiet);
  const LineSetup setup{options, reference, geoid.get()};
  LineDecoder decoder(setup, record);
  FdStream* archive_out = options.archive.empty() ? nullptr : &archive;
  // Lines are decoded apart only where no line depends on the ones before:
  // not for the map formats (tracks) nor with a geoid model (one PROJ
  // context).
  const bool may_split = !map_format && !geoid;
  Tally tally;
  LineSource lines(files, &progress);
  std::string line;
  while (out.ok() && archive.ok() && lines.NextFile()) {
    InputFile& in = lines.input();
    const unsigned jobs = may_split ? JobsFor(options.jobs, in) : 1;
    if (jobs > 1) {
      const ParallelRun run{setup,   record, !archive_only, *format,
                            several, jobs,   archive_out};
      ReadInParallel(in, run, tally);
      continue;
    }
    while (out.ok() && archive.ok() && lines.NextLine(line, kMaxLineBytes)) {
      decoder.Put(line, in.name(), lines.number(), tally.count + 1, *sink,
                  archive_out, tally);
    }
  }
  tally.problems += lines.problems();
  progress.Finish();
  sink->End();
  const bool printed = FinishStdout();

  // A summary, not an error: the one line on standard error that does not
  // start with "gnssrec:".
  std::map<std::string, size_t>& per_kind = tally.per_kind;
  std::string summary = "lines read: " + std::to_string(tally.count);
  for (const auto& [kind, n] : per_kind) {
    if (kind != "UNKNOWN") summary += ", " + kind + ": " + std::to_string(n);
  }
  summary += ", unknown: " + std::to_string(per_kind["UNKNOWN"]);
  if (options.strict) {
    summary += ", skipped (checksum not ok): " + std::to_string(tally.skipped);
  }
  const size_t problems = tally.problems;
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
