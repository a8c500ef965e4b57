// SPDX-License-Identifier: BSD-2-Clause
// The frame reader: frames, skipped runs, bad CRCs and cut frames at the
// offsets they have, whatever the chunks the stream arrives in.
#include "gnssrec/rtcm3/Rtcm3FrameReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rtcm3/FrameBuilder.h"

namespace gnssrec::testing {
namespace {

using Event = Rtcm3FrameReader::Event;

struct Seen {
  Event event;
  uint64_t offset;
  uint64_t size;
  size_t held = 0;      // kCut
  std::string bytes{};  // kFrame: the frame's bytes

  bool operator==(const Seen& o) const {
    return event == o.event && offset == o.offset && size == o.size &&
           held == o.held && bytes == o.bytes;
  }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  const char* names[] = {"need-more", "frame", "skipped", "bad-crc", "cut"};
  return os << names[static_cast<int>(s.event)] << "@" << s.offset << "+"
            << s.size
            << (s.event == Event::kCut ? "/" + std::to_string(s.held)
                                       : std::string());
}

void Drain(Rtcm3FrameReader& r, std::vector<Seen>& seen) {
  for (Event e = r.Next(); e != Event::kNeedMore; e = r.Next()) {
    if (e == Event::kFrame) {
      const Rtcm3Frame& f = r.frame();
      seen.push_back(
          {e, f.offset, f.size, 0,
           std::string(reinterpret_cast<const char*>(f.bytes), f.size)});
    } else {
      seen.push_back({e, r.fault().offset, r.fault().size, r.fault().held});
    }
  }
}

// The events of `stream` pushed in chunks of the sizes `cut` gives, each
// chunk a heap copy of its own (so that a read past it is caught) that is
// gone once the reader asked for more.
template <typename Cut>
std::vector<Seen> Read(const std::string& stream, Cut cut) {
  Rtcm3FrameReader r;
  std::vector<Seen> seen;
  for (size_t at = 0; at < stream.size();) {
    const size_t n = std::min(cut(), stream.size() - at);
    std::vector<uint8_t> chunk(stream.begin() + at, stream.begin() + at + n);
    r.Push(chunk.data(), chunk.size());
    Drain(r, seen);
    at += n;
  }
  r.Finish();
  Drain(r, seen);
  return seen;
}

std::vector<Seen> ReadWhole(const std::string& stream) {
  return Read(stream, [&] { return stream.size(); });
}

Seen FrameAt(uint64_t at, const std::string& frame) {
  return {Event::kFrame, at, frame.size(), 0, frame};
}
Seen Skipped(uint64_t at, uint64_t n) { return {Event::kSkipped, at, n}; }
Seen BadCrc(uint64_t at, uint64_t n) { return {Event::kBadCrc, at, n}; }
Seen Cut(uint64_t at, uint64_t n, size_t held) {
  return {Event::kCut, at, n, held};
}

TEST(Rtcm3Crc, EmptyFrameHasTheKnownCrc) {
  // D3 00 00 47 EA 4B: the empty frame every RTCM 3 decoder knows.
  EXPECT_EQ(Frame(""), std::string("\xD3\x00\x00\x47\xEA\x4B", 6));
}

// The streams a reader meets, each with the events it must give.
TEST(Rtcm3FrameReader, EventsOfEachStream) {
  const std::string a = Frame(OtherPayload(1019, 61));
  const std::string b = Frame(OtherPayload(4072, 134));
  const std::string empty = Frame("");
  const std::string longest = Frame(OtherPayload(1077, 1023));
  std::string flipped = a;
  flipped[20] ^= 0x10;
  std::string reserved = a;
  reserved[1] |= 0x40;
  // A frame whose length field says more than it has: it runs into b.
  const std::string short_a = a.substr(0, 40);
  struct Case {
    const char* what;
    std::string stream;
    std::vector<Seen> events;
  } cases[] = {
      {"nothing", "", {}},
      {"one frame", a, {FrameAt(0, a)}},
      {"back to back",
       a + b + a,
       {FrameAt(0, a), FrameAt(a.size(), b), FrameAt(a.size() + b.size(), a)}},
      {"empty frame, no message number",
       empty + a,
       {FrameAt(0, empty), FrameAt(6, a)}},
      {"1023-byte payload", longest, {FrameAt(0, longest)}},
      {"text before", "# header\n" + a, {Skipped(0, 9), FrameAt(9, a)}},
      {"only garbage", "abc\xD3", {Skipped(0, 4)}},
      {"garbage between",
       a + "xy" + b,
       {FrameAt(0, a), Skipped(a.size(), 2), FrameAt(a.size() + 2, b)}},
      {"garbage after", a + "xyz", {FrameAt(0, a), Skipped(a.size(), 3)}},
      {"flipped bit",
       flipped + b,
       {BadCrc(0, a.size()), Skipped(0, a.size()), FrameAt(a.size(), b)}},
      {"reserved bits set: no frame starts there",
       reserved + b,
       {Skipped(0, a.size()), FrameAt(a.size(), b)}},
      {"cut frame runs into the next",
       short_a + b + a,
       {BadCrc(0, a.size()), Skipped(0, 40), FrameAt(40, b),
        FrameAt(40 + b.size(), a)}},
      {"cut by the end",
       b + short_a,
       {FrameAt(0, b), Cut(b.size(), a.size(), 40), Skipped(b.size(), 40)}},
      {"preamble at the end",
       a + "\xD3",
       {FrameAt(0, a), Skipped(a.size(), 1)}},
      {"preamble and header byte at the end",
       a + std::string("\xD3\x00", 2),
       {FrameAt(0, a), Skipped(a.size(), 2)}},
      {"a frame inside a cut one at the end",
       std::string("\xD3\x03\xFF", 3) + a,
       {Cut(0, 1029, 3 + a.size()), Skipped(0, 3), FrameAt(3, a)}},
      // The next byte is b's preamble: reserved bits set, no frame start.
      {"inserted preamble",
       a + "\xD3" + b,
       {FrameAt(0, a), Skipped(a.size(), 1), FrameAt(a.size() + 1, b)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadWhole(c.stream), c.events) << c.what;
  }
}

// Chunks of every size from 1 byte up, and random ones, give the events of
// the whole stream at once; the events cover every byte once.
TEST(Rtcm3FrameReader, ChunksDoNotChangeTheEvents) {
  const std::string a = Frame(OtherPayload(1077, 300));
  const std::string b = Frame(PositionPayload({1005, 7, 1, 2, 3}));
  std::string flipped = a;
  flipped[100] ^= 0x01;
  const std::string stream = "#\n" + a + b + "\xD3\x00" + flipped + b +
                             a.substr(0, 200) + b + "\xD3" + a.substr(0, 150);
  const std::vector<Seen> whole = ReadWhole(stream);
  uint64_t covered = 0;
  for (const Seen& s : whole) {
    if (s.event == Event::kFrame || s.event == Event::kSkipped) {
      EXPECT_EQ(s.offset, covered) << s;
      covered += s.size;
    }
  }
  EXPECT_EQ(covered, stream.size());
  for (size_t n = 1; n <= 80; ++n) {
    EXPECT_EQ(Read(stream, [n] { return n; }), whole) << "chunks of " << n;
  }
  std::mt19937 rng(26);
  for (int run = 0; run < 200; ++run) {
    std::uniform_int_distribution<size_t> size(1, run % 2 ? 8 : 1500);
    EXPECT_EQ(Read(stream, [&] { return size(rng); }), whole) << "run " << run;
  }
}

// A chunk with nothing in it changes nothing, at any point.
TEST(Rtcm3FrameReader, EmptyChunks) {
  const std::string a = Frame(OtherPayload(1230, 8));
  Rtcm3FrameReader r;
  std::vector<Seen> seen;
  r.Push(nullptr, 0);
  Drain(r, seen);
  std::vector<uint8_t> part(a.begin(), a.begin() + 5);
  r.Push(part.data(), part.size());
  Drain(r, seen);
  r.Push(part.data(), 0);
  Drain(r, seen);
  std::vector<uint8_t> rest(a.begin() + 5, a.end());
  r.Push(rest.data(), rest.size());
  Drain(r, seen);
  r.Finish();
  Drain(r, seen);
  EXPECT_EQ(seen, std::vector<Seen>{FrameAt(0, a)});
  EXPECT_EQ(r.consumed(), a.size());
}

// A copy made in the middle of a frame (and of a frame handed out from the
// held bytes) reads on exactly as the original, from its own bytes.
TEST(Rtcm3FrameReader, CopyReadsOn) {
  const std::string a = Frame(OtherPayload(1077, 300));
  const std::string stream = a + "zz" + a;
  std::vector<uint8_t> first(stream.begin(), stream.begin() + 100);
  std::vector<uint8_t> second(stream.begin() + 100, stream.end());
  Rtcm3FrameReader r;
  std::vector<Seen> seen;
  r.Push(first.data(), first.size());
  Drain(r, seen);
  r.Push(second.data(), second.size());
  ASSERT_EQ(r.Next(), Event::kFrame);  // a's bytes, from the held ones
  std::unique_ptr<Rtcm3FrameReader> copy(new Rtcm3FrameReader(r));
  r = Rtcm3FrameReader();  // the original's bytes are gone
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->frame().bytes),
                        copy->frame().size),
            a);
  Drain(*copy, seen);
  copy->Finish();
  Drain(*copy, seen);
  EXPECT_EQ(seen, (std::vector<Seen>{Skipped(a.size(), 2),
                                     FrameAt(a.size() + 2, a)}));
}

// The reader's own storage is one frame: a hostile stream of frame starts
// whose lengths all point past the next is held a frame at a time and read
// to the end, each start reported.
TEST(Rtcm3FrameReader, HostileStarts) {
  static_assert(sizeof(Rtcm3FrameReader) < Rtcm3Frame::kMaxFrameBytes + 256);
  std::string stream;
  for (int i = 0; i < 3000; ++i) stream += std::string("\xD3\x03\xFF", 3);
  const std::vector<Seen> seen = Read(stream, [] { return size_t{4096}; });
  size_t bad = 0, cut = 0, skipped = 0;
  for (const Seen& s : seen) {
    bad += s.event == Event::kBadCrc;
    cut += s.event == Event::kCut;
    if (s.event == Event::kSkipped) skipped += s.size;
    EXPECT_NE(s.event, Event::kFrame);
  }
  EXPECT_EQ(skipped, stream.size());
  // Every start with 1029 bytes behind it fails its CRC; the ones nearer the
  // end are cut.
  EXPECT_EQ(bad, (stream.size() - 1029) / 3 + 1);
  EXPECT_EQ(bad + cut, 3000u);
}

}  // namespace
}  // namespace gnssrec::testing
