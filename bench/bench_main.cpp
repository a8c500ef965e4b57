#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <new>

#include "BenchSupport.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace gnssrec::bench {

uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

namespace {
std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}
}  // namespace

const std::vector<std::string>& SampleSession() {
  static const std::vector<std::string> lines =
      ReadLines(GNSSREC_SAMPLE_SESSION);
  return lines;
}

const std::vector<std::string>& BigSession() {
  static const std::vector<std::string> lines = ReadLines(GNSSREC_BIG_SESSION);
  return lines;
}

}  // namespace gnssrec::bench

BENCHMARK_MAIN();
