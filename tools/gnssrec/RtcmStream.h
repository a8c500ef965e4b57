// SPDX-License-Identifier: BSD-2-Clause
// One RTCM 3 stream as the tool shows it: each frame as a JSON line or a
// table row with what the library decodes of it, each fault on standard
// error with its byte offset, and a summary of the stream. Fed in chunks of
// any size, so that a file and a network stream are shown the same.
#ifndef GNSSREC_TOOLS_GNSSREC_RTCMSTREAM_H_
#define GNSSREC_TOOLS_GNSSREC_RTCMSTREAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"
#include "toolkit/Output.h"

namespace gnssrec::tool {

// What one stream held, for its summary line.
struct RtcmSummary {
  uint64_t frames = 0, frame_bytes = 0;
  uint64_t skipped_bytes = 0, skipped_runs = 0;
  uint64_t bad_crc = 0, cut = 0, undecodable = 0;
  std::map<int, uint64_t> per_type;  // -1: frames too short for a number
  std::set<int> stations;

  // The epochs of one constellation's MSM messages, for the time a stream
  // covers: the forward steps between distinct epochs add up (across the
  // week's or day's end), and the shortest step stands for the last epoch.
  struct EpochSpan {
    bool seen = false;
    uint64_t last = 0;      // ms in the constellation's week (GLONASS: day)
    uint64_t covered = 0;   // ms
    uint64_t shortest = 0;  // ms, 0: no step yet
    void Add(uint64_t ms, uint64_t modulus);
    double Seconds() const;
  };
  EpochSpan epochs[6];  // by Rtcm3MsmHeader::Gnss

  void AddEpoch(const Rtcm3MsmHeader& m);
  // The longest span of the constellations, in seconds; 0 without MSM.
  double Span() const;
  // Skipped bytes, CRC failures, cut or undecodable frames.
  bool faulty() const;
  // "NAME: N frame(s) in B bytes, ...; per type: 1005 3 (0.10/s) ..."
  std::string Line(const std::string& name) const;
};

class RtcmStream {
 public:
  // Lines go to `out` as `format` has them (JSON Lines or the table); with
  // `several` streams each line names its own.
  RtcmStream(Format format, bool several, FdStream& out);
  RtcmStream(const RtcmStream&) = delete;
  RtcmStream& operator=(const RtcmStream&) = delete;

  // The table's header row (nothing for JSON Lines).
  void Header();
  // A new stream, named `name` in its lines and messages; offsets count
  // from its first byte.
  void Begin(const std::string& name);
  // The next bytes of the stream: its frames are printed and its faults
  // reported as they are found. The bytes are not kept.
  void Push(const uint8_t* data, size_t size);
  // The end of the stream: what is left is reported, and its summary is
  // returned.
  RtcmSummary Finish();

  // What the stream held so far.
  const RtcmSummary& summary() const { return summary_; }
  // Frames are decoded and counted but not printed (their bytes go
  // elsewhere); faults are still reported.
  void PrintFrames(bool print) { print_frames_ = print; }
  // Called with the message number of every frame whose CRC checks.
  void OnFrame(std::function<void(int type)> observer) {
    observer_ = std::move(observer);
  }

 private:
  void Drain();
  void Frame(const Rtcm3Frame& frame);

  Format format_;
  bool several_;
  FdStream& out_;
  Rtcm3FrameReader reader_;
  RtcmSummary summary_;
  std::string line_;  // one frame's output, reused frame after frame
  Rtcm3MsmHeader msm_;
  std::string name_, where_;
  bool print_frames_ = true;
  std::function<void(int)> observer_;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_GNSSREC_RTCMSTREAM_H_
