// SPDX-License-Identifier: BSD-2-Clause
// The time values: mTime from a calendar date, back to the calendar, day of
// year; Gps_Time arithmetic.
#include <benchmark/benchmark.h>

#include "gnssrec/gnssrec.h"

namespace gnssrec::bench {
namespace {

// Runs each operation in its own loop and changes an operand on every pass, so that successive
// passes work on different values. Results go through DoNotOptimize, without which the compiler
// could drop the work being timed.
void BM_mTimeFromCalendar(benchmark::State& state) {
  int day = 1;
  for (auto _ : state) {
    mTime t(2024, 5, day, 12, 30, 15.25);
    benchmark::DoNotOptimize(t);
    // Steps through 1 to 28 and wraps (28 % 28 + 1 = 1), so the day exists in any month.
    day = day % 28 + 1;
  }
}
BENCHMARK(BM_mTimeFromCalendar);

void BM_mTimeGetCaldat(benchmark::State& state) {
  mTime t(2024, 5, 17, 12, 30, 15.25);
  for (auto _ : state) {
    int y, mo, d, h, mi;
    double s;
    t.get_caldat(y, mo, d, h, mi, s, 0.001);
    benchmark::DoNotOptimize(y + mo + d + h + mi + s);
    t += 1.0;
  }
}
BENCHMARK(BM_mTimeGetCaldat);

void BM_mTimeDayOfYear(benchmark::State& state) {
  mTime t(2024, 5, 17, 12, 30, 15.25);
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.get_day_of_year(0.001));
    t += 3600.0;
  }
}
BENCHMARK(BM_mTimeDayOfYear);

void BM_GpsTimeArithmetic(benchmark::State& state) {
  Gps_Time a(2315, 391200.0), b(2314, 12.5);
  for (auto _ : state) {
    // The operands move apart, so a - b grows by 1.75 a pass.
    a += 1.5;
    b -= 0.25;
    benchmark::DoNotOptimize(a - b);
    benchmark::DoNotOptimize(a < b);
  }
}
BENCHMARK(BM_GpsTimeArithmetic);

}  // namespace
}  // namespace gnssrec::bench
