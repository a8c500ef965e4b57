// SPDX-License-Identifier: BSD-2-Clause
// Records over a real broker on loopback: CNmeaRecord throughput and latency
// publisher -> mosquitto -> subscriber at QoS 0 and 1, and the cost of our
// payload encoding and decoding against the library's own store and load.
//
// The broker is started once for the whole run (tests/support) and stopped
// by its process id at exit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "gnssrec/mqtt.h"
#include "support/MosquittoBroker.h"

namespace gnssrec::bench {
namespace {

using Clock = std::chrono::steady_clock;

gnssrec::testing::MosquittoBroker& Broker() {
  static gnssrec::testing::MosquittoBroker broker;
  if (!broker.running()) {
    std::string error;
    if (!broker.Start({}, error)) {
      std::fprintf(stderr, "mqtt_bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  return broker;
}

const char kSentence[] =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

RecordPtr<CNmeaRecord> Sentence() {
  RecordPtr<CNmeaRecord> r(new CNmeaRecord);
  *r = kSentence;
  r->SetUserName("rover-0001");
  r->SetGroupName("bench");
  r->SetReceiveTime(1.4e9);
  return r;
}

// The receive side: the time each sequence number arrived. The sequence
// number travels in the record's phone number field.
struct Receiver {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Clock::time_point> at;
  size_t count = 0;
  void Reset(size_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    at.assign(n, Clock::time_point{});
    count = 0;
  }
  void On(mqtt::Received& m) {
    const Clock::time_point now = Clock::now();
    if (!m.decoded.record) return;
    auto& r = static_cast<CNmeaRecord&>(*m.decoded.record);
    const size_t seq =
        std::strtoul(r.GetPhoneNumber().GetString(), nullptr, 10);
    std::lock_guard<std::mutex> lock(mutex);
    if (seq < at.size() && at[seq] == Clock::time_point{}) {
      at[seq] = now;
      ++count;
    }
    arrived.notify_all();
  }
  bool WaitAll(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30),
                            [&] { return count >= n; });
  }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  return v[i];
}

// A stream of `batch` records back to back, then the wait for the last one;
// latency is taken per record from its publish to its arrival.
void BM_MqttStream(benchmark::State& state) {
  const int qos = static_cast<int>(state.range(0));
  const size_t batch = static_cast<size_t>(state.range(1));
  auto& broker = Broker();
  Receiver receiver;
  mqtt::Subscriber subscriber([&](mqtt::Received& m) { receiver.On(m); });
  mqtt::ConnectOptions o;
  o.url = broker.url();
  o.max_queued = 60000;
  std::string error;
  if (!subscriber.Connect(o, error) ||
      !subscriber.Subscribe({"bench/#"}, qos, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  mqtt::Publisher publisher(qos);
  if (!publisher.Connect(o, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  RecordPtr<CNmeaRecord> record = Sentence();
  std::vector<double> latency_us;
  std::vector<Clock::time_point> sent(batch);
  size_t lost = 0;
  for (auto _ : state) {
    receiver.Reset(batch);
    for (size_t i = 0; i < batch; ++i) {
      record->SetPhoneNumber(std::to_string(i).c_str());
      sent[i] = Clock::now();
      if (!publisher.Publish(*record, "bench/CNmeaRecord/rover", error)) {
        state.SkipWithError(error.c_str());
        return;
      }
    }
    if (!receiver.WaitAll(batch)) {
      std::lock_guard<std::mutex> lock(receiver.mutex);
      lost += batch - receiver.count;  // QoS 0 may drop under load
    }
    std::lock_guard<std::mutex> lock(receiver.mutex);
    for (size_t i = 0; i < batch; ++i) {
      if (receiver.at[i] == Clock::time_point{}) continue;
      latency_us.push_back(
          std::chrono::duration<double, std::micro>(receiver.at[i] - sent[i])
              .count());
    }
  }
  publisher.Close(10000);
  subscriber.Close(1000);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(batch));
  state.counters["p50_us"] = Percentile(latency_us, 0.5);
  state.counters["p99_us"] = Percentile(latency_us, 0.99);
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_MqttStream)
    ->ArgNames({"qos", "batch"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Baseline of the encoding: the library's own store into a ready buffer.
void BM_StoreSentence(benchmark::State& state) {
  RecordPtr<CNmeaRecord> record = Sentence();
  std::vector<unsigned char> buffer(static_cast<size_t>(record->BinarySize()));
  for (auto _ : state) {
    SOArchive out(buffer.data(), static_cast<uint32_t>(buffer.size()),
                  SOArchive::kStoring);
    benchmark::DoNotOptimize(record->Serialize(out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StoreSentence);

void BM_EncodePayload(benchmark::State& state) {
  RecordPtr<CNmeaRecord> record = Sentence();
  for (auto _ : state) {
    std::vector<unsigned char> payload = mqtt::EncodePayload(*record);
    benchmark::DoNotOptimize(payload.data());
  }
}
BENCHMARK(BM_EncodePayload);

// Baseline of the decoding: a new record of the known class loaded from the
// bytes.
void BM_LoadSentence(benchmark::State& state) {
  const std::vector<unsigned char> bytes = StoreToBytes(*Sentence());
  for (auto _ : state) {
    RecordPtr<CNmeaRecord> r(new CNmeaRecord);
    SOArchive in(const_cast<unsigned char*>(bytes.data()),
                 static_cast<uint32_t>(bytes.size()), SOArchive::kLoading);
    benchmark::DoNotOptimize(r->Serialize(in));
  }
}
BENCHMARK(BM_LoadSentence);

void BM_DecodePayload(benchmark::State& state) {
  const std::vector<unsigned char> bytes = StoreToBytes(*Sentence());
  for (auto _ : state) {
    mqtt::DecodedPayload d = mqtt::DecodePayload(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(d.record.get());
  }
}
BENCHMARK(BM_DecodePayload);

}  // namespace
}  // namespace gnssrec::bench

BENCHMARK_MAIN();
