// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm3/Rtcm3FrameReader.h"

#include <cstring>

#include "gnssrec/rtcm3/internal/Crc24q.h"

namespace gnssrec {

namespace {
constexpr uint8_t kPreamble = 0xD3;
}  // namespace

Rtcm3FrameReader& Rtcm3FrameReader::operator=(const Rtcm3FrameReader& other) {
  if (this == &other) return *this;
  // Bytes below held_end_ are all that were ever written (a frame view may
  // still show those below held_start_).
  std::memcpy(held_, other.held_, other.held_end_);
  held_start_ = other.held_start_;
  held_end_ = other.held_end_;
  chunk_ = other.chunk_;
  chunk_size_ = other.chunk_size_;
  chunk_at_ = other.chunk_at_;
  finished_ = other.finished_;
  consumed_ = other.consumed_;
  skip_offset_ = other.skip_offset_;
  skip_size_ = other.skip_size_;
  frame_ = other.frame_;
  fault_ = other.fault_;
  // A frame held by the other is this one's own copy; compared as integers,
  // since the view may point into the caller's chunk instead.
  const auto at = reinterpret_cast<uintptr_t>(other.frame_.bytes);
  const auto base = reinterpret_cast<uintptr_t>(other.held_);
  if (at >= base && at - base < sizeof held_)
    frame_.bytes = held_ + (at - base);
  return *this;
}

void Rtcm3FrameReader::Push(const uint8_t* data, size_t size) {
  chunk_ = data;
  chunk_size_ = data != nullptr ? size : 0;
  chunk_at_ = 0;
}

void Rtcm3FrameReader::Finish() {
  finished_ = true;
  chunk_ = nullptr;
  chunk_size_ = chunk_at_ = 0;
}

const uint8_t* Rtcm3FrameReader::Span(size_t& size) const {
  if (held_end_ > held_start_) {
    size = held_end_ - held_start_;
    return held_ + held_start_;
  }
  size = chunk_size_ - chunk_at_;
  return chunk_ + chunk_at_;
}

bool Rtcm3FrameReader::Fill(size_t want) {
  size_t held = held_end_ - held_start_;
  if (held_start_ > 0) {
    std::memmove(held_, held_ + held_start_, held);
    held_start_ = 0;
    held_end_ = held;
  }
  const size_t avail = chunk_size_ - chunk_at_;
  const size_t take = want - held < avail ? want - held : avail;
  if (take > 0) std::memcpy(held_ + held_end_, chunk_ + chunk_at_, take);
  held_end_ += take;
  chunk_at_ += take;
  return held_end_ >= want;
}

void Rtcm3FrameReader::Consume(size_t n) {
  if (held_end_ > held_start_) {
    held_start_ += n;
  } else {
    chunk_at_ += n;
  }
  consumed_ += n;
}

void Rtcm3FrameReader::Skip(size_t n) {
  if (skip_size_ == 0) skip_offset_ = consumed_;
  skip_size_ += n;
  Consume(n);
}

Rtcm3FrameReader::Event Rtcm3FrameReader::ReportSkipped() {
  fault_ = Fault{skip_offset_, skip_size_, 0};
  skip_size_ = 0;
  return Event::kSkipped;
}

Rtcm3FrameReader::Event Rtcm3FrameReader::Next() {
  for (;;) {
    size_t n = 0;
    const uint8_t* p = Span(n);
    if (n == 0) {
      if (finished_ && skip_size_ > 0) return ReportSkipped();
      return Event::kNeedMore;
    }
    if (p[0] != kPreamble) {
      const void* at = std::memchr(p, kPreamble, n);
      Skip(at != nullptr
               ? static_cast<size_t>(static_cast<const uint8_t*>(at) - p)
               : n);
      continue;
    }
    if (n < Rtcm3Frame::kHeaderBytes) {
      if (!Fill(Rtcm3Frame::kHeaderBytes)) {
        if (!finished_) return Event::kNeedMore;
        Skip(1);  // a preamble too near the end to be a frame's
        continue;
      }
      p = Span(n);
    }
    if ((p[1] & 0xFC) != 0) {  // reserved bits set: no frame starts here
      Skip(1);
      continue;
    }
    const size_t need = Rtcm3Frame::kHeaderBytes + Rtcm3Frame::kCrcBytes +
                        ((static_cast<size_t>(p[1] & 0x03) << 8) | p[2]);
    if (n < need) {
      if (!Fill(need)) {
        if (!finished_) return Event::kNeedMore;
        if (skip_size_ > 0) return ReportSkipped();  // before the cut
        Span(n);
        fault_ = Fault{consumed_, need, n};
        Skip(1);
        return Event::kCut;
      }
      p = Span(n);
    }
    // Bytes skipped before this frame (or failed frame) are reported first;
    // the next call comes back here.
    if (skip_size_ > 0) return ReportSkipped();
    if (rtcm3_internal::Crc24q(p, need) == 0) {
      frame_ = Rtcm3Frame{consumed_, p, need};
      Consume(need);
      return Event::kFrame;
    }
    fault_ = Fault{consumed_, need, 0};
    Skip(1);
    return Event::kBadCrc;
  }
}

}  // namespace gnssrec
