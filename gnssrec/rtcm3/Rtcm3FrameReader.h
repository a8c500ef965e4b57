// SPDX-License-Identifier: BSD-2-Clause
// Rtcm3FrameReader: finds RTCM 3 frames in a byte stream that arrives in
// chunks of any size (a file read block by block, a socket, an NTRIP
// stream), checks their CRC-24Q and resynchronises after garbage, a frame
// that fails its check or one cut short, saying where.
#ifndef GNSSREC_RTCM3_RTCM3FRAMEREADER_H_
#define GNSSREC_RTCM3_RTCM3FRAMEREADER_H_

#include <cstddef>
#include <cstdint>

#include "gnssrec/platform/Export.h"
#include "gnssrec/rtcm3/Rtcm3Frame.h"

namespace gnssrec {

// A push parser. The caller hands it a chunk with Push and takes events
// with Next until it answers kNeedMore; then the next chunk. At the end of
// the stream, Finish and Next until kNeedMore again:
//
//   reader.Push(data, size);
//   for (auto e = reader.Next(); e != Event::kNeedMore; e = reader.Next()) ...
//   ...
//   reader.Finish();
//   for (auto e = reader.Next(); e != Event::kNeedMore; e = reader.Next()) ...
//
// The events come in stream order, and every byte of the stream ends up in
// exactly one frame or one skipped run. A skipped run is reported once it
// has ended: when the next frame, or the next one that fails its CRC, is
// complete, or at Finish. A frame wholly inside a chunk is
// handed out where it lies; only the start of a frame that a chunk ends in
// is copied. The reader holds at most one frame (1029 bytes) besides the
// caller's chunk, whatever the input, and allocates nothing.
//
// Resynchronisation: a frame starts at a byte 0xD3 whose next byte has its
// six reserved bits 0. When its CRC fails (kBadCrc) the search goes on
// from the byte after that preamble, so a frame found inside the bad one's
// bytes (a cut frame runs into the next) is not lost.
class GNSSREC_API Rtcm3FrameReader {
 public:
  enum class Event {
    kNeedMore,  // all of the chunk is used: Push the next (or it is the end)
    kFrame,     // frame(): a frame whose CRC checks
    kSkipped,   // fault(): `size` bytes from `offset` are in no frame
    kBadCrc,    // fault(): a frame of `size` bytes (as its length field
                // says) at `offset` failed its CRC; its bytes are skipped
    kCut,       // fault(): at the end of the stream, a frame of `size`
                // bytes at `offset` has only `held` of them
  };
  struct Fault {
    uint64_t offset = 0;
    uint64_t size = 0;
    size_t held = 0;  // kCut only
  };

  Rtcm3FrameReader() = default;
  // A copy reads on from the same place, with its own held bytes (a frame
  // view it hands out points into them); the chunk stays the caller's.
  Rtcm3FrameReader(const Rtcm3FrameReader& other) { *this = other; }
  Rtcm3FrameReader& operator=(const Rtcm3FrameReader& other);

  // The next chunk. The reader reads it in place: the bytes must stay valid
  // and unchanged until Next returns kNeedMore. Call it only after Next
  // returned kNeedMore (or first); a chunk pushed earlier is replaced.
  // Nothing may be pushed after Finish.
  void Push(const uint8_t* data, size_t size);
  // The end of the stream: what is held is reported by the following
  // calls of Next.
  void Finish();

  // The next event. A frame's view (and the fault) are valid until the next
  // call of Next, Push or Finish.
  Event Next();

  const Rtcm3Frame& frame() const { return frame_; }
  const Fault& fault() const { return fault_; }

  // Stream offset of the next byte not yet handed out in an event.
  uint64_t consumed() const { return consumed_; }

 private:
  // The bytes being looked at: the held ones while there are any, else the
  // rest of the chunk.
  const uint8_t* Span(size_t& size) const;
  // Holds at least `want` (<= 1029) bytes, taking them from the chunk;
  // false when the chunk runs out first.
  bool Fill(size_t want);
  void Consume(size_t n);  // n bytes of the span are done
  void Skip(size_t n);     // ... and belong to the skipped run
  Event ReportSkipped();   // the run gathered so far, as an event

  uint8_t held_[Rtcm3Frame::kMaxFrameBytes];
  size_t held_start_ = 0, held_end_ = 0;  // held bytes [start, end)
  const uint8_t* chunk_ = nullptr;
  size_t chunk_size_ = 0, chunk_at_ = 0;
  bool finished_ = false;
  uint64_t consumed_ = 0;  // stream offset of the first byte not consumed
  uint64_t skip_offset_ = 0;
  uint64_t skip_size_ = 0;  // the skipped run being gathered; 0: none
  Rtcm3Frame frame_;
  Fault fault_;
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM3_RTCM3FRAMEREADER_H_
