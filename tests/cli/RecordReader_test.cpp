// SPDX-License-Identifier: BSD-2-Clause
// RecordReader against a walk of LoadAny over the whole stream in memory:
// the same records at the same offsets, whether the input comes in file
// blocks or in a pipe's small pieces, with memory bounded by the record.
#include "toolkit/RecordReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "gnssrec/gnssrec.h"

namespace gnssrec::tool {
namespace {

using Folder = gnssrec::cli_test::ScratchFolder;

std::string Bytes(NotifyData& record) {
  const std::vector<unsigned char> b = StoreToBytes(record);
  return std::string(b.begin(), b.end());
}

std::string Sentence(const std::string& text) {
  RecordPtr<CNmeaRecord> r(new CNmeaRecord);
  *r = CString(text.c_str());
  r->SetUserName("alice");
  return Bytes(*r);
}

struct Seen {
  LoadStatus status;
  size_t offset, size;
};

// What LoadAny finds walking the whole stream at once.
std::vector<Seen> Walk(const std::string& stream) {
  std::vector<Seen> seen;
  size_t offset = 0;
  while (offset < stream.size()) {
    const LoadResult r =
        LoadAny(stream.data() + offset, stream.size() - offset);
    seen.push_back({r.status, offset, r.size});
    if (r.size == 0) break;
    offset += r.size;
  }
  return seen;
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Many small sentences around one longer than two blocks, so records
// straddle every block boundary and one needs several reads.
std::string LongStream() {
  std::string stream;
  for (int i = 0; i < 3000; ++i) {
    if (i == 1500) stream += Sentence(std::string(150000, 'x'));
    stream += Sentence("$GPGGA,1200" + std::to_string(i) + ",4807.038,N*47");
  }
  return stream;
}

TEST_F(Folder, RecordReaderMatchesAWholeStreamWalk) {
  const std::string stream = LongStream();
  const std::vector<Seen> want = Walk(stream);
  ASSERT_GT(stream.size(), 4 * InputFile::kBlockBytes);
  Spit(Path("file"), stream);
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);

  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe, 7-byte writes" : "file");
    std::thread writer;
    if (pipe) {
      // Pieces shorter than a record header: the reader must wait for the
      // rest instead of taking a short read for the end.
      writer = std::thread([&] {
        const int fd = ::open(Path("pipe").c_str(), O_WRONLY);
        for (size_t at = 0; fd >= 0 && at < stream.size(); at += 7) {
          const size_t n = std::min<size_t>(7, stream.size() - at);
          if (::write(fd, stream.data() + at, n) != static_cast<ssize_t>(n))
            break;
        }
        if (fd >= 0) ::close(fd);
      });
    }
    InputFile in;
    ASSERT_TRUE(in.Open(Path(pipe ? "pipe" : "file")));
    RecordReader reader(in, 1 << 20);
    size_t i = 0;
    for (; reader.Next(); ++i) {
      ASSERT_LT(i, want.size());
      const LoadResult& r = reader.loaded();
      EXPECT_EQ(r.status, want[i].status) << "record " << i;
      EXPECT_EQ(reader.offset(), want[i].offset) << "record " << i;
      ASSERT_EQ(r.size, want[i].size) << "record " << i;
      ASSERT_GE(reader.bytes().size(), r.size) << "record " << i;
      EXPECT_TRUE(reader.bytes().substr(0, r.size) ==
                  std::string_view(stream).substr(want[i].offset, r.size))
          << "record " << i;
      // Held around the record: at most about a block, never the stream.
      ASSERT_LE(reader.held(), 2 * r.size + 2 * InputFile::kBlockBytes)
          << "record " << i;
    }
    if (writer.joinable()) writer.join();
    EXPECT_EQ(i, want.size());
    EXPECT_FALSE(reader.too_long());
    EXPECT_FALSE(in.failed()) << in.error();
  }
}

// How a stream ends: what the last Next hands out, and that nothing follows.
TEST_F(Folder, RecordReaderEndings) {
  const std::string one = Sentence("$GPGGA,1*00");
  const std::string two = Sentence("$GPRMC,2*00");
  const std::string big = Sentence(std::string(100000, 'y'));
  struct Case {
    const char* what;
    std::string stream;
    size_t max_record_bytes;
    size_t records;  // handed out by Next
    LoadStatus last;
    size_t last_offset, left;  // the last one's offset and bytes()
    bool too_long;
  };
  const Case cases[] = {
      {"empty", "", 1000, 0, LoadStatus::kOk, 0, 0, false},
      {"whole", one + two, 1000, 2, LoadStatus::kOk, one.size(), two.size(),
       false},
      {"three bytes after", one + "abc", 1000, 2, LoadStatus::kShortHeader,
       one.size(), 3, false},
      {"cut short", one + two.substr(0, two.size() - 5), 1000, 2,
       LoadStatus::kTruncated, one.size(), two.size() - 5, false},
      {"foreign header, then a record", one + std::string(12, '\x01') + two,
       1000, 2, LoadStatus::kForeign, one.size(), 12 + two.size(), false},
      // Longer than the limit and than the first block: the reader gives up
      // at its start instead of reading on.
      {"longer than the limit", one + big, 1000, 1, LoadStatus::kOk, 0,
       InputFile::kBlockBytes, true},
      {"whole within the limit", one + big, 200000, 2, LoadStatus::kOk,
       one.size(), big.size(), false},
  };
  for (const Case& c : cases) {
    Spit(Path("in"), c.stream);
    InputFile in;
    ASSERT_TRUE(in.Open(Path("in"))) << c.what;
    RecordReader reader(in, c.max_record_bytes);
    size_t n = 0;
    LoadStatus last = LoadStatus::kOk;
    size_t last_offset = 0, left = 0;
    while (reader.Next()) {
      ++n;
      last = reader.loaded().status;
      last_offset = reader.offset();
      left = reader.bytes().size();
    }
    EXPECT_EQ(n, c.records) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
    EXPECT_EQ(last_offset, c.last_offset) << c.what;
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(reader.too_long(), c.too_long) << c.what;
    if (c.too_long) {
      EXPECT_EQ(reader.offset(), one.size()) << c.what;
    }
    EXPECT_FALSE(reader.Next()) << c.what << ": Next after the end";
  }
}

}  // namespace
}  // namespace gnssrec::tool
