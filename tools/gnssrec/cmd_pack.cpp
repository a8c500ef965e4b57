// SPDX-License-Identifier: BSD-2-Clause
// gnssrec pack: JSON Lines in, archive bytes out (the inverse of dump), one
// line at a time.
#include <iostream>

#include "Commands.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"
#include "toolkit/Input.h"
#include "toolkit/JsonText.h"
#include "toolkit/Limits.h"
#include "toolkit/Output.h"
#include "toolkit/Progress.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {

int RunPack(const PackOptions& options) {
  // No -o, or -o -: standard output.
  const std::string output = options.output.empty() ? "-" : options.output;
  if (output == "-" && StdoutIsTerminal()) {
    std::cerr << "gnssrec: pack: standard output is a terminal; give -o OUT\n";
    return kExitUsage;
  }
  Progress progress(Progress::TotalSize({options.file}), options.quiet);
  InputFile in;
  in.CountOn(&progress);
  if (const int code =
          OpenInputFor(in, options.file, output, InputFile::Content::kText)) {
    return code;
  }
  OutputFile out;
  if (!out.Open(output)) {
    std::cerr << "gnssrec: " << out.error() << "\n";
    return kExitBadInput;
  }

  int exit_code = kExitOk;
  std::string line, error;
  Json j;  // one value for every line, so that it keeps its room
  bool too_long = false;
  size_t number = 0;
  while (out.ok() && in.ReadLine(line, kMaxPackLineBytes, too_long)) {
    ++number;
    if (too_long) {
      std::cerr << "gnssrec: " << in.name() << ":" << number
                << ": line longer than " << kMaxPackLineBytes
                << " bytes, skipped\n";
      exit_code = kExitBadInput;
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!ParseRecordLine(line, j, error)) {
      std::cerr << "gnssrec: " << in.name() << ":" << number << ": " << error
                << "\n";
      exit_code = kExitBadInput;
      continue;
    }
    RecordPtr record = RecordFromJson(j, error);
    if (!record) {
      std::cerr << "gnssrec: " << in.name() << ":" << number << ": " << error
                << "\n";
      exit_code = kExitBadInput;
      continue;
    }
    // An older version is written as the version the class writes now.
    const RecordKind* kind =
        FindKind(j.find("class")->get_ref<const std::string&>());
    const auto version = j.find("version");
    if (version != j.end() &&
        version->get<uint64_t>() < kind->version_written) {
      std::cerr << "gnssrec: " << in.name() << ":" << number << ": "
                << kind->class_name << " version " << version->get<uint64_t>()
                << " written as version " << kind->version_written << "\n";
    }
    WriteRecord(out, *record);
  }
  if (in.failed()) {
    std::cerr << "gnssrec: " << in.error() << "\n";
    exit_code = kExitBadInput;
  }
  // Only a complete result replaces what the file held.
  if (!CloseOutput(out, exit_code == kExitOk,
                   "not every line could be read and packed")) {
    return kExitBadInput;
  }
  return exit_code;
}

}  // namespace gnssrec::tool
