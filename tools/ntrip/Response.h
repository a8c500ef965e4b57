// SPDX-License-Identifier: BSD-2-Clause
// What an NTRIP caster answers, read as the bytes arrive: the status line,
// the header lines, then the body, taken out of HTTP chunks when the answer
// is chunked.
//
// Version 1 casters answer "ICY 200 OK" before a stream (no header lines)
// and "SOURCETABLE 200 OK" before a sourcetable; version 2 casters answer
// HTTP/1.1 with "Content-Type: gnss/data" or "gnss/sourcetable" and send the
// body in chunks; either may answer an HTTP error ("HTTP/1.0 401
// Unauthorized").
#ifndef GNSSREC_TOOLS_NTRIP_RESPONSE_H_
#define GNSSREC_TOOLS_NTRIP_RESPONSE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gnssrec::tool::ntrip {

class Response {
 public:
  enum class Kind {
    kPending,      // the status line and headers are not all there yet
    kStream,       // 200: the body is the mountpoint's data
    kSourcetable,  // 200: the body is the sourcetable
    kRefused,      // an HTTP status other than 200 (status(), reason())
    kBroken,       // not an NTRIP answer, or a broken chunk (error())
  };

  // The longest status or header line, and the most header lines, read.
  static constexpr size_t kMaxLine = 8 * 1024;
  static constexpr size_t kMaxHeaders = 100;

  // Reads the next bytes of the answer; appends what they hold of the body
  // to `body`. Once kBroken, further bytes are ignored.
  void Feed(std::string_view bytes, std::string& body);

  // The connection ended. A status line whose header lines were cut short
  // still counts (a version 1 caster may close right after "HTTP/1.0 401
  // Unauthorized").
  void End();

  Kind kind() const { return kind_; }
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }  // "Unauthorized"
  const std::string& error() const { return error_; }
  // "1" for an ICY or SOURCETABLE status line, else "2" when the answer
  // says "Ntrip-Version: Ntrip/2.0", else "" (plain HTTP).
  const std::string& version() const { return version_; }
  bool chunked() const { return chunked_; }
  // The body has ended: the last chunk, or Content-Length bytes, came.
  bool complete() const { return complete_; }
  // The value of header `name` (any case), or empty.
  std::string Header(std::string_view name) const;

 private:
  bool StatusLine(std::string_view line);
  bool HeaderLine(std::string_view line);
  void HeadersDone();
  void Body(std::string_view bytes, std::string& body);
  void Chunked(std::string_view bytes, std::string& body);
  void Break(std::string why);

  enum class Stage { kStatus, kHeaders, kBody };
  enum class ChunkStage { kSize, kData, kDataEnd, kTrailer, kDone };
  Kind kind_ = Kind::kPending;
  Stage stage_ = Stage::kStatus;
  std::string line_;  // the status or header line being read
  int status_ = 0;
  std::string reason_, error_, version_;
  bool icy_ = false;
  bool sourcetable_status_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool chunked_ = false;
  bool complete_ = false;
  bool has_length_ = false;
  uint64_t remaining_ = 0;  // of Content-Length, or of the current chunk
  ChunkStage chunk_ = ChunkStage::kSize;
};

}  // namespace gnssrec::tool::ntrip

#endif  // GNSSREC_TOOLS_NTRIP_RESPONSE_H_
