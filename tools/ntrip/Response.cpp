// SPDX-License-Identifier: BSD-2-Clause
#include "ntrip/Response.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "toolkit/JsonText.h"

namespace gnssrec::tool::ntrip {
namespace {

// Reads a caster's answer piece by piece, however the network cuts it. Feed gathers lines in line_
// and moves stage_ from the status line through the headers to the body; HeadersDone then settles
// the kind of answer and how its body is framed. Body passes on plain bytes, a counted length or
// chunks, and Chunked runs a smaller state machine of its own. Both framings count down in
// remaining_, and chunk lines reuse line_, which is empty by then. Once Break has set kBroken,
// Feed takes nothing more.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A line as a message shows it: printable, at most 40 characters.
std::string Shown(std::string_view line) {
  std::string text;
  for (char c : line.substr(0, 60)) {
    const auto b = static_cast<unsigned char>(c);
    text += (b >= 0x20 && b < 0x7F) ? c : '?';
  }
  return Excerpt(text);
}

}  // namespace

// The first match wins when a name is repeated. A missing header and one with an empty value look
// the same.
std::string Response::Header(std::string_view name) const {
  for (const auto& [key, value] : headers_) {
    if (EqualNoCase(key, name)) return value;
  }
  return {};
}

void Response::Break(std::string why) {
  kind_ = Kind::kBroken;
  error_ = std::move(why);
}

// A connection that closes amid the headers counts as the end of them, and an unfinished line is
// dropped. In the body nothing changes, so a counted or chunked body cut short stays without
// complete_.
void Response::End() {
  if (kind_ == Kind::kBroken) return;
  if (stage_ == Stage::kHeaders) HeadersDone();
}

void Response::Feed(std::string_view bytes, std::string& body) {
  while (!bytes.empty() && kind_ != Kind::kBroken) {
    if (stage_ == Stage::kBody) {
      // The rest of the buffer goes over in one call, since headers and the first data often share
      // a packet.
      Body(bytes, body);
      return;
    }
    const size_t nl = bytes.find('\n');
    const size_t take = nl == std::string_view::npos ? bytes.size() : nl;
    // Tested before the append, so line_ never grows past kMaxLine even if no line end ever comes.
    if (line_.size() + take > kMaxLine) {
      Break(stage_ == Stage::kStatus
                ? "not an NTRIP answer (no status line in the first " +
                      std::to_string(kMaxLine) + " bytes)"
                : "a header line of more than " + std::to_string(kMaxLine) +
                      " bytes");
      return;
    }
    line_.append(bytes.substr(0, take));
    // The line goes on in the next call: "HTTP/1.1 20" waits in line_ until "0 OK" and its line
    // end arrive.
    if (nl == std::string_view::npos) return;
    bytes.remove_prefix(nl + 1);
    std::string line;
    // The swap also empties line_ for the next line.
    line.swap(line_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (stage_ == Stage::kStatus) {
      if (!StatusLine(line)) return;
      if (icy_) {
        // A version 1 stream has no header lines: its data follows.
        HeadersDone();
      } else {
        stage_ = Stage::kHeaders;
      }
    } else if (line.empty()) {
      HeadersDone();
    } else if (!HeaderLine(line)) {
      return;
    }
  }
}

bool Response::StatusLine(std::string_view line) {
  // "ICY 200 OK", "SOURCETABLE 200 OK", "HTTP/1.1 200 OK".
  const size_t sp = line.find(' ');
  const std::string_view word = line.substr(0, sp);
  if (word == "ICY") {
    icy_ = true;
    version_ = "1";
  } else if (word == "SOURCETABLE") {
    sourcetable_status_ = true;
    // Any "HTTP/" word of 8 characters passes, such as "HTTP/1.1". version_ stays empty for it
    // until HeadersDone has seen the headers.
    version_ = "1";
  } else if (!(word.size() == 8 && word.substr(0, 5) == "HTTP/")) {
    Break("not an NTRIP answer: \"" + Shown(line) + "\"");
    return false;
  }
  if (sp == std::string_view::npos) {
    Break("not an NTRIP answer: \"" + Shown(line) + "\"");
    return false;
  }
  std::string_view rest = line.substr(sp + 1);
  const char* end = rest.data() + std::min<size_t>(rest.size(), 3);
  const auto r = std::from_chars(rest.data(), end, status_);
  // The code must be exactly three digits followed by a space or the end: "200 OK" passes, while
  // "20" and "2000" do not.
  if (r.ec != std::errc() || r.ptr != end || rest.size() < 3 ||
      (rest.size() > 3 && rest[3] != ' ') || status_ < 100 || status_ > 599) {
    Break("not an NTRIP answer: \"" + Shown(line) + "\"");
    return false;
  }
  reason_ = std::string(Trim(rest.size() > 4 ? rest.substr(4) : ""));
  return true;
}

bool Response::HeaderLine(std::string_view line) {
  if (headers_.size() == kMaxHeaders) {
    Break("more than " + std::to_string(kMaxHeaders) + " header lines");
    return false;
  }
  // Only the first colon splits, so a value may hold more of them, as "Host: a:80" does.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    Break("a header line without a name: \"" + Shown(line) + "\"");
    return false;
  }
  headers_.emplace_back(std::string(Trim(line.substr(0, colon))),
                        std::string(Trim(line.substr(colon + 1))));
  return true;
}

// Runs once the blank line is met, straight after an ICY status line, or from End. The headers may
// thus be empty or incomplete, and each lookup copes with an empty text.
void Response::HeadersDone() {
  stage_ = Stage::kBody;
  if (version_.empty() && Header("Ntrip-Version").rfind("Ntrip/2", 0) == 0)
    version_ = "2";
  // A refusal goes on to the framing below as well, so its body can still be read.
  if (status_ != 200) {
    kind_ = Kind::kRefused;
  } else {
    const std::string type = Header("Content-Type");
    kind_ = sourcetable_status_ || EqualNoCase(type, "gnss/sourcetable")
                ? Kind::kSourcetable
                : Kind::kStream;
  }
  const std::string encoding = Header("Transfer-Encoding");
  chunked_ = EqualNoCase(Trim(encoding), "chunked");
  const std::string length = Header("Content-Length");
  // Chunked framing takes precedence over Content-Length, as HTTP demands; both use remaining_, so
  // only one may set it.
  if (!chunked_ && !length.empty()) {
    const char* end = length.data() + length.size();
    const auto r = std::from_chars(length.data(), end, remaining_);
    if (r.ec != std::errc() || r.ptr != end) {
      // Replaces the kind chosen above by kBroken.
      Break("Content-Length \"" + Shown(length) + "\" is not a number");
      return;
    }
    has_length_ = true;
    // With a length of 0 no body byte follows that could complete it later.
    complete_ = remaining_ == 0;
  }
}

void Response::Body(std::string_view bytes, std::string& body) {
  if (complete_) return;
  if (chunked_) {
    Chunked(bytes, body);
    return;
  }
  // Bytes past the stated length are dropped. Without a length or chunks the body runs until the
  // connection closes, and complete_ stays false.
  if (has_length_) {
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size()));
    body.append(bytes.substr(0, n));
    remaining_ -= n;
    complete_ = remaining_ == 0;
    return;
  }
  body.append(bytes);
}

// Each chunk goes kSize, kData, kDataEnd and back to kSize. For "5", "hello", "0" and an empty
// line, remaining_ falls from 5 to 0, the line end after "hello" leads to the size 0, and the
// empty line after that completes the body.
void Response::Chunked(std::string_view bytes, std::string& body) {
  while (!bytes.empty() && kind_ != Kind::kBroken && !complete_) {
    if (chunk_ == ChunkStage::kData) {
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size()));
      body.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      remaining_ -= n;
      // The line end after the data is not part of the body and gets a stage of its own, as it may
      // arrive in a later call.
      if (remaining_ == 0) chunk_ = ChunkStage::kDataEnd;
      continue;
    }
    const size_t nl = bytes.find('\n');
    const size_t take = nl == std::string_view::npos ? bytes.size() : nl;
    if (line_.size() + take > kMaxLine) {
      Break("a chunk line of more than " + std::to_string(kMaxLine) + " bytes");
      return;
    }
    line_.append(bytes.substr(0, take));
    if (nl == std::string_view::npos) return;
    bytes.remove_prefix(nl + 1);
    std::string line;
    line.swap(line_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    switch (chunk_) {
      case ChunkStage::kSize: {
        // "1a3" or "1a3;extension".
        const std::string_view size = Trim(std::string_view(line).substr(
            0, std::min(line.find(';'), line.size())));
        const char* end = size.data() + size.size();
        const auto r = std::from_chars(size.data(), end, remaining_, 16);
        // "1a3" is hexadecimal and gives 419. Eight digits at most keep a chunk below 4 GiB, and
        // r.ptr refuses a size with anything after its digits.
        if (size.empty() || size.size() > 8 || r.ec != std::errc() ||
            r.ptr != end) {
          Break("a broken chunk size \"" + Shown(line) + "\"");
          return;
        }
        chunk_ = remaining_ == 0 ? ChunkStage::kTrailer : ChunkStage::kData;
        break;
      }
      case ChunkStage::kDataEnd:
        // After the counted bytes only a line end may stand; anything else means that size and
        // data disagree.
        if (!line.empty()) {
          Break("a chunk longer than its size");
          return;
        }
        chunk_ = ChunkStage::kSize;
        break;
      case ChunkStage::kTrailer:
        // Trailer lines are skipped unread until the empty one that ends the body.
        if (line.empty()) {
          chunk_ = ChunkStage::kDone;
          complete_ = true;
        }
        break;
      // Never reached: data is handled at the top of the loop, and kDone sets complete_, which
      // ends it.
      case ChunkStage::kData:
      case ChunkStage::kDone:
        break;
    }
  }
}

}  // namespace gnssrec::tool::ntrip
