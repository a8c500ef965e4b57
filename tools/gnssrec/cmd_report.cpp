// gnssrec report: one HTML page that shows a rover session.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "LineReader.h"
#include "Progress.h"
#include "Report.h"
#include "commands.h"
#include "common.h"
#include "records.h"

namespace gnssrec::tool {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int RunReport(const ReportOptions& options) {
  if (options.output.empty()) {
    std::cerr << "gnssrec report: -o FILE is needed\n";
    return kExitUsage;
  }
  std::optional<double> reference;
  if (!options.reference.empty()) {
    mTime t(0.0);
    if (!ParseIsoDateTime(options.reference, t)) {
      std::cerr << "gnssrec report: --reference \"" << options.reference
                << "\" is not an ISO date\n";
      return kExitUsage;
    }
    reference = t.get_roguetime();
  }
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  for (const std::string& file : files) {
    if (file != "-" && SameFile(file, options.output)) {
      std::cerr << "gnssrec report: " << options.output
                << " is also an input\n";
      return kExitUsage;
    }
  }

  SessionReport report(reference);
  RecordPtr holder(new CNmeaRecord);
  auto& record = static_cast<CNmeaRecord&>(*holder);
  size_t bad = 0;
  Progress progress(Progress::TotalSize(files), options.quiet);
  for (const std::string& file : files) {
    std::ifstream stream;
    std::istream* in = &std::cin;
    if (file != "-") {
      stream.open(file, std::ios::binary);
      if (!stream) {
        progress.Finish();
        std::cerr << "gnssrec report: cannot read " << file << ": "
                  << std::strerror(errno) << "\n";
        ++bad;
        continue;
      }
      in = &stream;
    }
    const std::string name = file == "-" ? "<stdin>" : file;
    size_t number = 0;
    std::string line;
    uint64_t consumed = 0;
    while (ReadCappedLine(*in, line, kMaxLineBytes, consumed)) {
      progress.Advance(consumed);
      consumed = 0;
      ++number;
      if (line.size() > kMaxLineBytes) {
        report.Unreadable(name, number, "line too long");
        progress.Finish();
        std::cerr << name << ":" << number << ": line longer than "
                  << kMaxLineBytes << " bytes, skipped\n";
        ++bad;
        continue;
      }
      record = CString(line);
      report.Line(record, name, number);
    }
    if (in->bad()) {
      progress.Finish();
      std::cerr << name << ": read error\n";
      ++bad;
    }
  }

  progress.Finish();
  // Written beside the target and renamed into place once complete.
  const std::string temporary =
      options.output + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      std::cerr << "gnssrec report: cannot write " << temporary << ": "
                << std::strerror(errno) << "\n";
      return kExitBadInput;
    }
    report.Write(out, files);
    out.close();
    if (!out) {
      std::cerr << "gnssrec report: writing " << temporary << " failed\n";
      std::remove(temporary.c_str());
      return kExitBadInput;
    }
  }
  if (std::rename(temporary.c_str(), options.output.c_str()) != 0) {
    std::cerr << "gnssrec report: cannot rename " << temporary << " to "
              << options.output << ": " << std::strerror(errno) << "\n";
    std::remove(temporary.c_str());
    return kExitBadInput;
  }
  return bad > 0 ? kExitBadInput : kExitOk;
}

}  // namespace gnssrec::tool
