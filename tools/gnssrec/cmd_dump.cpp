// gnssrec dump: print the records of an archive byte stream.
#include <iostream>

#include "Output.h"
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
  FdStream& out = Stdout();
  const std::string where = "gnssrec: " + in.name() + ": offset ";
  int exit_code = kExitOk;
  // The bytes from the stream offset `base` on; the record being read
  // starts at `at`. Memory: the largest record plus a block or two.
  std::string window;
  size_t base = 0, at = 0, count = 0;
  std::string line;
  bool at_end = false;
  // Reads until the window holds at least `want` bytes from `at`, or the
  // input ends.
  auto fill = [&](size_t want) {
    if (at >= InputFile::kBlockBytes) {
      window.erase(0, at);
      base += at;
      at = 0;
    }
    while (!at_end && window.size() - at < want) {
      if (in.ReadBlock(window) == 0) at_end = true;
    }
  };
  while (out.ok()) {
    fill(10);
    const size_t available = window.size() - at;
    if (available == 0) break;
    const std::string_view bytes = std::string_view(window).substr(at);
    LoadResult r = LoadAny(bytes.data(), bytes.size());
    // Only the end of the input tells a cut-short record from one that goes
    // on in the next block.
    if (!at_end && (r.status == LoadStatus::kShortHeader ||
                    r.status == LoadStatus::kTruncated)) {
      if (available >= kMaxRecordBytes) {
        std::cerr << where << base + at << ": a record longer than "
                  << kMaxRecordBytes << " bytes; stopping\n";
        return kExitBadInput;
      }
      fill(2 * available);  // twice as much, so each retry is worth it
      continue;
    }
    const size_t offset = base + at;
    using S = LoadStatus;
    if (r.status == S::kShortHeader) {
      std::cerr << where << offset << ": " << available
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
    } else if (StoresBackDifferently(r, bytes)) {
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
      Json j;
      j["class"] = r.kind->class_name;
      j["offset"] = offset;
      j["version"] = r.version;
      const Json fields = RecordToJson(*r.record, *r.kind);
      for (const auto& item : fields.items()) {
        j[item.key()] = item.value();
      }
      if (count > 0) out << "\n";
      out << r.kind->class_name << " at offset " << offset << " (version "
          << r.version << ", " << r.size << " bytes)\n";
      j.erase("class");
      j.erase("offset");
      j.erase("version");
      PrintKeyValues(out, j, "  ", 18, true);
    }
    ++count;
    if (r.size == 0) break;  // cannot happen past a header; never loop
    at += r.size;
  }
  if (in.failed()) {
    std::cerr << "gnssrec: " << in.error() << "\n";
    exit_code = kExitBadInput;
  }
  return FinishStdout() ? exit_code : kExitBadInput;
}

}  // namespace gnssrec::tool
