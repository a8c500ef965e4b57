// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/InOrder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace gnssrec::tool {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The address space the process maps now (Linux: /proc/self/statm); 0 when
// it cannot be known.
uint64_t MappedNow() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  const long page = ::sysconf(_SC_PAGESIZE);
  return read && page > 0 ? pages * static_cast<uint64_t>(page) : 0;
}

}  // namespace

unsigned ThreadsWithinAddressLimit(unsigned wanted, std::string& why) {
  why.clear();
  struct rlimit limit {};
  if (wanted <= 1 || ::getrlimit(RLIMIT_AS, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY) {
    return wanted;
  }
  struct rlimit stack {};
  uint64_t stack_bytes = 8 * kMiB;  // glibc's default for an unlimited stack
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 &&
      stack.rlim_cur != RLIM_INFINITY) {
    stack_bytes = stack.rlim_cur;
  }
  // Per thread: its stack, its arena's reservation, and its runs with their
  // output; the calling thread keeps room for its own reading and writing.
  const uint64_t per_thread = stack_bytes + 128 * kMiB + 4 * kMiB;
  const uint64_t kept = MappedNow() + 64 * kMiB;
  const uint64_t cap = limit.rlim_cur;
  const uint64_t room = cap > kept ? (cap - kept) / per_thread : 0;
  // A single worker gains nothing over decoding on the calling thread.
  const unsigned fit =
      room >= 2 ? static_cast<unsigned>(std::min<uint64_t>(room, wanted)) : 1;
  if (fit < wanted) {
    why = "the address-space limit of " + std::to_string(cap / kMiB) +
          " MiB leaves room for " + std::to_string(fit) + " thread(s), not " +
          std::to_string(wanted);
  }
  return fit;
}

}  // namespace gnssrec::tool
