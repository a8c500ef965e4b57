// SPDX-License-Identifier: BSD-2-Clause
// gnssrec rtcm against the programs that read the same streams: gpsd's
// gpsdecode on a stream the test builds (every field both decode agree,
// the frame gpsdecode drops for its CRC is the one gnssrec reports), PROJ's
// cs2cs for the geodetic coordinates; and the faults of a damaged stream at
// their offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "rtcm3/FrameBuilder.h"

namespace gnssrec::testing {
namespace {

using Json = nlohmann::json;

std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '{') lines.push_back(Json::parse(line));
  }
  return lines;
}

bool Have(const std::string& program, const std::string& package) {
  if (ToolShell("command -v '" + program + "' >/dev/null").code == 0) return true;
  ADD_FAILURE() << program << " is not installed: the Debian package "
                << package << " is needed (scripts/install-deps.sh)";
  return false;
}

// The frames of the test stream, each with what was put in it.
struct Built {
  std::string bytes;
  size_t offset = 0;
};

class Stream {
 public:
  size_t Add(const std::string& bytes) {
    frames_.push_back({bytes, text_.size()});
    text_ += bytes;
    return frames_.size() - 1;
  }
  void Garbage(const std::string& bytes) { text_ += bytes; }
  const std::string& text() const { return text_; }
  const Built& operator[](size_t i) const { return frames_[i]; }

 private:
  std::string text_;
  std::vector<Built> frames_;
};

const Position kPositions[] = {
    {1005, 633, -23860727310, -39221925049, 44143634131},
    {1006, 12, 40755803900, 9318539860, 48015682550, 15005, true, false, true,
     true, false},
    {1005, 4095, -(int64_t{1} << 37), (int64_t{1} << 37) - 1, 0, 0, false,
     false, false},
};
const Descriptor kDescriptors[] = {
    {1007, 633, "TRM59800.00     SCIS", 3},
    {1008, 633, "LEIAR25.R4      LEIT", 0, "10421005"},
    {1033, 633, "ADVNULLANTENNA  NONE", 1, "", "JAVAD TRE_G3TH DELTA", "3.6.7",
     "00712"},
};
const Msm kMsms[] = {
    {1077, 633, 333498000, true, 0, 2, 0, 0, 0, 0x0B80C1000000A000ull,
     0x50410000u, 0xFFFFFFFFFull, 200},
    {1087, 633, (3u << 27) | 85080000u, true, 1, 2, 1, 0, 2,
     0x83C0C00000000000ull, 0x61800000u, 0xFFFFFFFull, 150},
    {1097, 633, 333498000, true, 0, 0, 0, 1, 7, 0x9088000000000000ull,
     0x40020000u, 0x3Full, 80},
    {1107, 633, 333498000, false, 0, 0, 0, 0, 0, 0x1ull, 0x1u, 0x1ull, 5},
    {1117, 633, 333498000, false, 4, 1, 2, 0, 0, 0xE000000000000000ull,
     0xC0000000u, 0x2Aull, 20},
    {1127, 633, 333484000, false, 0, 0, 0, 1, 7, 0x2400000000ull, 0x40000000u,
     0x3ull, 20},
};
const Biases kBiases[] = {{633, true, 0xA, {0, 0}},
                          {633, false, 0xF, {150, -75, 300, -2}}};

// The stream: a text header as capture files have, a 1005 whose CRC fails
// as the first frame, every message kind, a type nothing is decoded of, a
// second 1005 whose CRC fails, and a last good 1005.
struct Fixture {
  Stream s;
  size_t first_bad = 0, later_bad = 0;  // frames whose CRC fails
  std::string path;

  static std::string Broken(int station) {
    std::string f = Frame(PositionPayload(
        {1005, station, -46464543000, 26625612000, -36628738000}));
    f[10] ^= 0x04;  // a bit of x
    return f;
  }

  Fixture() {
    s.Garbage("# made by rtcm_tool_test\n");
    first_bad = s.Add(Broken(77));
    for (const Position& p : kPositions) s.Add(Frame(PositionPayload(p)));
    for (const Descriptor& d : kDescriptors) s.Add(Frame(DescriptorPayload(d)));
    for (const Msm& m : kMsms) s.Add(Frame(MsmPayload(m)));
    for (const Biases& b : kBiases) s.Add(Frame(BiasPayload(b)));
    later_bad = s.Add(Broken(78));
    s.Add(Frame(OtherPayload(1019, 61)));
    s.Add(Frame(
        PositionPayload({1005, 99, -46464543210, 26625612340, -36628738120})));
    path = ScratchPath("fixture.rtcm");
    WriteFile(path, s.text());
  }
  ~Fixture() { std::remove(path.c_str()); }
};

// Field by field against gpsdecode: every frame both print. gpsdecode 3.22
// checks the CRC of the first frame only (while it finds out what the
// stream is): the first bad frame it drops, and gnssrec reports it; the later
// one it prints as if it were good, and gnssrec reports that too.
TEST(RtcmTool, AgreesWithGpsdecode) {
  if (!Have("gpsdecode", "gpsd-clients")) return;
  Fixture fx;
  const ShellResult peer = ToolShell("gpsdecode < '" + fx.path + "'");
  ASSERT_EQ(peer.code, 0) << peer.err;
  const ShellResult ours = Tool("rtcm --format jsonl '" + fx.path + "'");
  EXPECT_EQ(ours.code, 1) << "the header text and the bad frame are faults";
  std::vector<Json> theirs = JsonLines(peer.out);
  const std::vector<Json> mine = JsonLines(ours.out);
  size_t printed_bad = 0;
  for (size_t i = 0; i < theirs.size(); ++i) {
    const int station = theirs[i].value("station_id", -1);
    EXPECT_NE(station, 77) << "gpsdecode drops the first";
    if (station == 78) {
      EXPECT_EQ(i, 14u) << "where the second bad frame was";
      theirs.erase(theirs.begin() + static_cast<std::ptrdiff_t>(i--));
      ++printed_bad;
    }
  }
  EXPECT_EQ(printed_bad, 1u) << peer.out;
  ASSERT_EQ(mine.size(), theirs.size()) << peer.out << "\n" << ours.out;
  for (size_t i = 0; i < mine.size(); ++i) {
    const Json& t = theirs[i];
    const Json& m = mine[i];
    const int type = t["type"];
    SCOPED_TRACE("frame " + std::to_string(i) + " type " +
                 std::to_string(type));
    EXPECT_EQ(m["type"], t["type"]);
    EXPECT_EQ(m["length"], t["length"]);
    if (t.contains("station_id")) {
      EXPECT_EQ(m["station_id"], t["station_id"]);
    }
    if (type == 1005 || type == 1006) {
      for (const char* k : {"x", "y", "z"}) {
        EXPECT_NEAR(m[k].get<double>(), t[k].get<double>(), 0.0005) << k;
      }
      std::vector<std::string> systems;
      for (const auto& name : t["system"]) {
        systems.push_back(name == "GALILEO" ? "Galileo" : name);
      }
      EXPECT_EQ(m["systems"].get<std::vector<std::string>>(), systems);
      EXPECT_EQ(m["non_physical"], t["refstation"]);
      EXPECT_EQ(m["single_oscillator"], t["sro"]);
      if (type == 1006) {
        EXPECT_NEAR(m["antenna_height"].get<double>(), t["h"].get<double>(),
                    0.0005);
      }
    }
    if (type == 1007 || type == 1008 || type == 1033) {
      const char* const keys[][2] = {{"desc", "antenna"},
                                     {"setup_id", "setup_id"},
                                     {"serial", "antenna_serial"},
                                     {"receiver", "receiver"},
                                     {"firmware", "firmware"}};
      for (const auto& k : keys) {
        if (t.contains(k[0])) {
          EXPECT_EQ(m[k[1]], t[k[0]]) << k[0];
        }
      }
      EXPECT_TRUE(t.contains("desc"));
    }
    if (type == 1230) {
      EXPECT_EQ(m["aligned"].get<bool>(), t["ind"] == "1");
      // gpsdecode 3.22 reads the first bias three bits early, taking the
      // last three bits of the signal mask as its top bits: the same bits.
      const auto mask = static_cast<unsigned>(
          kBiases[i - 12].mask);  // the two 1230 frames come 13th and 14th
      const double first = m.contains("l1_ca")  ? m["l1_ca"].get<double>()
                           : m.contains("l1_p") ? m["l1_p"].get<double>()
                                                : 0.0;
      const auto raw = static_cast<uint16_t>(std::lround(first / 0.02));
      EXPECT_EQ(t["l1_ca"].get<unsigned>(), ((mask & 7u) << 13) | (raw >> 3u));
    }
  }
  // Both bad frames are reported at their offsets and printed by neither.
  for (size_t bad : {fx.first_bad, fx.later_bad}) {
    const std::string bad_at = "offset " + std::to_string(fx.s[bad].offset) +
                               ": frame of 25 bytes fails its CRC-24Q";
    EXPECT_NE(ours.err.find(bad_at), std::string::npos) << ours.err;
  }
  for (const Json& m : mine) {
    EXPECT_NE(m.value("station_id", -1), 77);
    EXPECT_NE(m.value("station_id", -1), 78);
  }
  EXPECT_NE(ours.err.find("offset 0: 25 byte(s) skipped"), std::string::npos)
      << ours.err;
}

// What gnssrec prints of the MSM headers and the other messages, against the
// values the frames were built from (gpsdecode 3.22 shows only their bytes).
TEST(RtcmTool, PrintsWhatWasSent) {
  Fixture fx;
  const ShellResult ours = Tool("rtcm --format jsonl '" + fx.path + "'");
  const std::vector<Json> mine = JsonLines(ours.out);
  ASSERT_EQ(mine.size(), 16u) << ours.out;
  const char* gnss[] = {"GPS", "GLONASS", "Galileo", "SBAS", "QZSS", "BeiDou"};
  for (size_t i = 0; i < 6; ++i) {
    const Msm& want = kMsms[i];
    const Json& m = mine[6 + i];
    SCOPED_TRACE(want.type);
    EXPECT_EQ(m["offset"], fx.s[7 + i].offset);
    EXPECT_EQ(m["gnss"], gnss[i]);
    EXPECT_EQ(m["msm"], 7);
    if (want.type == 1087) {
      EXPECT_EQ(m["day_of_week"], 3);
      EXPECT_EQ(m["tod_ms"], 85080000);
      EXPECT_FALSE(m.contains("tow_ms"));
    } else {
      EXPECT_EQ(m["tow_ms"], want.epoch);
    }
    EXPECT_EQ(m["multiple_message"], want.multiple);
    EXPECT_EQ(m["iods"], want.iods);
    EXPECT_EQ(m["clock_steering"], want.steering);
    EXPECT_EQ(m["external_clock"], want.external);
    EXPECT_EQ(m["smoothing"], want.smoothing != 0);
    EXPECT_EQ(m["smoothing_interval"], want.interval);
    EXPECT_EQ(m["satellites"], Bits(want.sat_mask));
    EXPECT_EQ(m["signals"], Bits(want.sig_mask));
    EXPECT_EQ(m["cells"], Bits(want.cell_mask));
    EXPECT_EQ(m["cell_mask"], want.cell_mask);
    uint64_t sats = 0;
    for (int id : m["satellite_ids"]) sats |= uint64_t{1} << (64 - id);
    EXPECT_EQ(sats, want.sat_mask);
    uint32_t sigs = 0;
    for (int id : m["signal_ids"]) sigs |= uint32_t{1} << (32 - id);
    EXPECT_EQ(sigs, want.sig_mask);
  }
  const Json& d = mine[5];  // 1033
  EXPECT_EQ(d["receiver_serial"], "00712");
  EXPECT_EQ(d["antenna_serial"], "");
  const Json& b = mine[13];  // the second 1230
  EXPECT_EQ(b["l1_ca"], 3.0);
  EXPECT_EQ(b["l1_p"], -1.5);
  EXPECT_EQ(b["l2_ca"], 6.0);
  EXPECT_EQ(b["l2_p"], -0.04);
  EXPECT_FALSE(mine[12].contains("l1_p"));
  EXPECT_FALSE(mine[14].contains("station_id")) << "1019 has none";
  // The summary: counts per type, stations, faults.
  EXPECT_NE(ours.err.find(": 16 frame(s) in " +
                          std::to_string(fx.s.text().size() - 75) +
                          " bytes, 75 byte(s) skipped in 3 run(s), 2 CRC "
                          "failure(s), 0 cut frame(s); station id(s): 12 99 "
                          "633 4095; per type: 1005 3 1006 1 1007 1 1008 1 "
                          "1019 1 1033 1 1077 1 1087 1 1097 1 1107 1 1117 1 "
                          "1127 1 1230 2\n"),
            std::string::npos)
      << ours.err;
  // Standard input and the table give the same frames.
  const ShellResult piped = Tool("rtcm --format jsonl", fx.s.text());
  EXPECT_EQ(piped.out, ours.out);
  EXPECT_EQ(piped.code, 1);
  const ShellResult table = Tool("rtcm --format table '" + fx.path + "'");
  std::istringstream rows(table.out);
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ(row.rfind("offset      type    length  station  fields", 0), 0u)
      << row;
  size_t count = 0;
  while (std::getline(rows, row)) {
    EXPECT_EQ(std::stoull(row), mine[count]["offset"].get<uint64_t>()) << row;
    ++count;
  }
  EXPECT_EQ(count, mine.size());
}

// Latitude, longitude and height against PROJ (ECEF EPSG:4978 to WGS 84
// geographic 3D EPSG:4979).
TEST(RtcmTool, GeodeticAgreesWithCs2cs) {
  if (!Have("cs2cs", "proj-bin")) return;
  Fixture fx;
  const std::vector<Json> mine =
      JsonLines(Tool("rtcm --format jsonl '" + fx.path + "'").out);
  std::string points;
  std::vector<Json> positions;
  for (const Json& m : mine) {
    if (m["type"] != 1005 && m["type"] != 1006) continue;
    char line[128];
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f\n", m["x"].get<double>(),
                  m["y"].get<double>(), m["z"].get<double>());
    points += line;
    positions.push_back(m);
  }
  ASSERT_EQ(positions.size(), 4u);
  const std::string in = ScratchPath("ecef.txt");
  WriteFile(in, points);
  const ShellResult proj =
      ToolShell("cs2cs -f %.12f EPSG:4978 EPSG:4979 < '" + in + "'");
  std::remove(in.c_str());
  ASSERT_EQ(proj.code, 0) << proj.err;
  std::istringstream rows(proj.out);
  for (const Json& m : positions) {
    double lat = 0, lon = 0, h = 0;
    ASSERT_TRUE(rows >> lat >> lon >> h) << proj.out;
    EXPECT_NEAR(m["lat"].get<double>(), lat, 1e-9) << m.dump();
    EXPECT_NEAR(m["lon"].get<double>(), lon, 1e-9) << m.dump();
    EXPECT_NEAR(m["height"].get<double>(), h, 1e-4) << m.dump();
  }
}

// A clean stream damaged four ways: bytes inserted between frames, a byte
// flipped inside one, one frame's tail cut away in the middle of the stream,
// and the stream ending inside the last frame. Each fault is reported at its
// offset, every intact frame is still found, and the run exits 1.
TEST(RtcmTool, DamagedStreamResynchronises) {
  std::vector<std::string> f;
  for (const Msm& m : kMsms) f.push_back(Frame(MsmPayload(m)));
  for (const Position& p : kPositions) f.push_back(Frame(PositionPayload(p)));
  std::string flipped = f[2];
  flipped[30] ^= 0x80;
  const std::string cut = f[4].substr(0, f[4].size() - 9);
  const std::string tail = f[8].substr(0, 12);
  std::string s;
  std::vector<size_t> good;
  const auto add = [&](const std::string& b, bool intact) {
    if (intact) good.push_back(s.size());
    s += b;
  };
  add(f[0], true);
  const size_t inserted = s.size();
  add("\x01\x02\x03", false);
  add(f[1], true);
  const size_t flipped_at = s.size();
  add(flipped, false);
  add(f[3], true);
  const size_t cut_at = s.size();
  add(cut, false);
  add(f[5], true);
  add(f[6], true);
  add(f[7], true);
  const size_t tail_at = s.size();
  add(tail, false);
  const ShellResult r = Tool("rtcm --format jsonl", s);
  EXPECT_EQ(r.code, 1);
  std::vector<size_t> found;
  for (const Json& m : JsonLines(r.out)) found.push_back(m["offset"]);
  EXPECT_EQ(found, good);
  const std::string at = "gnssrec: <stdin>: offset ";
  const auto n = [](size_t v) { return std::to_string(v); };
  const std::string expected =
      at + n(inserted) + ": 3 byte(s) skipped, in no frame\n" + at +
      n(flipped_at) + ": frame of " + n(f[2].size()) +
      " bytes fails its CRC-24Q, dropped\n" + at + n(flipped_at) + ": " +
      n(f[2].size()) + " byte(s) skipped, in no frame\n" + at + n(cut_at) +
      ": frame of " + n(f[4].size()) + " bytes fails its CRC-24Q, dropped\n" +
      at + n(cut_at) + ": " + n(cut.size()) +
      " byte(s) skipped, in no frame\n" + at + n(tail_at) + ": frame of " +
      n(f[8].size()) + " bytes cut short by the end of the input (12 there)\n" +
      at + n(tail_at) + ": 12 byte(s) skipped, in no frame\n";
  EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
  EXPECT_NE(r.err.find("2 CRC failure(s), 1 cut frame(s)"), std::string::npos)
      << r.err;
}

TEST(RtcmTool, ExitStatus) {
  std::string s;
  for (const Msm& m : kMsms) s += Frame(MsmPayload(m));
  const ShellResult r = Tool("rtcm --format jsonl -", s);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(JsonLines(r.out).size(), 6u);
  EXPECT_NE(r.err.find("0 byte(s) skipped in 0 run(s), 0 CRC failure(s)"),
            std::string::npos)
      << r.err;
  // 1 Hz MSM of one epoch: the span is not known, no rates are shown.
  EXPECT_EQ(r.err.find("/s)"), std::string::npos) << r.err;
  const ShellResult bad = Tool("rtcm --format csv", s);
  EXPECT_EQ(bad.code, 2);
  // A frame that checks but whose 1005 ends early: shown with its error.
  const std::string cut =
      Frame(PositionPayload({1005, 5, 1, 2, 3}).substr(0, 10));
  const ShellResult undecodable = Tool("rtcm --format jsonl", s + cut);
  EXPECT_EQ(undecodable.code, 1);
  const std::vector<Json> lines = JsonLines(undecodable.out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[6]["error"], "payload too short for its fields");
  EXPECT_EQ(lines[6]["station_id"], 5);
  EXPECT_NE(undecodable.err.find("offset " + std::to_string(s.size()) +
                                 ": message 1005: payload too short"),
            std::string::npos)
      << undecodable.err;
}

}  // namespace
}  // namespace gnssrec::testing
