// SPDX-License-Identifier: BSD-2-Clause
// The tool's input reader over any bytes: plain, gzip, xz or zstd (chosen by
// the first bytes), read as text line by line and again as blocks. Whatever
// the bytes, reading ends, no block is larger than a block, no line larger
// than its bound, and a plain input is handed out whole and unchanged.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "toolkit/Input.h"

namespace {

// An in-memory file holding `data`; -1 when none can be made.
int MemoryFile(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("fuzz_input", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using gnssrec::tool::Compression;
  using gnssrec::tool::InputFile;
  const int fd = MemoryFile(data, size);
  if (fd < 0) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  constexpr size_t kMaxLine = 100;

  InputFile lines;
  if (lines.Open(path, InputFile::Content::kText)) {
    std::string line;
    bool too_long = false;
    while (lines.ReadLine(line, kMaxLine, too_long)) {
      // A line too long keeps exactly one byte more than the bound.
      FUZZ_CHECK(line.size() <= kMaxLine + 1);
      FUZZ_CHECK(!too_long || line.size() == kMaxLine + 1);
    }
  }

  InputFile blocks;
  if (blocks.Open(path)) {
    std::string all;
    for (;;) {
      const size_t before = all.size();
      const size_t n = blocks.ReadBlock(all);
      FUZZ_CHECK(all.size() == before + n && n <= InputFile::kBlockBytes);
      if (n == 0) break;
      // A bomb is cut off: the property holds for what was read.
      if (all.size() > (64u << 20)) break;
    }
    if (blocks.compression() == Compression::kNone) {
      FUZZ_CHECK(!blocks.failed());
      FUZZ_CHECK(all.size() == size &&
                 (size == 0 || std::memcmp(all.data(), data, size) == 0));
    }
  }
  ::close(fd);
  return 0;
}
