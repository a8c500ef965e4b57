// gnssrec dump: print the records of an archive byte stream.
#include <iostream>

#include "Output.h"
#include "Progress.h"
#include "RecordReader.h"
#include "commands.h"
#include "common.h"
#include "records.h"

namespace gnssrec::tool {
namespace {

std::string Hex32(unsigned long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", v);
  return buf;
}

}  // namespace

int RunDump(const DumpOptions& options) {
  const std::optional<Format> format = ChooseFormat(options.format, false);
  if (!format) {
    std::cerr << "gnssrec: dump: --format must be jsonl or table\n";
    return kExitUsage;
  }
  InputFile in;
  if (const int code = OpenInputFor(in, options.file, "")) return code;
  Progress progress(Progress::TotalSize({options.file}), options.quiet);
  in.CountOn(&progress);
  FdStream& out = Stdout();
  const std::string where = "gnssrec: " + in.name() + ": offset ";
  int exit_code = kExitOk;
  size_t count = 0;
  std::string line;  // one JSON line, reused record after record
  RecordReader reader(in, kMaxRecordBytes);
  while (out.ok() && reader.Next()) {
    const LoadResult& r = reader.loaded();
    const size_t offset = reader.offset();
    using S = LoadStatus;
    if (r.status == S::kShortHeader) {
      std::cerr << where << offset << ": " << reader.bytes().size()
                << " byte(s) left, too few for a record header\n";
      exit_code = kExitBadInput;
      break;
    }
    if (r.status == S::kForeign) {
      std::cerr << where << offset << ": foreign record header (tag " << r.tag
                << ", checksum " << Hex32(r.checksum) << "); stopping\n";
      exit_code = kExitBadInput;
      break;
    }
    if (r.status == S::kTooNew) {
      std::cerr << where << offset << ": " << r.kind->class_name << " version "
                << r.version << " is newer than this library reads; stopping\n";
      exit_code = kExitBadInput;
      break;
    }
    if (r.status == S::kTruncated) {
      std::cerr << where << offset << ": " << r.kind->class_name << " version "
                << r.version << " cut short by the end of the input\n";
      exit_code = kExitBadInput;
    } else if (StoresBackDifferently(r, reader.bytes())) {
      std::cerr << where << offset << ": " << r.kind->class_name
                << " holds bytes the library would not write (it loads, but "
                   "does not store back the same)\n";
      exit_code = kExitBadInput;
    }
    if (*format == Format::kJsonl) {
      // Written straight into one line buffer that every record reuses.
      line.clear();
      line += "{\"class\":";
      AppendJsonString(line, r.kind->class_name);
      line += ",\"offset\":";
      AppendJsonInteger(line, static_cast<int64_t>(offset));
      line += ",\"version\":";
      AppendJsonInteger(line, r.version);
      AppendRecordMembers(*r.record, *r.kind, line);
      line += "}\n";
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
    } else {
      Json j = DumpLine(*r.record, *r.kind, r.version, offset);
      if (count > 0) out << "\n";
      out << r.kind->class_name << " at offset " << offset << " (version "
          << r.version << ", " << r.size << " bytes)\n";
      j.erase("class");
      j.erase("offset");
      j.erase("version");
      PrintKeyValues(out, j, "  ", 18, true);
    }
    ++count;
  }
  if (reader.too_long()) {
    std::cerr << where << reader.offset() << ": a record longer than "
              << kMaxRecordBytes << " bytes; stopping\n";
    return kExitBadInput;
  }
  if (in.failed()) {
    std::cerr << "gnssrec: " << in.error() << "\n";
    exit_code = kExitBadInput;
  }
  return FinishStdout() ? exit_code : kExitBadInput;
}

}  // namespace gnssrec::tool
