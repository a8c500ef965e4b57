// SPDX-License-Identifier: BSD-2-Clause
// RTCM 3 frames made by the tests, field by field, with a CRC-24Q computed
// here bit by bit (not by the library's table), so that the reader is
// checked against frames it had no part in making.
#ifndef GNSSREC_TESTS_RTCM3_FRAMEBUILDER_H_
#define GNSSREC_TESTS_RTCM3_FRAMEBUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace gnssrec::testing {

// Big-endian bit fields appended one after another.
class BitWriter {
 public:
  BitWriter& Put(unsigned bits, uint64_t value) {
    for (unsigned i = bits; i > 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> (i - 1)) & 1) bytes_.back() |= 0x80 >> (used_ % 8);
      ++used_;
    }
    return *this;
  }
  // Two's complement in `bits` bits.
  BitWriter& PutSigned(unsigned bits, int64_t value) {
    return Put(bits, static_cast<uint64_t>(value));
  }
  BitWriter& PutText(const std::string& text) {
    Put(8, text.size());
    for (unsigned char c : text) Put(8, c);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t used_ = 0;
};

// CRC-24Q one bit at a time: polynomial x^24 + x^23 + x^18 + x^17 + x^14 +
// x^11 + x^10 + x^7 + x^6 + x^5 + x^4 + x^3 + x + 1.
inline uint32_t BitwiseCrc24q(const std::string& bytes) {
  uint32_t crc = 0;
  for (unsigned char c : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = ((c >> bit) & 1) != 0;
      const bool top = ((crc >> 23) & 1) != 0;
      crc = (crc << 1) & 0xFFFFFF;
      if (in != top) crc ^= 0x864CFB;
    }
  }
  return crc;
}

// A whole frame around `payload` (at most 1023 bytes).
inline std::string Frame(const std::string& payload) {
  std::string f;
  f.push_back(static_cast<char>(0xD3));
  f.push_back(static_cast<char>((payload.size() >> 8) & 0x03));
  f.push_back(static_cast<char>(payload.size() & 0xFF));
  f += payload;
  const uint32_t crc = BitwiseCrc24q(f);
  f.push_back(static_cast<char>(crc >> 16));
  f.push_back(static_cast<char>((crc >> 8) & 0xFF));
  f.push_back(static_cast<char>(crc & 0xFF));
  return f;
}

struct Position {
  int type;  // 1005 or 1006
  int station;
  int64_t x, y, z;      // 0.1 mm
  unsigned height = 0;  // 0.1 mm, 1006
  bool gps = true, glonass = true, galileo = false;
  bool non_physical = false, oscillator = true;
  unsigned itrf = 0, quarter = 0;
};

inline std::string PositionPayload(const Position& p) {
  BitWriter w;
  w.Put(12, p.type).Put(12, p.station).Put(6, p.itrf).Put(1, p.gps);
  w.Put(1, p.glonass).Put(1, p.galileo).Put(1, p.non_physical);
  w.PutSigned(38, p.x).Put(1, p.oscillator).Put(1, 0).PutSigned(38, p.y);
  w.Put(2, p.quarter).PutSigned(38, p.z);
  if (p.type == 1006) w.Put(16, p.height);
  return w.bytes();
}

struct Descriptor {
  int type;  // 1007, 1008, 1033
  int station;
  std::string antenna;
  unsigned setup;
  std::string serial = {}, receiver = {}, firmware = {}, receiver_serial = {};
};

inline std::string DescriptorPayload(const Descriptor& d) {
  BitWriter w;
  w.Put(12, d.type).Put(12, d.station).PutText(d.antenna).Put(8, d.setup);
  if (d.type != 1007) w.PutText(d.serial);
  if (d.type == 1033) {
    w.PutText(d.receiver).PutText(d.firmware).PutText(d.receiver_serial);
  }
  return w.bytes();
}

struct Msm {
  int type;
  int station;
  uint32_t epoch;  // 30 bits
  bool multiple;
  unsigned iods, steering, external, smoothing, interval;
  uint64_t sat_mask;
  uint32_t sig_mask;
  uint64_t cell_mask;  // satellites x signals bits
  size_t body = 10;    // bytes after the header (observations, not read)
};

inline int Bits(uint64_t v) {
  int n = 0;
  for (; v != 0; v >>= 1) n += static_cast<int>(v & 1);
  return n;
}

inline std::string MsmPayload(const Msm& m) {
  BitWriter w;
  w.Put(12, m.type).Put(12, m.station).Put(30, m.epoch).Put(1, m.multiple);
  w.Put(3, m.iods).Put(7, 0).Put(2, m.steering).Put(2, m.external);
  w.Put(1, m.smoothing).Put(3, m.interval).Put(64, m.sat_mask);
  w.Put(32, m.sig_mask);
  const int cells = Bits(m.sat_mask) * Bits(m.sig_mask);
  if (cells <= 64) w.Put(static_cast<unsigned>(cells), m.cell_mask);
  for (size_t i = 0; i < m.body; ++i) w.Put(8, 0x5A);
  return w.bytes();
}

struct Biases {
  int station;
  bool aligned;
  unsigned mask;         // 4 bits, L1 C/A first
  std::vector<int> raw;  // one per set bit, 0.02 m
};

inline std::string BiasPayload(const Biases& b) {
  BitWriter w;
  w.Put(12, 1230).Put(12, b.station).Put(1, b.aligned).Put(3, 0);
  w.Put(4, b.mask);
  for (int v : b.raw) w.PutSigned(16, v);
  return w.bytes();
}

// A payload of a type nothing is decoded of: its number, then `size` - 2
// bytes.
inline std::string OtherPayload(int type, size_t size) {
  BitWriter w;
  w.Put(12, type).Put(4, 0);
  for (size_t i = 2; i < size; ++i) w.Put(8, (i * 37) & 0xFF);
  return w.bytes();
}

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_RTCM3_FRAMEBUILDER_H_
