// SPDX-License-Identifier: BSD-2-Clause
// The RTCM 3 frame reader over a stream in memory, pushed in 64 KiB chunks,
// in bytes per second, against CRC-24Q alone over the same frames (the one
// pass over every byte the reader cannot avoid); and the reader with every
// MSM header decoded.
#include <benchmark/benchmark.h>

#include <string>

#include "gnssrec/gnssrec.h"
#include "gnssrec/rtcm3/internal/Crc24q.h"
#include "rtcm3/FrameBuilder.h"

namespace gnssrec::bench {
namespace {

using testing::Frame;

// One hour of a station's stream: MSM7 of four constellations every
// second (observation bytes of real sizes), 1005 every ten.
const std::string& Stream() {
  static const std::string stream = [] {
    std::string s;
    const uint64_t sats[] = {0x4A10800C00000000ull, 0x8380C00000000000ull,
                             0x9088008800000000ull, 0x0448000200000000ull};
    const int types[] = {1077, 1087, 1097, 1127};
    for (uint32_t t = 0; t < 3600; ++t) {
      for (int g = 0; g < 4; ++g) {
        testing::Msm m{
            types[g], 633,     333000000 + t * 1000, g < 3, 0, 0, 0, 1,
            7,        sats[g], 0x40010000u,          0,     0};
        const int n = testing::Bits(sats[g]) * 2;
        m.cell_mask = (uint64_t{1} << n) - 1;
        m.body =
            static_cast<size_t>((testing::Bits(sats[g]) * 36 + n * 80) / 8);
        s += Frame(testing::MsmPayload(m));
      }
      if (t % 10 == 0) {
        s += Frame(testing::PositionPayload(
            {1005, 633, -23860727310, -39221925049, 44143634131}));
      }
    }
    return s;
  }();
  return stream;
}

constexpr size_t kChunk = 64 << 10;

template <typename OnFrame>
void ReadStream(const std::string& s, OnFrame on_frame) {
  Rtcm3FrameReader reader;
  const auto* data = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t at = 0; at < s.size(); at += kChunk) {
    reader.Push(data + at, std::min(kChunk, s.size() - at));
    while (reader.Next() == Rtcm3FrameReader::Event::kFrame) {
      on_frame(reader.frame());
    }
  }
  reader.Finish();
  while (reader.Next() != Rtcm3FrameReader::Event::kNeedMore) {
  }
}

void BM_Rtcm3FrameReader(benchmark::State& state) {
  const std::string& s = Stream();
  size_t frames = 0;
  for (auto _ : state) {
    ReadStream(s, [&](const Rtcm3Frame& f) { frames += f.size > 0; });
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_Rtcm3FrameReader);

void BM_Rtcm3ReaderAndMsmHeader(benchmark::State& state) {
  const std::string& s = Stream();
  int cells = 0;
  for (auto _ : state) {
    ReadStream(s, [&](const Rtcm3Frame& f) {
      Rtcm3MsmHeader h;
      if (Rtcm3MsmHeader::Decode(f, h) == Rtcm3Status::kOk) cells += h.cells;
    });
    benchmark::DoNotOptimize(cells);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_Rtcm3ReaderAndMsmHeader);

// The baseline: the CRC of every frame, its boundaries known beforehand.
void BM_Rtcm3CrcOnly(benchmark::State& state) {
  const std::string& s = Stream();
  const auto* data = reinterpret_cast<const uint8_t*>(s.data());
  uint32_t any = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < s.size();) {
      const size_t n =
          6 + ((static_cast<size_t>(data[at + 1] & 3) << 8) | data[at + 2]);
      any |= rtcm3_internal::Crc24q(data + at, n);
      at += n;
    }
    benchmark::DoNotOptimize(any);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_Rtcm3CrcOnly);

}  // namespace
}  // namespace gnssrec::bench
