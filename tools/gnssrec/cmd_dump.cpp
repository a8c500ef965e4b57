// gnssrec dump: print the records of an archive byte stream.
#include <iostream>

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

void PrintTable(const Json& j, const std::string& indent) {
  for (const auto& item : j.items()) {
    const Json& v = item.value();
    if (v.is_array() && !v.empty() && v[0].is_object()) {
      std::cout << indent << item.key() << ":\n";
      for (size_t i = 0; i < v.size(); ++i) {
        std::cout << indent << "  [" << i << "]\n";
        PrintTable(v[i], indent + "    ");
      }
      continue;
    }
    std::string text =
        v.is_number_float() ? ShortestDouble(v.get<double>()) : v.dump();
    std::string key = item.key();
    key.resize(std::max<size_t>(key.size(), 18), ' ');
    std::cout << indent << key << "  " << text << "\n";
  }
}

}  // namespace

int RunDump(const DumpOptions& options) {
  const std::optional<Format> format = ChooseFormat(options.format, false);
  if (!format) {
    std::cerr << "gnssrec dump: --format must be jsonl or table\n";
    return kExitUsage;
  }
  std::string bytes, error;
  if (!ReadAll(options.file, bytes, error)) {
    std::cerr << "gnssrec dump: " << error << "\n";
    return kExitBadInput;
  }
  int exit_code = kExitOk;
  size_t offset = 0, count = 0;
  while (offset < bytes.size()) {
    LoadedRecord r = ReadRecord(std::string_view(bytes).substr(offset));
    using S = LoadedRecord::Status;
    if (r.status == S::kShortHeader) {
      std::cerr << "offset " << offset << ": " << bytes.size() - offset
                << " byte(s) left, too few for a record header\n";
      return kExitBadInput;
    }
    if (r.status == S::kForeign) {
      std::cerr << "offset " << offset << ": foreign record header (tag "
                << r.tag << ", checksum " << Hex32(r.checksum)
                << "); stopping\n";
      return kExitBadInput;
    }
    if (r.status == S::kTooNew) {
      std::cerr << "offset " << offset << ": " << r.class_name << " version "
                << r.version << " is newer than this library reads; stopping\n";
      return kExitBadInput;
    }
    if (r.status == S::kTruncated) {
      std::cerr << "offset " << offset << ": " << r.class_name
                << " cut short by the end of the input\n";
      exit_code = kExitBadInput;
    } else if (r.status == S::kUnusual) {
      std::cerr
          << "offset " << offset << ": " << r.class_name
          << " holds bytes the library would not write (it loads, but does not "
             "store back the same)\n";
      exit_code = kExitBadInput;
    }
    Json j;
    j["class"] = r.class_name;
    j["offset"] = offset;
    j["version"] = r.version;
    const Json fields = RecordToJson(*r.record, r.class_name);
    for (const auto& item : fields.items()) {
      j[item.key()] = item.value();
    }
    if (*format == Format::kJsonl) {
      std::cout << j.dump() << "\n";
    } else {
      if (count > 0) std::cout << "\n";
      std::cout << r.class_name << " at offset " << offset << " (version "
                << r.version << ", " << r.size << " bytes)\n";
      j.erase("class");
      j.erase("offset");
      j.erase("version");
      PrintTable(j, "  ");
    }
    ++count;
    if (r.size == 0) break;  // cannot happen past a header; never loop
    offset += r.size;
  }
  return exit_code;
}

}  // namespace gnssrec::tool
