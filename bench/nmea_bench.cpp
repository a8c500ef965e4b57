// SPDX-License-Identifier: BSD-2-Clause
// NMEA decoding as a host does it, from the text of each line: the text set
// on a record (which splits it) and classified, against one pass over the
// line counting its commas; the text set and a GGA or GGK fully decoded,
// against a minimal hand-written pass that finds the same fields once and
// converts them with strtod/strtol. Both sides read lines held in the same
// vector, so both meet the text in the same cache state. With
// GNSSREC_MINMEA_DIR given at configure time (a folder holding minmea.h and
// a libminmea.a built there), minmea's classification and its GGA parse with
// the checksum are timed on the same lines. The sessions: the sample, the
// big generated session, the same as a receiver's mixed log, and real
// captures when GNSSREC_NMEA_LOGS names a folder of them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BenchSupport.h"
#include "gnssrec/gnssrec.h"

#ifdef GNSSREC_HAVE_MINMEA
#include <minmea.h>
#endif

namespace gnssrec::bench {
namespace {

using Session = const std::vector<std::string>& (*)();

// The lines of a session as texts, and (only) the GGA ones.
std::vector<CString> Texts(Session session, ANmeaType::Types only) {
  std::vector<CString> out;
  RecordPtr<CNmeaRecord> r(new CNmeaRecord);
  for (const std::string& line : session()) {
    *r = CString(line);
    if (only == ANmeaType::NMEA_UNKNOWN || r->GetType() == only) {
      out.emplace_back(line);
    }
  }
  return out;
}

// Runs `each` on the session's texts (those of type `only`), one text per
// iteration, round and round; the items are the texts. With
// `count_allocations`, the heap allocations per item of the timed loop.
template <typename Each>
void EachText(benchmark::State& state, Session session, ANmeaType::Types only,
              Each each, bool count_allocations = false) {
  const std::vector<CString> texts = Texts(session, only);
  if (texts.empty()) return state.SkipWithError("session not found");
  size_t i = 0;
  const uint64_t before = Allocations();
  for (auto _ : state) {
    each(texts[i]);
    if (++i == texts.size()) i = 0;
  }
  if (count_allocations) {
    state.counters["allocs_per_decode"] =
        benchmark::Counter(static_cast<double>(Allocations() - before) /
                           static_cast<double>(state.iterations()));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetType(benchmark::State& state, Session session) {
  RecordPtr<CNmeaRecord> r(new CNmeaRecord);
  EachText(state, session, ANmeaType::NMEA_UNKNOWN, [&](const CString& text) {
    *r = text;
    benchmark::DoNotOptimize(r->GetType());
  });
}
BENCHMARK_CAPTURE(BM_GetType, sample, SampleSession);
BENCHMARK_CAPTURE(BM_GetType, big, BigSession);
BENCHMARK_CAPTURE(BM_GetType, mixed, MixedLog);
BENCHMARK_CAPTURE(BM_GetType, logs, CapturedLogs);

// The baseline of classification: one pass over each line counting commas.
void BM_CountCommas(benchmark::State& state, Session session) {
  EachText(state, session, ANmeaType::NMEA_UNKNOWN, [](const CString& text) {
    const char* s = text.GetString();
    const int n = text.GetLength();
    int commas = 0;
    for (int k = 0; k < n; ++k) commas += s[k] == ',';
    benchmark::DoNotOptimize(commas);
  });
}
BENCHMARK_CAPTURE(BM_CountCommas, sample, SampleSession);
BENCHMARK_CAPTURE(BM_CountCommas, big, BigSession);
BENCHMARK_CAPTURE(BM_CountCommas, mixed, MixedLog);
BENCHMARK_CAPTURE(BM_CountCommas, logs, CapturedLogs);

// Where the split went: setting a record's text (which splits it) against
// copying the same line into a string that already has the room.
void BM_SetText(benchmark::State& state, Session session) {
  const std::vector<std::string>& lines = session();
  if (lines.empty()) return state.SkipWithError("session not found");
  std::vector<CString> texts(lines.begin(), lines.end());
  RecordPtr<CNmeaRecord> r(new CNmeaRecord);
  size_t i = 0;
  for (auto _ : state) {
    *r = texts[i];
    benchmark::DoNotOptimize(r->GetBuffer());
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_SetText, mixed, MixedLog);

void BM_SetTextBaseline(benchmark::State& state, Session session) {
  const std::vector<std::string>& lines = session();
  if (lines.empty()) return state.SkipWithError("session not found");
  std::string text;
  size_t i = 0;
  for (auto _ : state) {
    text = lines[i];
    benchmark::DoNotOptimize(text.data());
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_SetTextBaseline, mixed, MixedLog);

// The baselines' pass: the start of every field up to the checksum, found
// once; returns how many fields were found.
int SplitOnce(const char* s, const char* (&field)[16]) {
  int count = 0;
  field[count++] = s;
  for (const char* p = s; *p != '\0' && *p != '*' && count < 16; ++p) {
    if (*p == ',') field[count++] = p + 1;
  }
  return count;
}

// ddmm.mmmm as strtod reads it, to radians.
double BaselineAngle(const char* field) {
  const double raw = std::strtod(field, nullptr);
  return (static_cast<int>(raw / 100) + std::fmod(raw, 100.0) / 60.0) *
         0.017453292519943295;
}

// What a host does with a GGA sentence, from its text, on the GGA lines of a
// session.
void BM_DecodeGga(benchmark::State& state, Session session) {
  RecordPtr<CNmeaRecord> record(new CNmeaRecord);
  CNmeaRecord& r = *record;
  EachText(
      state, session, ANmeaType::NMEA_GGA,
      [&](const CString& text) {
        r = text;
        double lat, lon, h, t, hdop;
        int q, n;
        benchmark::DoNotOptimize(r.GetType());
        benchmark::DoNotOptimize(r.GGA_GetPos(lat, lon, h));
        benchmark::DoNotOptimize(r.GGA_GetTime(1400000000.0, t));
        benchmark::DoNotOptimize(r.GGA_GetQuality(q));
        benchmark::DoNotOptimize(r.GGA_GetNumSats(n));
        benchmark::DoNotOptimize(r.GGA_GetHdop(hdop));
        benchmark::DoNotOptimize(lat + lon + h + t + hdop + q + n);
      },
      true);
}
BENCHMARK_CAPTURE(BM_DecodeGga, big, BigSession);
BENCHMARK_CAPTURE(BM_DecodeGga, mixed, MixedLog);
BENCHMARK_CAPTURE(BM_DecodeGga, logs, CapturedLogs);

// The baseline: one pass over the sentence finding every field, then
// strtod/strtol on the ones needed.
void BM_DecodeGgaBaseline(benchmark::State& state, Session session) {
  EachText(state, session, ANmeaType::NMEA_GGA, [](const CString& text) {
    const char* field[16] = {};
    const int count = SplitOnce(text.GetString(), field);
    double lat = 0, lon = 0, h = 0, t = 0, hdop = 0;
    long q = 0, n = 0;
    if (count >= 12) {
      t = std::strtod(field[1], nullptr);
      lat = BaselineAngle(field[2]);
      if (*field[3] == 'S') lat = -lat;
      lon = BaselineAngle(field[4]);
      if (*field[5] == 'W') lon = -lon;
      q = std::strtol(field[6], nullptr, 10);
      n = std::strtol(field[7], nullptr, 10);
      hdop = std::strtod(field[8], nullptr);
      h = std::strtod(field[9], nullptr) + std::strtod(field[11], nullptr);
    }
    benchmark::DoNotOptimize(lat + lon + h + t + hdop +
                             static_cast<double>(q + n));
  });
}
BENCHMARK_CAPTURE(BM_DecodeGgaBaseline, big, BigSession);
BENCHMARK_CAPTURE(BM_DecodeGgaBaseline, mixed, MixedLog);
BENCHMARK_CAPTURE(BM_DecodeGgaBaseline, logs, CapturedLogs);

void BM_DecodeGgk(benchmark::State& state) {
  RecordPtr<CNmeaRecord> record(new CNmeaRecord);
  CNmeaRecord& r = *record;
  EachText(
      state, BigSession, ANmeaType::NMEA_GGK,
      [&](const CString& text) {
        r = text;
        double lat, lon, h, t, pdop;
        int q, n;
        benchmark::DoNotOptimize(r.GetType());
        benchmark::DoNotOptimize(r.GGK_GetPos(lat, lon, h));
        benchmark::DoNotOptimize(r.GGK_GetTime(t));
        benchmark::DoNotOptimize(r.GGK_GetPdop(pdop));
        benchmark::DoNotOptimize(r.GGK_GetQuality(q));
        benchmark::DoNotOptimize(r.GGK_GetNumSats(n));
        benchmark::DoNotOptimize(lat + lon + h + t + pdop + q + n);
      },
      true);
}
BENCHMARK(BM_DecodeGgk);

void BM_DecodeGgkBaseline(benchmark::State& state) {
  EachText(state, BigSession, ANmeaType::NMEA_GGK, [](const CString& text) {
    const char* s = text.GetString();
    const char* field[16] = {};
    const int count = SplitOnce(s, field);
    const int b = std::strncmp(s, "$PQXR,GGK,", 10) == 0 ? 1 : 0;
    double lat = 0, lon = 0, h = 0, t = 0, pdop = 0;
    long q = 0, n = 0, date = 0;
    if (count >= 12 + b) {
      t = std::strtod(field[1 + b], nullptr);
      date = std::strtol(field[2 + b], nullptr, 10);
      lat = BaselineAngle(field[3 + b]);
      lon = BaselineAngle(field[5 + b]);
      q = std::strtol(field[7 + b], nullptr, 10);
      n = std::strtol(field[8 + b], nullptr, 10);
      pdop = std::strtod(field[9 + b], nullptr);
      h = std::strtod(field[10 + b] + 3, nullptr);
    }
    benchmark::DoNotOptimize(lat + lon + h + t + pdop +
                             static_cast<double>(q + n + date));
  });
}
BENCHMARK(BM_DecodeGgkBaseline);

#ifdef GNSSREC_HAVE_MINMEA
// minmea on the same lines: its classification (the sentence checked, its
// checksum included, then its type read), and a GGA parsed as a host uses
// it: checked, parsed, and the values it gives as doubles.
void BM_MinmeaSentenceId(benchmark::State& state, Session session) {
  EachText(state, session, ANmeaType::NMEA_UNKNOWN, [](const CString& text) {
    benchmark::DoNotOptimize(minmea_sentence_id(text.GetString(), false));
  });
}
BENCHMARK_CAPTURE(BM_MinmeaSentenceId, sample, SampleSession);
BENCHMARK_CAPTURE(BM_MinmeaSentenceId, big, BigSession);
BENCHMARK_CAPTURE(BM_MinmeaSentenceId, mixed, MixedLog);
BENCHMARK_CAPTURE(BM_MinmeaSentenceId, logs, CapturedLogs);

void BM_MinmeaParseGga(benchmark::State& state, Session session) {
  EachText(state, session, ANmeaType::NMEA_GGA, [](const CString& text) {
    const char* s = text.GetString();
    minmea_sentence_gga frame{};
    double lat = 0, lon = 0, h = 0, t = 0, hdop = 0;
    int q = 0, n = 0;
    if (minmea_sentence_id(s, false) == MINMEA_SENTENCE_GGA &&
        minmea_parse_gga(&frame, s)) {
      lat = minmea_tocoord(&frame.latitude) * 0.017453292519943295;
      lon = minmea_tocoord(&frame.longitude) * 0.017453292519943295;
      h = static_cast<double>(minmea_tofloat(&frame.altitude)) +
          static_cast<double>(minmea_tofloat(&frame.height));
      t = frame.time.hours * 3600.0 + frame.time.minutes * 60.0 +
          frame.time.seconds + frame.time.microseconds * 1e-6;
      hdop = static_cast<double>(minmea_tofloat(&frame.hdop));
      q = frame.fix_quality;
      n = frame.satellites_tracked;
    }
    benchmark::DoNotOptimize(lat + lon + h + t + hdop + q + n);
  });
}
BENCHMARK_CAPTURE(BM_MinmeaParseGga, big, BigSession);
BENCHMARK_CAPTURE(BM_MinmeaParseGga, mixed, MixedLog);
BENCHMARK_CAPTURE(BM_MinmeaParseGga, logs, CapturedLogs);
#endif

}  // namespace
}  // namespace gnssrec::bench
