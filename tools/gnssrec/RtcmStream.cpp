// SPDX-License-Identifier: BSD-2-Clause
#include "RtcmStream.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "toolkit/JsonText.h"

namespace gnssrec::tool {
namespace {

using Event = Rtcm3FrameReader::Event;

// The fields of one frame, appended to its line as JSON members
// (`,"key":value`) or, for the table, as `key=value` words: one writer for
// both.
class Fields {
 public:
  Fields(bool json, std::string& line) : json_(json), text_(line) {}
  // The next field is the first of a frame's.
  void Start() { start_ = text_.size(); }
  // Drops the fields written since Start.
  void Drop() { text_.resize(start_); }

  void Int(const char* key, int64_t v) {
    Key(key);
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    text_.append(digits, static_cast<size_t>(end - digits));
  }
  void Uint(const char* key, uint64_t v) {
    Key(key);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu",
                  static_cast<unsigned long long>(v));
    text_ += digits;
  }
  void Double(const char* key, double v) {
    Key(key);
    AppendJsonDouble(text_, v);
  }
  void Bool(const char* key, bool v) {
    Key(key);
    text_ += v ? "true" : "false";
  }
  void Text(const char* key, const std::string& v) {  // 8-bit text
    Key(key);
    if (json_) {
      AppendJsonLatin1(text_, v);
    } else {
      // The table gets the same JSON text as JSON Lines, then passed through EscapeControls, since
      // descriptor strings come from the stream and go to a terminal.
      std::string quoted;
      AppendJsonLatin1(quoted, v);
      text_ += EscapeControls(quoted, false);
    }
  }
  void Word(const char* key, const char* v) {  // ASCII, no quotes needed
    Key(key);
    if (json_) text_ += '"';
    text_ += v;
    if (json_) text_ += '"';
  }
  // The numbers (1 first) of the set bits of a `bits`-bit mask, highest
  // bit first.
  void MaskList(const char* key, uint64_t mask, int bits) {
    Key(key);
    text_ += '[';
    bool first = true;
    for (int i = 0; i < bits; ++i) {
      // Bit i counted from the top stands for number i + 1. With bits = 4 and mask 1010 the shifts
      // are 3, 2, 1, 0 and the list is [1,3].
      if (((mask >> (bits - 1 - i)) & 1) == 0) continue;
      if (!first) text_ += ',';
      first = false;
      AppendJsonInteger(text_, i + 1);
    }
    text_ += ']';
  }
  void Words(const char* key, const std::vector<const char*>& v) {
    Key(key);
    text_ += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) text_ += ',';
      text_ += '"';
      text_ += v[i];
      text_ += '"';
    }
    text_ += ']';
  }

 private:
  // `,"key":` in one append (keys are short names of ours).
  void Key(const char* key) {
    // The comma always comes first because Frame has already written "offset" into the object. The
    // loop stops two bytes short of the buffer to leave room for the closing quote and colon, so a
    // key is cut after 44 characters.
    if (json_) {
      char room[48];
      size_t n = 0;
      room[n++] = ',';
      room[n++] = '"';
      for (; *key != '\0' && n < sizeof room - 2; ++key) room[n++] = *key;
      room[n++] = '"';
      room[n++] = ':';
      text_.append(room, n);
    } else {
      // The space goes only between fields: right after Start or Drop the text ends at start_, and
      // the first key follows the padded columns directly.
      if (text_.size() > start_) text_ += ' ';
      text_ += key;
      text_ += '=';
    }
  }
  bool json_;
  std::string& text_;
  size_t start_ = 0;
};

// The members of a frame past its type, length and station; the status of
// its decoding (kWrongType for a type nothing is decoded of). An MSM header
// is also left in `msm`.
Rtcm3Status DecodeFields(const Rtcm3Frame& frame, int type, Fields& f,
                         Rtcm3MsmHeader* msm) {
  // Each branch decodes first and returns on failure before it writes a field, so a failed decode
  // leaves the line as it was.
  if (type == 1005 || type == 1006) {
    Rtcm3StationPosition pos;
    const Rtcm3Status s = Rtcm3StationPosition::Decode(frame, pos);
    if (s != Rtcm3Status::kOk) return s;
    f.Int("itrf_year", pos.itrf_year);
    std::vector<const char*> systems;
    if (pos.gps) systems.push_back("GPS");
    if (pos.glonass) systems.push_back("GLONASS");
    if (pos.galileo) systems.push_back("Galileo");
    f.Words("systems", systems);
    f.Bool("non_physical", pos.non_physical);
    f.Bool("single_oscillator", pos.single_oscillator);
    f.Int("quarter_cycle", pos.quarter_cycle);
    f.Double("x", pos.x());
    f.Double("y", pos.y());
    f.Double("z", pos.z());
    if (pos.has_antenna_height)
      f.Double("antenna_height", pos.antenna_height());
    double lat = 0, lon = 0, h = 0;
    pos.Geodetic(lat, lon, h);
    f.Double("lat", lat);
    f.Double("lon", lon);
    f.Double("height", h);
    return s;
  }
  if (type == 1007 || type == 1008 || type == 1033) {
    Rtcm3Descriptor d;
    const Rtcm3Status s = Rtcm3Descriptor::Decode(frame, d);
    if (s != Rtcm3Status::kOk) return s;
    f.Text("antenna", d.antenna);
    f.Int("setup_id", d.setup_id);
    // One decoder serves the three types, so the type decides which members are printed; a string
    // the message does not carry is left out rather than shown empty.
    if (type != 1007) f.Text("antenna_serial", d.antenna_serial);
    if (type == 1033) {
      f.Text("receiver", d.receiver);
      f.Text("firmware", d.firmware);
      f.Text("receiver_serial", d.receiver_serial);
    }
    return s;
  }
  if (Rtcm3MsmHeader::IsMsm(type)) {
    Rtcm3MsmHeader m;
    const Rtcm3Status s = Rtcm3MsmHeader::Decode(frame, m);
    if (s != Rtcm3Status::kOk) return s;
    f.Word("gnss", Rtcm3MsmHeader::GnssName(m.gnss));
    f.Int("msm", m.msm);
    // GLONASS MSM headers carry a day of the week and a time of day where the other systems have a
    // time of week, so the keys differ as well.
    if (m.gnss == Rtcm3MsmHeader::Gnss::kGlonass) {
      f.Int("day_of_week", m.GlonassDayOfWeek());
      f.Int("tod_ms", m.GlonassTimeOfDayMs());
    } else {
      f.Int("tow_ms", m.TimeOfWeekMs());
    }
    f.Bool("multiple_message", m.multiple_message);
    f.Int("iods", m.iods);
    f.Int("clock_steering", m.clock_steering);
    f.Int("external_clock", m.external_clock);
    f.Bool("smoothing", m.smoothing);
    f.Int("smoothing_interval", m.smoothing_interval);
    f.Int("satellites", m.satellites);
    f.Int("signals", m.signals);
    f.Int("cells", m.cells);
    // Unsigned, since a mask with its top bit set would print as a negative number through Int.
    f.Uint("cell_mask", m.cell_mask);
    f.MaskList("satellite_ids", m.satellite_mask, 64);
    f.MaskList("signal_ids", m.signal_mask, 32);
    // Reached only after a successful decode. Otherwise the caller's copy still holds an earlier
    // header, so it must check both the status and the type before using it.
    if (msm != nullptr) *msm = m;
    return s;
  }
  if (type == 1230) {
    Rtcm3GlonassBiases b;
    const Rtcm3Status s = Rtcm3GlonassBiases::Decode(frame, b);
    if (s != Rtcm3Status::kOk) return s;
    f.Bool("aligned", b.aligned);
    using G = Rtcm3GlonassBiases;
    // Indexed by the value of G::Signal, so the names must stay in the order of that enum.
    const char* const names[] = {"l1_ca", "l1_p", "l2_ca", "l2_p"};
    for (int i = 0; i < G::kSignals; ++i) {
      const auto sig = static_cast<G::Signal>(i);
      // A bias the message does not hold is omitted, which keeps it apart from a bias of zero.
      if (b.Has(sig)) f.Double(names[i], b.BiasMetres(sig));
    }
    return s;
  }
  return Rtcm3Status::kWrongType;
}

}  // namespace

// Epochs are taken to arrive in time order. A repeated one adds nothing, as when several messages
// share an epoch. Adding the modulus carries the step over the rollover: from 604799000 to 0 in a
// week of 604800000 ms is 1000 ms.
void RtcmSummary::EpochSpan::Add(uint64_t ms, uint64_t modulus) {
  if (seen && ms != last) {
    const uint64_t step = (ms + modulus - last) % modulus;
    covered += step;
    if (shortest == 0 || step < shortest) shortest = step;
  }
  seen = true;
  last = ms;
}

double RtcmSummary::EpochSpan::Seconds() const {
  // The last epoch is given the shortest step as its own duration. Epochs at 0, 1000 and 2000 ms
  // cover 2000 + 1000 ms, so 3 messages in 3.0 s make 1.00/s. A single epoch gives 0.
  return static_cast<double>(covered + shortest) / 1e3;
}

void RtcmSummary::AddEpoch(const Rtcm3MsmHeader& m) {
  constexpr uint64_t kWeekMs = 604800000, kDayMs = 86400000;
  if (m.gnss == Rtcm3MsmHeader::Gnss::kGlonass) {
    const int day = m.GlonassDayOfWeek();
    // Day 7 means the day is unknown, so only the time of day can be followed, wrapping each day.
    if (day == 7) {
      epochs[1].Add(m.GlonassTimeOfDayMs() % kDayMs, kDayMs);
    } else {
      // Day 2 at 3600000 ms becomes 176400000 ms into the week. The inner remainder folds a leap
      // second past 86400000 ms back to the start of the day.
      epochs[1].Add((static_cast<uint64_t>(day) * kDayMs +
                     m.GlonassTimeOfDayMs() % kDayMs) %
                        kWeekMs,
                    kWeekMs);
    }
  } else {
    // Each system has its own slot because their time scales are offset from one another; mixing
    // them would create steps that never happened.
    epochs[static_cast<int>(m.gnss)].Add(m.TimeOfWeekMs() % kWeekMs, kWeekMs);
  }
}

double RtcmSummary::Span() const {
  double span = 0;
  // The systems run side by side, so the longest span is taken; a sum would count the same time
  // more than once.
  for (const EpochSpan& e : epochs) span = std::max(span, e.Seconds());
  return span;
}

bool RtcmSummary::faulty() const {
  // A message type that is merely not decoded does not count as a fault.
  return skipped_bytes > 0 || bad_crc > 0 || cut > 0 || undecodable > 0;
}

std::string RtcmSummary::Line(const std::string& name) const {
  char rate[64];
  const double span = Span();
  std::string s = name + ": " + std::to_string(frames) + " frame(s) in " +
                  std::to_string(frame_bytes) + " bytes, " +
                  std::to_string(skipped_bytes) + " byte(s) skipped in " +
                  std::to_string(skipped_runs) + " run(s), " +
                  std::to_string(bad_crc) + " CRC failure(s), " +
                  std::to_string(cut) + " cut frame(s)";
  if (undecodable > 0) {
    s += ", " + std::to_string(undecodable) + " undecodable";
  }
  s += "; station id(s):";
  if (stations.empty()) s += " none";
  for (int id : stations) s += " " + std::to_string(id);
  if (span > 0) {
    std::snprintf(rate, sizeof rate, "%.1f", span);
    s += std::string("; epochs over ") + rate + " s";
  }
  s += "; per type:";
  if (per_type.empty()) s += " none";
  for (const auto& [type, n] : per_type) {
    s += " " + (type < 0 ? std::string("(none)") : std::to_string(type)) + " " +
         std::to_string(n);
    // Without two different epochs the span is 0, and the rates are left out rather than divided
    // by zero.
    if (span > 0) {
      std::snprintf(rate, sizeof rate, " (%.2f/s)",
                    static_cast<double>(n) / span);
      s += rate;
    }
  }
  return s;
}

RtcmStream::RtcmStream(Format format, bool several, FdStream& out)
    : format_(format), several_(several), out_(out) {}

void RtcmStream::Header() {
  if (format_ != Format::kTable) return;
  char head[128];
  // The column widths must match those of the row format in Frame. JSON Lines gets no header, as
  // each of its lines has to be an object.
  std::snprintf(head, sizeof head, "%s%-10s  %-6s  %-6s  %-7s  %s\n",
                several_ ? "file  " : "", "offset", "type", "length", "station",
                "fields");
  out_ << head;
}

void RtcmStream::Begin(const std::string& name) {
  name_ = name;
  where_ = "gnssrec: " + name_ + ": offset ";
  // A new reader drops bytes left over from the previous input, so a frame cannot be joined across
  // two inputs. Call this before the first Push of each input.
  reader_ = Rtcm3FrameReader();
  summary_ = RtcmSummary();
}

void RtcmStream::Push(const uint8_t* data, size_t size) {
  // Chunks may end anywhere: Drain stops at kNeedMore, and a frame split between two calls comes
  // out once its remaining bytes are pushed.
  reader_.Push(data, size);
  Drain();
}

RtcmSummary RtcmStream::Finish() {
  // Ending the reader can turn the bytes it still holds into further events, so Drain must run
  // again before the summary is returned.
  reader_.Finish();
  Drain();
  return summary_;
}

void RtcmStream::Drain() {
  for (Event e = reader_.Next(); e != Event::kNeedMore; e = reader_.Next()) {
    const Rtcm3FrameReader::Fault& f = reader_.fault();
    switch (e) {
      case Event::kFrame:
        Frame(reader_.frame());
        break;
      case Event::kSkipped:
        ++summary_.skipped_runs;
        summary_.skipped_bytes += f.size;
        std::cerr << where_ << f.offset << ": " << f.size
                  << " byte(s) skipped, in no frame\n";
        break;
      case Event::kBadCrc:
        ++summary_.bad_crc;
        std::cerr << where_ << f.offset << ": frame of " << f.size
                  << " bytes fails its CRC-24Q, dropped\n";
        break;
      case Event::kCut:
        ++summary_.cut;
        std::cerr << where_ << f.offset << ": frame of " << f.size
                  << " bytes cut short by the end of the input (" << f.held
                  << " there)\n";
        break;
      // The loop condition already ends on this event; the case only completes the switch.
      case Event::kNeedMore:
        break;
    }
  }
}

void RtcmStream::Frame(const Rtcm3Frame& frame) {
  // Holds a reference to line_, so clearing and filling the line below is fine, but Start must
  // wait until the fixed columns are written.
  Fields fields(format_ == Format::kJsonl, line_);
  const int type = frame.MessageNumber();
  const int station = frame.StationId();
  // Counted before decoding, so an undecodable frame still appears in the totals and per type, and
  // the observer hears of it too.
  ++summary_.frames;
  summary_.frame_bytes += frame.size;
  ++summary_.per_type[type];
  if (station >= 0) summary_.stations.insert(station);
  if (observer_) observer_(type);
  line_.clear();
  if (format_ == Format::kJsonl) {
    line_ += '{';
    if (several_) {
      line_ += "\"file\":";
      AppendJsonString(line_, name_);
      line_ += ',';
    }
    line_ += "\"offset\":";
    AppendJsonInteger(line_, static_cast<int64_t>(frame.offset));
    if (type >= 0) {
      line_ += ",\"type\":";
      AppendJsonInteger(line_, type);
    }
    line_ += ",\"length\":";
    AppendJsonInteger(line_, static_cast<int64_t>(frame.payload_size()));
    if (station >= 0) {
      line_ += ",\"station_id\":";
      AppendJsonInteger(line_, station);
    }
  } else {
    char cells[96];
    // The to_string temporaries live until the end of this full expression, so their c_str()
    // pointers are valid during the call. A negative type or station leaves its column blank.
    std::snprintf(cells, sizeof cells, "%-10llu  %-6s  %-6zu  %-7s  ",
                  static_cast<unsigned long long>(frame.offset),
                  type >= 0 ? std::to_string(type).c_str() : "",
                  frame.payload_size(),
                  station >= 0 ? std::to_string(station).c_str() : "");
    if (several_) line_ += EscapeControls(name_) + "  ";
    line_ += cells;
  }
  fields.Start();
  const Rtcm3Status status = DecodeFields(frame, type, fields, &msm_);
  // The type is tested as well because other messages also return kOk without touching msm_, and
  // an old epoch would then be added again.
  if (status == Rtcm3Status::kOk && Rtcm3MsmHeader::IsMsm(type)) {
    summary_.AddEpoch(msm_);
  }
  // kWrongType is no error: the frame passed its CRC and is printed with its fixed columns alone.
  if (status != Rtcm3Status::kOk && status != Rtcm3Status::kWrongType) {
    ++summary_.undecodable;
    std::cerr << where_ << frame.offset << ": message " << type << ": "
              << Rtcm3StatusText(status) << "\n";
    // Start's position still holds after the drop, so the error becomes the first and only field
    // of the line.
    fields.Drop();
    fields.Word("error", Rtcm3StatusText(status));
  }
  if (format_ == Format::kJsonl) {
    line_ += "}\n";
  } else {
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    line_ += '\n';
  }
  // With printing off, the counting, the observer and the messages on standard error have all been
  // handled by this point.
  if (print_frames_)
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

}  // namespace gnssrec::tool
