// SPDX-License-Identifier: BSD-2-Clause
// The RTCM 3 frame reader and every message decoder. The input is read
// twice, whole and in chunks whose sizes come from its first byte: both
// readings give the same events, every byte lands in one frame or one
// skipped run, and each frame is handed to every decoder.
#include <cstring>
#include <vector>

#include "FuzzCheck.h"

namespace {

using gnssrec::Rtcm3Frame;
using gnssrec::Rtcm3FrameReader;
using Event = Rtcm3FrameReader::Event;

struct Seen {
  Event event;
  uint64_t offset, size;
  size_t held;
  bool operator==(const Seen& o) const {
    return event == o.event && offset == o.offset && size == o.size &&
           held == o.held;
  }
};

void DecodeAll(const Rtcm3Frame& f) {
  gnssrec::Rtcm3StationPosition pos;
  if (gnssrec::Rtcm3StationPosition::Decode(f, pos) ==
      gnssrec::Rtcm3Status::kOk) {
    double lat = 0, lon = 0, h = 0;
    pos.Geodetic(lat, lon, h);
    FUZZ_CHECK(pos.station_id == f.StationId());
  }
  gnssrec::Rtcm3Descriptor d;
  if (gnssrec::Rtcm3Descriptor::Decode(f, d) == gnssrec::Rtcm3Status::kOk) {
    FUZZ_CHECK(d.antenna.size() <= 255 && d.station_id == f.StationId());
  }
  gnssrec::Rtcm3MsmHeader m;
  const gnssrec::Rtcm3Status s = gnssrec::Rtcm3MsmHeader::Decode(f, m);
  if (s == gnssrec::Rtcm3Status::kOk) {
    FUZZ_CHECK(m.satellites * m.signals <= 64 && m.cells <= 64);
    FUZZ_CHECK(m.station_id == f.StationId());
  }
  gnssrec::Rtcm3GlonassBiases b;
  (void)gnssrec::Rtcm3GlonassBiases::Decode(f, b);
}

// Reads `data` in chunks of `step` bytes (0: all at once), each chunk an
// exact-size heap copy, and checks what every event says of the stream.
std::vector<Seen> Read(const uint8_t* data, size_t size, size_t step) {
  Rtcm3FrameReader r;
  std::vector<Seen> seen;
  uint64_t covered = 0;
  const auto drain = [&] {
    for (Event e = r.Next(); e != Event::kNeedMore; e = r.Next()) {
      if (e == Event::kFrame) {
        const Rtcm3Frame& f = r.frame();
        FUZZ_CHECK(f.offset == covered);
        FUZZ_CHECK(f.size >= 6 && f.size <= Rtcm3Frame::kMaxFrameBytes);
        FUZZ_CHECK(f.offset + f.size <= size);
        FUZZ_CHECK(std::memcmp(f.bytes, data + f.offset, f.size) == 0);
        covered += f.size;
        DecodeAll(f);
        seen.push_back({e, f.offset, f.size, 0});
      } else {
        const Rtcm3FrameReader::Fault& f = r.fault();
        if (e == Event::kSkipped) {
          FUZZ_CHECK(f.offset == covered && f.size > 0);
          covered += f.size;
        } else {
          FUZZ_CHECK(f.offset >= covered && f.size >= 6 &&
                     f.size <= Rtcm3Frame::kMaxFrameBytes);
        }
        seen.push_back({e, f.offset, f.size, f.held});
      }
    }
  };
  for (size_t at = 0; at < size;) {
    const size_t n = step == 0 || size - at < step ? size - at : step;
    std::vector<uint8_t> chunk(data + at, data + at + n);
    r.Push(chunk.data(), chunk.size());
    drain();
    at += n;
  }
  r.Finish();
  drain();
  FUZZ_CHECK(covered == size);
  FUZZ_CHECK(r.consumed() == size);
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t step = size > 0 ? 1 + data[0] % 64 : 1;
  FUZZ_CHECK(Read(data, size, 0) == Read(data, size, step));
  return 0;
}
