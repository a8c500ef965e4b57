// SPDX-License-Identifier: BSD-2-Clause
// The decoded messages: station position, descriptors, MSM header, GLONASS
// biases; each from frames built field by field, and each cut at every
// length.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "gnssrec/rtcm3/Rtcm3Descriptor.h"
#include "gnssrec/rtcm3/Rtcm3Frame.h"
#include "gnssrec/rtcm3/Rtcm3GlonassBiases.h"
#include "gnssrec/rtcm3/Rtcm3MsmHeader.h"
#include "gnssrec/rtcm3/Rtcm3StationPosition.h"
#include "gnssrec/rtcm3/Wgs84.h"
#include "rtcm3/FrameBuilder.h"

namespace gnssrec::testing {
namespace {

// A frame over an exact-size heap copy of `payload` (plus header and CRC),
// so that a read past the payload is caught under the address sanitizer.
class HeldFrame {
 public:
  // bytes_ must stay declared before copy_: members are initialised in declaration order, and the
  // size of the heap block is taken from bytes_.
  explicit HeldFrame(const std::string& payload)
      : bytes_(Frame(payload)), copy_(new uint8_t[bytes_.size()]) {
    std::copy(bytes_.begin(), bytes_.end(), copy_.get());
    // frame_ only borrows the block that copy_ owns, so the frame handed out by operator* must not
    // outlive this object.
    frame_.bytes = copy_.get();
    frame_.size = bytes_.size();
  }
  const Rtcm3Frame& operator*() const { return frame_; }

 private:
  std::string bytes_;
  std::unique_ptr<uint8_t[]> copy_;
  Rtcm3Frame frame_;
};

// Every payload cut short of its last field decodes to kTooShort (or
// kWrongType when too short for a message number), without reading past it.
template <typename Message>
void EveryCutIsTooShort(const std::string& payload) {
  // The full length is left out because it decodes. The payload must end with its last field: with
  // bytes to spare after it, the longest cuts would still hold the whole message and decode to
  // kOk.
  for (size_t n = 0; n < payload.size(); ++n) {
    // Each cut is wrapped in a new frame with its own length and CRC, so the frame itself is
    // consistent and just the message inside is short.
    HeldFrame f(payload.substr(0, n));
    Message m;
    const Rtcm3Status s = Message::Decode(*f, m);
    // The message number takes 12 bits, so 0 or 1 byte cannot hold it and the type stays unknown;
    // from 2 bytes on the type is known and the length is at fault.
    EXPECT_EQ(s, n < 2 ? Rtcm3Status::kWrongType : Rtcm3Status::kTooShort)
        << "cut to " << n << " of " << payload.size();
  }
}

// -1 stands for a number or station id that the payload does not give, whether it is too short or
// of a type without an id there.
TEST(Rtcm3Frame, NumberAndStationId) {
  struct Case {
    std::string payload;
    int number, station;
  } cases[] = {
      {"", -1, -1},
      {"\x3E", -1, -1},
      {std::string("\x3E\xD0", 2), 1005, -1},  // no room for the id
      {PositionPayload({1005, 4095, 0, 0, 0}), 1005, 4095},
      {OtherPayload(1019, 61), 1019, -1},  // ephemeris: none
      {OtherPayload(1230, 8), 1230, 74},   // its third byte
      {OtherPayload(1127, 20), 1127, 74},
      {OtherPayload(1128, 20), 1128, -1},  // no MSM
      {OtherPayload(4072, 20), 4072, -1},
  };
  // For the payloads from OtherPayload the id of 74 comes from the filler: the 12 bits after the
  // number are 4 zero bits and the third byte, 2 * 37 = 74.
  for (const Case& c : cases) {
    HeldFrame f(c.payload);
    EXPECT_EQ((*f).MessageNumber(), c.number) << c.payload.size();
    EXPECT_EQ((*f).StationId(), c.station) << c.number;
  }
}

TEST(Rtcm3StationPosition, Fields) {
  // The ends of a 38-bit two's complement field, 137438953471 and -137438953472; they show that
  // the sign bit is extended and no high bit is lost.
  const int64_t kMax = (int64_t{1} << 37) - 1, kMin = -(int64_t{1} << 37);
  const Position cases[] = {
      {1005, 0, -23860727310, -39221925049, 44143634131, 0, true, true, true,
       false, true, 0, 0},
      {1006, 633, 40755803900, 9318539860, 48015682550, 15005, true, false,
       false, true, false, 63, 3},
      {1005, 4095, kMax, kMin, -1, 0, false, false, false, false, false, 0, 1},
      {1006, 1, 0, 0, 0, 65535, false, true, false, false, true, 2, 2},
  };
  for (const Position& c : cases) {
    const std::string payload = PositionPayload(c);
    HeldFrame f(payload);
    Rtcm3StationPosition p;
    ASSERT_EQ(Rtcm3StationPosition::Decode(*f, p), Rtcm3Status::kOk) << c.type;
    EXPECT_EQ(p.message_number, c.type);
    EXPECT_EQ(p.station_id, c.station);
    EXPECT_EQ(p.x_raw, c.x);
    EXPECT_EQ(p.y_raw, c.y);
    EXPECT_EQ(p.z_raw, c.z);
    // The nearest double to the decimal sent.
    EXPECT_EQ(p.x(), std::stod(std::to_string(c.x) + "e-4")) << c.x;
    // The expected value goes through decimal text so that it is rounded once: -39221925049
    // becomes "-39221925049e-4", read as -3922192.5049. The comparison is exact, so a conversion
    // that is off by one last bit fails.
    EXPECT_EQ(p.y(), std::stod(std::to_string(c.y) + "e-4")) << c.y;
    EXPECT_EQ(p.itrf_year, static_cast<int>(c.itrf));
    EXPECT_EQ(p.gps, c.gps);
    EXPECT_EQ(p.glonass, c.glonass);
    EXPECT_EQ(p.galileo, c.galileo);
    EXPECT_EQ(p.non_physical, c.non_physical);
    EXPECT_EQ(p.single_oscillator, c.oscillator);
    EXPECT_EQ(p.quarter_cycle, static_cast<int>(c.quarter));
    EXPECT_EQ(p.has_antenna_height, c.type == 1006);
    EXPECT_EQ(p.antenna_height_raw, c.type == 1006 ? c.height : 0u);
    // A 1005 payload is 152 bits, or 19 bytes, and 1006 adds 16 bits of height. A 1006 cut to 19
    // bytes thus holds every field of a 1005 and must still be too short.
    EveryCutIsTooShort<Rtcm3StationPosition>(payload);
  }
  // Ten bytes are also too few for a position, so this shows that the type is judged before the
  // length.
  HeldFrame other(OtherPayload(1007, 10));
  Rtcm3StationPosition p;
  EXPECT_EQ(Rtcm3StationPosition::Decode(*other, p), Rtcm3Status::kWrongType);
}

// The geodetic coordinates, taken back to ECEF by the closed forward formula,
// give the point again to far below the 0.1 mm the message resolves.
TEST(Rtcm3StationPosition, GeodeticRoundTrip) {
  // The WGS 84 semi-major axis in metres, its flattening and the squared eccentricity, written out
  // here so that the check does not lean on the library's own constants.
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
  const double deg = 3.14159265358979323846 / 180;
  const struct {
    double lat, lon, h;
  } points[] = {{44.0688108, -121.314314, 1114.39},
                {0, 0, 0},
                {89.9999, 45, 100},
                {-90, 0, -50},
                {90, 0, 8848},
                {-33.9, 151.2, 30},
                {51.5, -0.1, -30},
                {0.0001, 179.999, 5000},
                {60, 10, 20200000}};
  // The raw fields are set directly, without a message, so a point may lie beyond the 38-bit
  // range: the last one has z near 22994 km, while the field ends near 13744 km.
  for (const auto& pt : points) {
    const double s = std::sin(pt.lat * deg), c = std::cos(pt.lat * deg);
    const double n = a / std::sqrt(1 - e2 * s * s);
    Rtcm3StationPosition p;
    p.x_raw = std::llround((n + pt.h) * c * std::cos(pt.lon * deg) * 1e4);
    p.y_raw = std::llround((n + pt.h) * c * std::sin(pt.lon * deg) * 1e4);
    // The factor 1 - e2 applies to z alone and makes the ellipsoid flat: at a pole n is about
    // 6399593.6 m, and n * (1 - e2) gives the polar radius, about 6356752.3 m.
    p.z_raw = std::llround((n * (1 - e2) + pt.h) * s * 1e4);
    double lat = 0, lon = 0, h = 0;
    p.Geodetic(lat, lon, h);
    const double s2 = std::sin(lat * deg), c2 = std::cos(lat * deg);
    const double n2 = a / std::sqrt(1 - e2 * s2 * s2);
    const double x = (n2 + h) * c2 * std::cos(lon * deg);
    const double y = (n2 + h) * c2 * std::sin(lon * deg);
    const double z = (n2 * (1 - e2) + h) * s2;
    // Compared with the rounded point p holds, not with the one in the table, which is why the
    // tolerance can be far below the 0.1 mm step.
    EXPECT_NEAR(x, p.x(), 1e-6) << pt.lat << " " << pt.lon << " " << pt.h;
    EXPECT_NEAR(y, p.y(), 1e-6) << pt.lat << " " << pt.lon << " " << pt.h;
    EXPECT_NEAR(z, p.z(), 1e-6) << pt.lat << " " << pt.lon << " " << pt.h;
    // Rounding to 0.1 mm has moved the point slightly, so these two tolerances are wider; 1e-8
    // degrees is about 1 mm on the ground. Longitude is checked through x and y alone, since at
    // the poles it has no definite value.
    EXPECT_NEAR(lat, pt.lat, 1e-8) << pt.lat;
    EXPECT_NEAR(h, pt.h, 1e-4) << pt.lat;
    // The library's forward formula gives the same point as the one here.
    double fx = 0, fy = 0, fz = 0;
    Wgs84ToEcef(lat, lon, h, fx, fy, fz);
    EXPECT_NEAR(fx, x, 1e-6) << pt.lat << " " << pt.lon << " " << pt.h;
    EXPECT_NEAR(fy, y, 1e-6) << pt.lat << " " << pt.lon << " " << pt.h;
    EXPECT_NEAR(fz, z, 1e-6) << pt.lat << " " << pt.lon << " " << pt.h;
  }
}

// Strings that a type does not carry are empty in the table, so the same comparisons also check
// that 1007 and 1008 leave the later fields empty.
TEST(Rtcm3Descriptor, Fields) {
  const Descriptor cases[] = {
      {1007, 633, "", 0},
      {1007, 12, "TRM59800.00     SCIS", 255},
      {1008, 633, "LEIAR25.R4      LEIT", 3, "10421005"},
      {1008, 1, "", 0, ""},
      {1033, 0, "ADVNULLANTENNA  NONE", 1, "", "JAVAD TRE_G3TH DELTA", "3.6.7",
       "00712"},
      {1033, 4095, "\xC4\xD6\xDC", 9, "\xFF", std::string(31, 'R'), "", ""},
  };
  for (const Descriptor& c : cases) {
    const std::string payload = DescriptorPayload(c);
    HeldFrame f(payload);
    Rtcm3Descriptor d;
    ASSERT_EQ(Rtcm3Descriptor::Decode(*f, d), Rtcm3Status::kOk) << c.type;
    EXPECT_EQ(d.message_number, c.type);
    EXPECT_EQ(d.station_id, c.station);
    EXPECT_EQ(d.antenna, c.antenna);
    EXPECT_EQ(d.setup_id, static_cast<int>(c.setup));
    EXPECT_EQ(d.antenna_serial, c.serial) << c.type;
    EXPECT_EQ(d.receiver, c.receiver);
    EXPECT_EQ(d.firmware, c.firmware);
    EXPECT_EQ(d.receiver_serial, c.receiver_serial);
    EveryCutIsTooShort<Rtcm3Descriptor>(payload);
  }
  // A count that runs past the payload.
  BitWriter w;
  // The count promises 200 characters, but one byte follows it.
  w.Put(12, 1007).Put(12, 5).Put(8, 200).Put(8, 'A');
  HeldFrame f(w.bytes());
  Rtcm3Descriptor d;
  EXPECT_EQ(Rtcm3Descriptor::Decode(*f, d), Rtcm3Status::kTooShort);
}

TEST(Rtcm3MsmHeader, Fields) {
  using G = Rtcm3MsmHeader::Gnss;
  const struct {
    Msm m;
    G gnss;
  } cases[] = {
      {{1077, 633, 333498000, true, 0, 2, 0, 0, 0, 0x0B80C1000000A000ull,
        0x50410000u, 0xFFFFFFFFFull},
       G::kGps},
      {{1074, 1, 604799999, false, 7, 3, 3, 1, 7, 0x8000000000000001ull,
        0x80000001u, 0x9ull},
       G::kGps},
      // GLONASS: day 3, 23:38 Moscow time.
      {{1087, 633, (3u << 27) | 85080000u, true, 1, 2, 1, 0, 2,
        0x83C0C00000000000ull, 0x61800000u, 0xFFFFFFFull},
       G::kGlonass},
      {{1097, 0, 375227001, true, 0, 0, 0, 1, 7, 0x9088000000000000ull,
        0x40020000u, 0x3Full},
       G::kGalileo},
      {{1101, 2, 12345, false, 0, 0, 0, 0, 0, 0x1ull, 0x1u, 0x1ull}, G::kSbas},
      {{1115, 3, 1000, false, 4, 1, 2, 0, 0, 0xE000000000000000ull, 0xC0000000u,
        0x2Aull},
       G::kQzss},
      {{1127, 4095, 375213001, false, 0, 0, 0, 1, 7, 0x2400000000ull,
        0x40000000u, 0x3ull},
       G::kBeidou},
      // Eight satellites and eight signals: a full 64-bit cell mask.
      {{1124, 9, 0, false, 0, 0, 0, 0, 0, 0xFF00000000000000ull, 0xFF000000u,
        0xFFFFFFFFFFFFFFFFull},
       G::kBeidou},
      // No satellites: an empty cell mask.
      {{1071, 9, 5, false, 0, 0, 0, 0, 0, 0, 0x80000000u, 0, 0}, G::kGps},
  };
  for (const auto& c : cases) {
    const std::string payload = MsmPayload(c.m);
    HeldFrame f(payload);
    Rtcm3MsmHeader h;
    ASSERT_EQ(Rtcm3MsmHeader::Decode(*f, h), Rtcm3Status::kOk) << c.m.type;
    EXPECT_EQ(h.message_number, c.m.type);
    EXPECT_EQ(h.gnss, c.gnss) << c.m.type;
    // The last digit of the type is the MSM kind: 1077 gives 7 and 1101 gives 1.
    EXPECT_EQ(h.msm, c.m.type % 10);
    EXPECT_EQ(h.station_id, c.m.station);
    EXPECT_EQ(h.epoch_time, c.m.epoch);
    EXPECT_EQ(h.multiple_message, c.m.multiple);
    EXPECT_EQ(h.iods, static_cast<int>(c.m.iods));
    EXPECT_EQ(h.clock_steering, static_cast<int>(c.m.steering));
    EXPECT_EQ(h.external_clock, static_cast<int>(c.m.external));
    EXPECT_EQ(h.smoothing, c.m.smoothing != 0);
    EXPECT_EQ(h.smoothing_interval, static_cast<int>(c.m.interval));
    EXPECT_EQ(h.satellite_mask, c.m.sat_mask);
    EXPECT_EQ(h.signal_mask, c.m.sig_mask);
    EXPECT_EQ(h.cell_mask, c.m.cell_mask) << c.m.type;
    EXPECT_EQ(h.satellites, Bits(c.m.sat_mask));
    EXPECT_EQ(h.signals, Bits(c.m.sig_mask));
    // This counts the set bits, not the size of the mask: the 1115 case has 3 satellites and 2
    // signals, so 6 cell bits, of which 0x2A sets 3.
    EXPECT_EQ(h.cells, Bits(c.m.cell_mask));
    // The header ends with the cell mask: cutting the body changes nothing.
    Msm bare = c.m;
    // A cut inside the body would still decode to kOk and fail the helper's check. The fields
    // before the cell mask take 169 bits, so the 1071 case without cells needs 22 bytes, and 21
    // lack just the last bit of the signal mask.
    bare.body = 0;
    EveryCutIsTooShort<Rtcm3MsmHeader>(MsmPayload(bare));
  }
  // Picked by position: the GLONASS case must stay third in the table.
  Msm glonass = cases[2].m;
  HeldFrame g(MsmPayload(glonass));
  Rtcm3MsmHeader h;
  ASSERT_EQ(Rtcm3MsmHeader::Decode(*g, h), Rtcm3Status::kOk);
  // The 30-bit epoch is split into 3 bits of day and 27 bits of milliseconds; 23:38 is 85080 s,
  // hence 85080000.
  EXPECT_EQ(h.GlonassDayOfWeek(), 3);
  EXPECT_EQ(h.GlonassTimeOfDayMs(), 85080000u);
  // Nine satellites with eight signals: 72 cells, more than a mask holds.
  Msm wide = cases[0].m;
  wide.sat_mask = 0xFF80000000000000ull;
  wide.sig_mask = 0xFF000000u;
  HeldFrame w(MsmPayload(wide));
  EXPECT_EQ(Rtcm3MsmHeader::Decode(*w, h), Rtcm3Status::kTooManyCells);
  // Numbers just outside the accepted ranges, and 1131, whose last digit alone would pass. At 40
  // bytes they are longer than the fixed 169 bits, so length is not what rejects them.
  for (int type : {1070, 1078, 1080, 1128, 1131, 1005}) {
    HeldFrame other(OtherPayload(type, 40));
    EXPECT_EQ(Rtcm3MsmHeader::Decode(*other, h), Rtcm3Status::kWrongType)
        << type;
  }
}

TEST(Rtcm3GlonassBiases, Fields) {
  const Biases cases[] = {
      {0, true, 0xA, {0, 0}},    {633, false, 0xF, {-32768, 32767, -1, 1}},
      {7, true, 0x0, {}},        {8, false, 0x1, {-250}},
      {9, true, 0x3, {35, -35}},  // 0.7 m, which 35 * 0.02 misses
  };
  for (const Biases& c : cases) {
    const std::string payload = BiasPayload(c);
    HeldFrame f(payload);
    Rtcm3GlonassBiases b;
    ASSERT_EQ(Rtcm3GlonassBiases::Decode(*f, b), Rtcm3Status::kOk);
    EXPECT_EQ(b.station_id, c.station);
    EXPECT_EQ(b.aligned, c.aligned);
    EXPECT_EQ(b.signal_mask, static_cast<int>(c.mask));
    // The values are packed, with none sent for a clear mask bit, so this index moves on just for
    // signals that are present.
    size_t next = 0;
    for (int s = 0; s < Rtcm3GlonassBiases::kSignals; ++s) {
      const auto sig = static_cast<Rtcm3GlonassBiases::Signal>(s);
      // The highest of the 4 bits is signal 0: mask 0xA, binary 1010, means signals 0 and 2.
      const bool has = (c.mask >> (3 - s)) & 1;
      EXPECT_EQ(b.Has(sig), has) << s;
      const int want = has ? c.raw[next++] : 0;
      EXPECT_EQ(b.bias_raw[s], want) << "signal " << s;
      // Doubling the integer turns steps of 0.02 m into hundredths exactly, so stod does the one
      // rounding: 35 becomes "70e-2", the double nearest 0.7.
      EXPECT_EQ(b.BiasMetres(sig), std::stod(std::to_string(want * 2) + "e-2"))
          << "signal " << s;
    }
    // With an empty mask the payload is just 4 bytes, and cuts to 2 or 3 must still be too short
    // although no bias is missing.
    EveryCutIsTooShort<Rtcm3GlonassBiases>(payload);
  }
}

}  // namespace
}  // namespace gnssrec::testing
