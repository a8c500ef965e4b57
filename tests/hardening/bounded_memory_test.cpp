// SPDX-License-Identifier: BSD-2-Clause
// Loading hostile archives costs memory in proportion to the archive, not to
// the counts and lengths it claims. This binary replaces the global
// allocation functions to count the heap bytes a load takes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* Allocate(std::size_t size) {
  // A 16-byte prefix keeps the size (and the alignment of new).
  void* block = std::malloc(size + 16);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const long long now = g_live.fetch_add(static_cast<long long>(size)) +
                        static_cast<long long>(size);
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + 16;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - 16;
  g_live.fetch_sub(static_cast<long long>(*static_cast<std::size_t*>(block)));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace gnssrec {
namespace {

using Bytes = std::vector<unsigned char>;

void Put(Bytes& b, uint64_t v, int width) {
  for (int i = 0; i < width; ++i)
    b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes Header(uint32_t tag, uint32_t crc, uint16_t version) {
  Bytes b;
  Put(b, tag, 4);
  Put(b, crc, 4);
  Put(b, version, 2);
  return b;
}

constexpr uint64_t kHuge = 0x7FFFFFFF;

// Every count and text length of each record set to 2^31 - 1, then `left`
// bytes of filler.
std::vector<std::pair<std::string, Bytes>> HostileArchives(uint32_t left) {
  std::vector<std::pair<std::string, Bytes>> out;
  Bytes fill(left, 0x7F);
  {
    Bytes b = Header(2013, 0x190B9CF8u, 2);
    Put(b, kHuge, 4);  // entries
    Put(b, 7, 4);      // id
    Put(b, kHuge, 4);  // name length
    b.insert(b.end(), fill.begin(), fill.end());
    out.emplace_back("NetStationList", b);
    Bytes counts_only = Header(2013, 0x190B9CF8u, 1);
    Put(counts_only, kHuge, 4);
    counts_only.insert(counts_only.end(), fill.begin(), fill.end());
    out.emplace_back("NetStationList v1, count only", counts_only);
  }
  {
    Bytes b = Header(2014, 0x9BE23E2Au, 3);
    Put(b, kHuge, 4);
    b.insert(b.end(), fill.begin(), fill.end());
    out.emplace_back("CNmeaRecord", b);
  }
  {
    Bytes b = Header(2012, 0x2E9CB6A9u, 1);
    Put(b, 0, 4 + 1 + 8 + 8 + 4 + 8);
    Put(b, kHuge, 4);
    b.insert(b.end(), fill.begin(), fill.end());
    out.emplace_back("CRtcmOnlineStatus", b);
  }
  {
    Bytes b = Header(1050, 0x60EF5B34u, 1);
    Put(b, 0, 10);
    Put(b, kHuge, 4);  // baselines
    Put(b, 1, 4);
    Put(b, 2, 4);
    Put(b, kHuge, 4);  // satellites of the first baseline
    Put(b, 0, 4);
    b.insert(b.end(), fill.begin(), fill.end());
    out.emplace_back("CVRPStatus", b);
    Bytes stations = Header(1050, 0x60EF5B34u, 1);
    Put(stations, 0, 10);
    Put(stations, 0, 4);      // no baselines
    Put(stations, kHuge, 4);  // stations
    stations.insert(stations.end(), fill.begin(), fill.end());
    out.emplace_back("CVRPStatus stations", stations);
  }
  return out;
}

NotifyData* Make(const std::string& name) {
  if (name.rfind("NetStationList", 0) == 0) return new NetStationList;
  if (name == "CNmeaRecord") return new CNmeaRecord;
  if (name == "CRtcmOnlineStatus") return new CRtcmOnlineStatus;
  return new CVRPStatus;
}

TEST(BoundedMemory, HostileCountsAndLengths) {
  long long worst = 0;
  for (uint32_t left : {0u, 10u, 4096u}) {
    for (auto& [name, bytes] : HostileArchives(left)) {
      const RecordPtr<> record(Make(name));  // ended with each case
      auto* copy = new unsigned char[bytes.size()];
      std::copy(bytes.begin(), bytes.end(), copy);
      SOArchive in(copy, static_cast<uint32_t>(bytes.size()),
                   SOArchive::kLoading);
      const long long before = g_live.load();
      g_peak.store(before);
      EXPECT_EQ(record->Serialize(in), 1) << name << " left " << left;
      const long long used = g_peak.load() - before;
      worst = std::max(worst, used);
      // A small constant factor of the archive, plus a little for the
      // containers' first blocks.
      const long long limit = 64 * static_cast<long long>(bytes.size()) + 1024;
      EXPECT_LE(used, limit) << name << " with " << left << " bytes left took "
                             << used << " heap bytes";
      std::printf(
          "%-30s %5u bytes left: archive %5zu bytes, load peak %7lld heap "
          "bytes\n",
          name.c_str(), left, bytes.size(), used);
      delete[] copy;
    }
  }
  std::printf("worst load peak: %lld heap bytes\n", worst);
}

}  // namespace
}  // namespace gnssrec
