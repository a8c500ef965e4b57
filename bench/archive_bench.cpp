// SPDX-License-Identifier: BSD-2-Clause
// Archive store and load, in bytes per second, against memcpy of the same
// number of bytes into memory in the same state (a buffer reused, or
// storage allocated for each load).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"

namespace gnssrec::bench {
namespace {

RecordPtr<NetStationList> MakeList(int stations) {
  RecordPtr<NetStationList> list(new NetStationList(3, 7));
  for (int i = 0; i < stations; ++i) {
    list->AddStation(i, i % 3 == 0 ? "WTZR" : "WTZR00DEU", 4075580.1 + i,
                     931853.9 - i, 4801568.2, i % 17, i % 5 != 0);
  }
  return list;
}

void BM_StoreStationList(benchmark::State& state) {
  RecordPtr<NetStationList> list = MakeList(static_cast<int>(state.range(0)));
  std::vector<unsigned char> buffer(static_cast<size_t>(list->BinarySize()));
  for (auto _ : state) {
    SOArchive out(buffer.data(), static_cast<uint32_t>(buffer.size()),
                  SOArchive::kStoring);
    benchmark::DoNotOptimize(list->Serialize(out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_StoreStationList)->Arg(1)->Arg(100)->Arg(10000);

void BM_LoadStationList(benchmark::State& state) {
  RecordPtr<NetStationList> list = MakeList(static_cast<int>(state.range(0)));
  std::vector<unsigned char> buffer(static_cast<size_t>(list->BinarySize()));
  SOArchive out(buffer.data(), static_cast<uint32_t>(buffer.size()),
                SOArchive::kStoring);
  list->Serialize(out);
  for (auto _ : state) {
    NetStationList target;
    SOArchive in(buffer.data(), static_cast<uint32_t>(buffer.size()),
                 SOArchive::kLoading);
    benchmark::DoNotOptimize(target.Serialize(in));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_LoadStationList)->Arg(1)->Arg(100)->Arg(10000);

// The same load into one list emptied with Clear between loads, so that its
// storage (and the pages behind it) is reused: the cost of the decoding
// alone.
void LoadIntoOneList(benchmark::State& state, NetStationList& list) {
  std::vector<unsigned char> buffer(static_cast<size_t>(list.BinarySize()));
  SOArchive out(buffer.data(), static_cast<uint32_t>(buffer.size()),
                SOArchive::kStoring);
  list.Serialize(out);
  NetStationList target;
  for (auto _ : state) {
    target.Clear();
    SOArchive in(buffer.data(), static_cast<uint32_t>(buffer.size()),
                 SOArchive::kLoading);
    benchmark::DoNotOptimize(target.Serialize(in));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(buffer.size()));
}

void BM_LoadStationListReused(benchmark::State& state) {
  RecordPtr<NetStationList> list = MakeList(static_cast<int>(state.range(0)));
  LoadIntoOneList(state, *list);
}
BENCHMARK(BM_LoadStationListReused)->Arg(1)->Arg(100)->Arg(10000);

// The same load of a list whose names take lengths of 4 to 12 characters in
// no order a branch predictor can learn, so that the figure of a list of one
// or two name lengths is not the only one.
void BM_LoadStationListMixedNames(benchmark::State& state) {
  RecordPtr<NetStationList> list(new NetStationList(3, 7));
  uint32_t seed = 12345;
  for (int i = 0; i < state.range(0); ++i) {
    seed = seed * 1103515245u + 12345u;  // [0, 2^32)
    const int length = 4 + static_cast<int>((seed >> 16) % 9);
    list->AddStation(i, CString(std::string(static_cast<size_t>(length), 'W')),
                     4075580.1 + i, 931853.9 - i, 4801568.2, i % 17,
                     i % 5 != 0);
  }
  LoadIntoOneList(state, *list);
}
BENCHMARK(BM_LoadStationListMixedNames)->Arg(10000);

RecordPtr<CNmeaRecord> MakeNmea() {
  RecordPtr<CNmeaRecord> r(new CNmeaRecord);
  *r = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
  r->SetUserName("rover17");
  r->SetGroupName("survey");
  r->SetPhoneNumber("+49 89 1234567");
  r->SetCreatorName("caster-1");
  return r;
}

void BM_StoreNmeaRecord(benchmark::State& state) {
  RecordPtr<CNmeaRecord> r = MakeNmea();
  std::vector<unsigned char> buffer(static_cast<size_t>(r->BinarySize()));
  for (auto _ : state) {
    SOArchive out(buffer.data(), static_cast<uint32_t>(buffer.size()),
                  SOArchive::kStoring);
    benchmark::DoNotOptimize(r->Serialize(out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_StoreNmeaRecord);

void BM_LoadNmeaRecord(benchmark::State& state) {
  RecordPtr<CNmeaRecord> r = MakeNmea();
  std::vector<unsigned char> buffer(static_cast<size_t>(r->BinarySize()));
  SOArchive out(buffer.data(), static_cast<uint32_t>(buffer.size()),
                SOArchive::kStoring);
  r->Serialize(out);
  RecordPtr<CNmeaRecord> target(new CNmeaRecord);
  for (auto _ : state) {
    SOArchive in(buffer.data(), static_cast<uint32_t>(buffer.size()),
                 SOArchive::kLoading);
    benchmark::DoNotOptimize(target->Serialize(in));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_LoadNmeaRecord);

// The baseline: memcpy of the bytes the record of the same size takes.
void BM_Memcpy(benchmark::State& state) {
  RecordPtr<NetStationList> list = MakeList(static_cast<int>(state.range(0)));
  const size_t n = static_cast<size_t>(list->BinarySize());
  std::vector<unsigned char> from(n, 1), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(100)->Arg(10000);

// The baseline of a load into a new list: memcpy of the same bytes into
// storage allocated for each copy, as the new list's is, so that both write
// to memory in the same state (BM_Memcpy writes to one buffer that stays in
// the cache, the state of BM_LoadStationListReused and of the stores).
void BM_MemcpyToNew(benchmark::State& state) {
  RecordPtr<NetStationList> list = MakeList(static_cast<int>(state.range(0)));
  const size_t n = static_cast<size_t>(list->BinarySize());
  std::vector<unsigned char> from(n, 1);
  for (auto _ : state) {
    std::unique_ptr<unsigned char[]> to(new unsigned char[n]);
    std::memcpy(to.get(), from.data(), n);
    benchmark::DoNotOptimize(to.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_MemcpyToNew)->Arg(1)->Arg(100)->Arg(10000);

}  // namespace
}  // namespace gnssrec::bench
