// SPDX-License-Identifier: BSD-2-Clause
// gnssrec rtcm: find the RTCM 3 frames of each input, print every frame
// with what the library decodes of it, report the bytes that are in no
// frame and the frames that fail their CRC, and end each input with a
// summary of what it carried.
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "RtcmStream.h"
#include "toolkit/Format.h"
#include "toolkit/Input.h"
#include "toolkit/Output.h"
#include "toolkit/Progress.h"

namespace gnssrec::tool {

int RunRtcm(const RtcmOptions& options) {
  const std::optional<Format> format = ChooseFormat(options.format, false);
  if (!format) {
    std::cerr << "gnssrec: rtcm: --format must be jsonl or table\n";
    return kExitUsage;
  }
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  FdStream& out = Stdout();
  RtcmStream stream(*format, files.size() > 1, out);
  stream.Header();
  Progress progress(Progress::TotalSize(files), options.quiet);
  bool faults = false;
  InputFile in;
  for (const std::string& path : files) {
    if (!out.ok()) break;
    if (!in.Open(path)) {
      std::cerr << "gnssrec: " << in.error() << "\n";
      faults = true;
      continue;
    }
    stream.Begin(in.name());
    std::string block;
    while (out.ok() && in.ReadBlock(block) > 0) {
      progress.Advance(block.size());
      stream.Push(reinterpret_cast<const uint8_t*>(block.data()), block.size());
      block.clear();
    }
    const RtcmSummary sum = stream.Finish();
    if (in.failed()) {
      std::cerr << "gnssrec: " << in.error() << "\n";
      faults = true;
    }
    faults |= sum.faulty();
    // A summary, not an error: it does not start with "gnssrec:".
    std::cerr << sum.Line(in.name()) << "\n";
  }
  progress.Finish();
  return FinishStdout() && !faults ? kExitOk : kExitBadInput;
}

}  // namespace gnssrec::tool
