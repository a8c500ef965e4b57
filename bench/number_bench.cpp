// SPDX-License-Identifier: BSD-2-Clause
// Doubles as JSON numbers: the tool's writer (std::to_chars' shortest digits
// in the JSON library's layout) against the JSON library's own (Grisu2),
// which wrote them before, on random bit patterns and on the values a GGA
// line holds.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "toolkit/JsonText.h"

namespace gnssrec::bench {
namespace {

const std::vector<double>& RandomDoubles() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    std::mt19937_64 bits(27);
    while (v.size() < 4096) {
      const uint64_t b = bits();
      double x;
      std::memcpy(&x, &b, sizeof x);
      if (std::isfinite(x)) v.push_back(x);
    }
    return v;
  }();
  return values;
}

// Latitudes, longitudes, heights, times of day and DOPs as decoded.
const std::vector<double>& GgaDoubles() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    std::mt19937_64 bits(28);
    std::uniform_int_distribution<int> minutes(0, 5999999);
    for (int i = 0; v.size() < 4096; ++i) {
      v.push_back(48.0 + minutes(bits) / 1e4 / 60.0);
      v.push_back(11.0 + minutes(bits) / 1e4 / 60.0);
      v.push_back(500.0 + (minutes(bits) % 10000) / 10.0);
      v.push_back(43200.0 + i);
      v.push_back(0.5 + (minutes(bits) % 40) / 10.0);
    }
    return v;
  }();
  return values;
}

template <char* (*Put)(char*, double)>
void BM_JsonNumber(benchmark::State& state, const std::vector<double>& values) {
  char buf[tool::kJsonNumberRoom];
  size_t i = 0;
  for (auto _ : state) {
    char* end = Put(buf, values[i]);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}

char* Shortest(char* at, double x) { return tool::PutJsonNumber(at, x); }
char* Grisu2(char* at, double x) {
  return nlohmann::detail::to_chars(at, at + tool::kJsonNumberRoom, x);
}

void BM_JsonNumberShortest(benchmark::State& state) {
  BM_JsonNumber<Shortest>(state,
                          state.range(0) == 0 ? RandomDoubles() : GgaDoubles());
}
void BM_JsonNumberGrisu2(benchmark::State& state) {
  BM_JsonNumber<Grisu2>(state,
                        state.range(0) == 0 ? RandomDoubles() : GgaDoubles());
}
// std::to_chars alone, in the form it chooses: what bounds the first.
char* ToChars(char* at, double x) {
  return std::to_chars(at, at + tool::kJsonNumberRoom, x).ptr;
}
void BM_ToCharsAlone(benchmark::State& state) {
  BM_JsonNumber<ToChars>(state,
                         state.range(0) == 0 ? RandomDoubles() : GgaDoubles());
}
// 0: random bit patterns, 1: GGA values.
BENCHMARK(BM_JsonNumberShortest)->Arg(0)->Arg(1);
BENCHMARK(BM_JsonNumberGrisu2)->Arg(0)->Arg(1);
BENCHMARK(BM_ToCharsAlone)->Arg(0)->Arg(1);

}  // namespace
}  // namespace gnssrec::bench
