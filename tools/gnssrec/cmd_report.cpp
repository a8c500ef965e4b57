// SPDX-License-Identifier: BSD-2-Clause
// gnssrec report: one HTML page that shows a rover session.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "gnssrec/gnssrec.h"
#include "maps/Report.h"
#include "toolkit/Format.h"
#include "toolkit/Instant.h"
#include "toolkit/JsonText.h"
#include "toolkit/Limits.h"
#include "toolkit/LineSource.h"
#include "toolkit/Output.h"
#include "toolkit/Progress.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {

bool IsoReference(const char* command, const std::string& text,
                  std::optional<double>& reference) {
  if (text.empty()) return true;
  mTime t(0.0);
  if (!ParseIsoDateTime(text, t)) {
    std::cerr << "gnssrec: " << command << ": --reference \"" << Excerpt(text)
              << "\" is not an ISO date\n";
    return false;
  }
  reference = t.get_roguetime();
  return true;
}

int RunReport(const ReportOptions& options) {
  if (options.output.empty()) {
    std::cerr << "gnssrec: report: -o FILE (or -o -) is needed\n";
    return kExitUsage;
  }
  std::optional<double> reference;
  if (!IsoReference("report", options.reference, reference)) return kExitUsage;
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  std::string error;
  if (!CheckOutputIsNotAnInput(options.output, files, error)) {
    std::cerr << error << "\n";
    return kExitUsage;
  }
  OutputFile page;
  if (!page.Open(options.output)) {
    std::cerr << "gnssrec: " << page.error() << "\n";
    return kExitBadInput;
  }

  SessionReport report(reference);
  RecordPtr holder(new CNmeaRecord);
  auto& record = static_cast<CNmeaRecord&>(*holder);
  Progress progress(Progress::TotalSize(files), options.quiet);
  // What could not be read is listed in the page too.
  LineSource lines(
      files, &progress,
      [&report](const std::string& file, size_t line, const std::string& what) {
        report.Unreadable(file, line, what);
      });
  std::string line;
  while (lines.Next(line, kMaxLineBytes)) {
    record = CString(line);
    report.Line(record, lines.file(), lines.number());
  }
  progress.Finish();
  // The page shows what could not be read, so it is written either way;
  // the exit status tells of the problems.
  report.Write(page, files);
  if (!CloseOutput(page, true, "")) return kExitBadInput;
  return lines.problems() > 0 ? kExitBadInput : kExitOk;
}

}  // namespace gnssrec::tool
