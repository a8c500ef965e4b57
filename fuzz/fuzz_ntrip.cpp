// SPDX-License-Identifier: BSD-2-Clause
// The NTRIP client's readers: a caster's answer of any shape, fed whole and
// in pieces cut where the input says, must read the same either way; every
// sourcetable line its body holds that parses is written back as a line
// that parses to the same entry.
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "ntrip/Response.h"
#include "ntrip/Sourcetable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gnssrec::tool::ntrip;
  if (size == 0) return 0;
  const size_t step = 1 + data[0] % 64;  // the size of the pieces
  const std::string_view answer(reinterpret_cast<const char*>(data + 1),
                                size - 1);
  Response whole, pieces;
  std::string whole_body, pieces_body;
  whole.Feed(answer, whole_body);
  whole.End();
  for (size_t at = 0; at < answer.size(); at += step)
    pieces.Feed(answer.substr(at, step), pieces_body);
  pieces.End();
  FUZZ_CHECK(whole.kind() == pieces.kind());
  FUZZ_CHECK(whole.error() == pieces.error());
  FUZZ_CHECK(whole_body == pieces_body);
  FUZZ_CHECK(whole.status() == pieces.status());
  FUZZ_CHECK(whole.complete() == pieces.complete());
  // The body never holds more than the answer's own bytes.
  FUZZ_CHECK(whole_body.size() <= answer.size());

  const std::string_view body = whole_body.empty() ? answer : whole_body;
  size_t number = 0;
  for (size_t at = 0; at <= body.size();) {
    size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(at, end - at);
    at = end + 1;
    ++number;
    gnssrec::tool::Json entry, again;
    std::string error;
    if (!ParseSourcetableLine(line, number, entry, error)) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    const std::string written = SourcetableLine(entry);
    FUZZ_CHECK(ParseSourcetableLine(written, number, again, error));
    FUZZ_CHECK(again == entry);
  }
  return 0;
}
