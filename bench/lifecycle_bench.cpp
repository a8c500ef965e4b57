// SPDX-License-Identifier: BSD-2-Clause
// Record life cycle: construct and Delete, with no application object and
// with a counting one, on 1 and 8 threads, against new/delete of a plain
// object of the same size. A CRtcmOnlineStatus takes the local time when it
// is made: its rows run with TZ unset and set, against a clock that reads
// the zone again for every record (tzset before each localtime_r, as the
// machine clock once did).
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "gnssrec/gnssrec.h"

namespace gnssrec::bench {
namespace {

class CountingApp : public CWinApp, public ARefCountMan {
 public:
  int AddInstance(int, const char*) override {
    ++count_;
    return 0;
  }
  int RemoveInstance(int, const char*) override {
    --count_;
    return 0;
  }

 private:
  long count_ = 0;  // serialised by the instance lock
};

CountingApp* g_app = nullptr;

void WithApp(const benchmark::State& state) {
  if (state.thread_index() == 0) g_app = new CountingApp;
}
void WithoutApp(const benchmark::State& state) {
  if (state.thread_index() == 0) {
    delete g_app;
    g_app = nullptr;
  }
}

template <typename Record>
void BM_Lifecycle(benchmark::State& state) {
  for (auto _ : state) {
    Record* r = new Record;
    benchmark::DoNotOptimize(r);
    r->Delete();
  }
  state.SetItemsProcessed(state.iterations());
}

// The process's TZ, set or unset for a benchmark and put back after it.
std::optional<std::string> g_saved_tz;
bool g_tz_saved = false;

void SaveTz() {
  if (g_tz_saved) return;
  g_tz_saved = true;
  if (const char* tz = std::getenv("TZ")) g_saved_tz = tz;
}
void RestoreTz(const benchmark::State&) {
  if (g_saved_tz) {
    setenv("TZ", g_saved_tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
void TzUnset(const benchmark::State&) {
  SaveTz();
  unsetenv("TZ");
  tzset();
}
void TzSet(const benchmark::State&) {
  SaveTz();
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

// The machine clock's local time as it was before the zone was cached: the
// zone read again (tzset, with TZ unset a look at the zone file) per call.
class TzsetEachCall : public SystemClock {
 public:
  void GetLocalTime(SYSTEMTIME& now) override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    tzset();
    if (localtime_r(&ts.tv_sec, &tm) == nullptr) {
      now = {};
      return;
    }
    now.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    now.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    now.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    now.wDay = static_cast<uint16_t>(tm.tm_mday);
    now.wHour = static_cast<uint16_t>(tm.tm_hour);
    now.wMinute = static_cast<uint16_t>(tm.tm_min);
    now.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    now.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  }
};

TzsetEachCall g_tzset_each_call;
Clock* g_previous_clock = nullptr;

void TzUnsetTzsetEachCall(const benchmark::State& state) {
  TzUnset(state);
  g_previous_clock = SetClock(&g_tzset_each_call);
}
void TzSetTzsetEachCall(const benchmark::State& state) {
  TzSet(state);
  g_previous_clock = SetClock(&g_tzset_each_call);
}
void RestoreTzAndClock(const benchmark::State& state) {
  SetClock(g_previous_clock);
  RestoreTz(state);
}

template <size_t Size>
struct Plain {
  unsigned char bytes[Size];
};

template <typename Record>
void BM_PlainNewDelete(benchmark::State& state) {
  for (auto _ : state) {
    auto* p = new Plain<sizeof(Record)>;
    benchmark::DoNotOptimize(p);
    delete p;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_Lifecycle, CNmeaRecord)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Lifecycle, NetStationList)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Lifecycle, CNmeaRecord)
    ->Name("BM_Lifecycle<CNmeaRecord>/counting")
    ->Setup(WithApp)
    ->Teardown(WithoutApp)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Lifecycle, NetStationList)
    ->Name("BM_Lifecycle<NetStationList>/counting")
    ->Setup(WithApp)
    ->Teardown(WithoutApp)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Lifecycle, CRtcmOnlineStatus)
    ->Name("BM_Lifecycle<CRtcmOnlineStatus>/tz_unset")
    ->Setup(TzUnset)
    ->Teardown(RestoreTz)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Lifecycle, CRtcmOnlineStatus)
    ->Name("BM_Lifecycle<CRtcmOnlineStatus>/tz_set")
    ->Setup(TzSet)
    ->Teardown(RestoreTz)
    ->Threads(1)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Lifecycle, CRtcmOnlineStatus)
    ->Name("BM_Lifecycle<CRtcmOnlineStatus>/tz_unset/tzset_each_record")
    ->Setup(TzUnsetTzsetEachCall)
    ->Teardown(RestoreTzAndClock)
    ->Threads(1)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Lifecycle, CRtcmOnlineStatus)
    ->Name("BM_Lifecycle<CRtcmOnlineStatus>/tz_set/tzset_each_record")
    ->Setup(TzSetTzsetEachCall)
    ->Teardown(RestoreTzAndClock)
    ->Threads(1)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_PlainNewDelete, CNmeaRecord)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_PlainNewDelete, NetStationList)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

// What a record with a default time cannot do without: one reading of the
// machine clock, and that reading as a local time.
void BM_ClockGettime(benchmark::State& state) {
  timespec ts{};
  for (auto _ : state) {
    clock_gettime(CLOCK_REALTIME, &ts);
    benchmark::DoNotOptimize(ts);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_LocalNow(benchmark::State& state) {
  for (auto _ : state) {
    mTime now(mTime::LocalNow);
    benchmark::DoNotOptimize(now);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockGettime)->Setup(TzUnset)->Teardown(RestoreTz)->UseRealTime();
BENCHMARK(BM_LocalNow)->Setup(TzUnset)->Teardown(RestoreTz)->UseRealTime();

}  // namespace
}  // namespace gnssrec::bench
