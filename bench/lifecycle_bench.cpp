// Record life cycle: construct and Delete, with no application object and
// with a counting one, on 1 and 8 threads, against new/delete of a plain
// object of the same size.
#include <benchmark/benchmark.h>

#include <atomic>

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
BENCHMARK_TEMPLATE(BM_PlainNewDelete, CNmeaRecord)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_PlainNewDelete, NetStationList)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

}  // namespace
}  // namespace gnssrec::bench
