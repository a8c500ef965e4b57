// SPDX-License-Identifier: BSD-2-Clause
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "BenchSupport.h"

namespace {
// Counts heap allocations by replacing the global operator new and delete with malloc and free,
// and supplies the session lines the benchmarks run on. Each session is read from disk on its
// first request into a function-local static and handed out by reference, so later calls neither
// open files nor add to the count.
std::atomic<uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  // Relaxed order is enough: only the total matters, and no other data is published through the
  // counter.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for exhausted memory, so a request for 0 bytes
  // asks for 1.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Goes through the single-object form, so an array counts as one allocation.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace gnssrec::bench {

uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

namespace {
void AppendLines(const std::filesystem::path& path, bool skip_comments,
                 std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode can leave the CR in place; a line of only CR becomes an empty line and is still
    // kept.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (skip_comments && !line.empty() && line[0] == '#') continue;
    lines.push_back(line);
  }
}

std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  AppendLines(path, false, lines);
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

const std::vector<std::string>& MixedLog() {
  static const std::vector<std::string> lines = ReadLines(GNSSREC_MIXED_LOG);
  return lines;
}

const std::vector<std::string>& CapturedLogs() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    const char* folder = std::getenv("GNSSREC_NMEA_LOGS");
    std::error_code error;
    if (folder == nullptr || !std::filesystem::is_directory(folder, error))
      return out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder, error)) {
      if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the line sequence repeatable
    // between runs.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) AppendLines(file, true, out);
    return out;
  }();
  return lines;
}

}  // namespace gnssrec::bench

BENCHMARK_MAIN();
