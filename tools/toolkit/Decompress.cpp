// SPDX-License-Identifier: BSD-2-Clause
#include "toolkit/Decompress.h"

#define ZLIB_CONST
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace gnssrec::tool {
namespace {

// Every signature CompressionOf and UnreadCompressionOf tell.
constexpr std::string_view kSignatures[] = {"\x1f\x8b",
                                            "\xfd"
                                            "7zXZ",
                                            "\x28\xb5\x2f\xfd",
                                            "BZh",
                                            "\x04\x22\x4d\x18",
                                            "LZIP",
                                            "\x1f\x9d"};

// A head shorter than the signature does not match, even if it agrees so far; MayStartSignature
// tells that case apart.
bool StartsWith(std::string_view head, std::string_view signature) {
  return head.size() >= signature.size() &&
         head.substr(0, signature.size()) == signature;
}

// The most any one call hands a library that counts in 32 bits.
unsigned Clamp32(size_t n) {
  // Where size_t has 64 bits, a plain cast would wrap: 4 GiB would become 0. What lies beyond the
  // limit is left for a later call.
  return static_cast<unsigned>(std::min<size_t>(n, UINT_MAX));
}

// gzip members, through zlib.
class Gzip : public Decompressor {
 public:
  explicit Gzip(std::string& error) {
    // 16 + 15: a gzip wrapper around a window of up to 32 KiB.
    ok_ = inflateInit2(&z_, 16 + 15) == Z_OK;
    if (!ok_) error = "out of memory for the gzip decoder";
  }
  ~Gzip() override {
    // inflateEnd belongs only to a stream that inflateInit2 has set up.
    if (ok_) inflateEnd(&z_);
  }
  bool ok() const { return ok_; }

  bool Run(const char* in, size_t in_size, char* out, size_t out_size,
           Step& step, std::string& error) override {
    z_.next_in = reinterpret_cast<const Bytef*>(in);
    z_.avail_in = Clamp32(in_size);
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = Clamp32(out_size);
    const int rc = inflate(&z_, Z_NO_FLUSH);
    // The count starts from the clamped size, the one zlib was given. Starting from in_size would
    // report bytes beyond the 32-bit limit as used though zlib never saw them.
    step.used = Clamp32(in_size) - z_.avail_in;
    step.made = Clamp32(out_size) - z_.avail_out;
    step.ended = rc == Z_STREAM_END;
    // Z_BUF_ERROR only means that no progress was possible with this input and room; `used` and
    // `made` are then 0 and decoding can go on with more of either.
    if (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) return true;
    if (rc == Z_NEED_DICT) {
      error = "needs a preset dictionary";
    } else if (rc == Z_MEM_ERROR) {
      error = "out of memory";
    } else {
      error = z_.msg != nullptr ? z_.msg : "corrupt data";
    }
    return false;
  }

  // inflate stops at the end of each gzip member and would keep answering Z_STREAM_END. The reset
  // readies it for the next header without allocating its state again.
  bool Restart(std::string& error) override {
    if (inflateReset(&z_) == Z_OK) return true;
    error = "cannot restart the gzip decoder";
    return false;
  }

 private:
  // Must start zeroed: inflateInit2 reads the allocator and input fields, and null allocators
  // select zlib's own.
  z_stream z_{};
  bool ok_ = false;
};

// xz streams, through liblzma.
class Xz : public Decompressor {
 public:
  // xz -9 needs 65 MiB; a header that asks for more than this is refused
  // rather than trusted.
  static constexpr uint64_t kMemoryLimit = uint64_t{256} << 20;

  explicit Xz(std::string& error) { ok_ = Start(error); }
  // Needs no test of ok_, unlike Gzip: lzma_end accepts a stream that holds nothing but
  // LZMA_STREAM_INIT.
  ~Xz() override { lzma_end(&s_); }
  bool ok() const { return ok_; }

  bool Run(const char* in, size_t in_size, char* out, size_t out_size,
           Step& step, std::string& error) override {
    s_.next_in = reinterpret_cast<const uint8_t*>(in);
    s_.avail_in = in_size;
    s_.next_out = reinterpret_cast<uint8_t*>(out);
    s_.avail_out = out_size;
    const lzma_ret rc = lzma_code(&s_, LZMA_RUN);
    // liblzma counts in size_t, so the full sizes go in and no clamping is needed here.
    step.used = in_size - s_.avail_in;
    step.made = out_size - s_.avail_out;
    step.ended = rc == LZMA_STREAM_END;
    switch (rc) {
      case LZMA_OK:
      case LZMA_STREAM_END:
      case LZMA_BUF_ERROR:  // no progress: more input is needed
        return true;
      case LZMA_FORMAT_ERROR:
        error = "not an xz stream";
        break;
      case LZMA_OPTIONS_ERROR:
        error = "options this decoder does not support";
        break;
      case LZMA_MEMLIMIT_ERROR:
        // This is kMemoryLimit written out (256 << 20 bytes); change the two together.
        error = "needs more than 256 MiB to decode";
        break;
      case LZMA_MEM_ERROR:
        error = "out of memory";
        break;
      default:
        error = "corrupt data";
        break;
    }
    return false;
  }

  bool Restart(std::string& error) override {
    // The old state must be freed before the assignment below, which overwrites the only pointer
    // to it.
    lzma_end(&s_);
    s_ = LZMA_STREAM_INIT;
    return Start(error);
  }

 private:
  bool Start(std::string& error) {
    // With flags 0, and so without LZMA_CONCATENATED, the decoder ends after one stream. That is
    // what sets step.ended, and a following stream needs Restart first.
    if (lzma_stream_decoder(&s_, kMemoryLimit, 0) == LZMA_OK) return true;
    error = "out of memory for the xz decoder";
    return false;
  }

  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ok_ = false;
};

// zstd frames, through libzstd; one frame follows another by itself.
class Zstd : public Decompressor {
 public:
  explicit Zstd(std::string& error) : d_(ZSTD_createDStream()) {
    if (d_ == nullptr) error = "out of memory for the zstd decoder";
  }
  ~Zstd() override { ZSTD_freeDStream(d_); }
  bool ok() const { return d_ != nullptr; }

  bool Run(const char* in, size_t in_size, char* out, size_t out_size,
           Step& step, std::string& error) override {
    ZSTD_inBuffer input{in, in_size, 0};
    ZSTD_outBuffer output{out, out_size, 0};
    const size_t rc = ZSTD_decompressStream(d_, &output, &input);
    step.used = input.pos;
    step.made = output.pos;
    // The result is either an error code or a hint of how many bytes to read next, both in one
    // size_t, so the error test has to come before any other reading of it.
    if (ZSTD_isError(rc)) {
      error = ZSTD_getErrorName(rc);
      return false;
    }
    step.ended = rc == 0;  // a frame is decoded and all of it handed out
    return true;
  }

  bool Restart(std::string&) override { return true; }

 private:
  ZSTD_DStream* d_;
};

// A constructor can only report failure through ok(), so this turns it into a null pointer. The
// message the constructor put in `error` stays for the caller, and the half-made decoder is
// destroyed on return.
template <typename D>
std::unique_ptr<Decompressor> Made(std::string& error) {
  auto d = std::make_unique<D>(error);
  if (!d->ok()) return nullptr;
  return d;
}

}  // namespace

Compression CompressionOf(std::string_view head) {
  if (StartsWith(head, "\x1f\x8b")) return Compression::kGzip;
  // The length is given because the signature ends in a NUL, which a string_view made from the
  // bare literal would leave out. The literal is split after \xfd because the '7' would otherwise
  // be read as another hex digit of the escape.
  if (StartsWith(head, std::string_view("\xfd"
                                        "7zXZ\0",
                                        6))) {
    return Compression::kXz;
  }
  if (StartsWith(head, "\x28\xb5\x2f\xfd")) return Compression::kZstd;
  return Compression::kNone;
}

const char* CompressionName(Compression c) {
  switch (c) {
    case Compression::kGzip:
      return "gzip";
    case Compression::kXz:
      return "xz";
    case Compression::kZstd:
      return "zstd";
    case Compression::kNone:
      break;
  }
  return "";
}

// Names formats that are recognised but that MakeDecompressor has no decoder for; null means none
// of them. The digit test keeps a text that merely begins with "BZh" from passing as bzip2.
const char* UnreadCompressionOf(std::string_view head) {
  // bzip2: "BZh" and the block size digit.
  if (head.size() >= 4 && StartsWith(head, "BZh") && head[3] >= '1' &&
      head[3] <= '9') {
    return "bzip2";
  }
  if (StartsWith(head, "\x04\x22\x4d\x18")) return "lz4";
  if (StartsWith(head, "LZIP")) return "lzip";
  if (StartsWith(head, "\x1f\x9d")) return "compress";
  return nullptr;
}

// True while `head` is too short to decide, so that a kNone from CompressionOf may still change as
// bytes arrive. "\x1f" could become gzip or compress and gives true; "\x1f\x8b" is already
// complete and gives false. An empty head begins every signature and gives true.
bool MayStartSignature(std::string_view head) {
  for (std::string_view s : kSignatures) {
    if (head.size() < s.size() && s.substr(0, head.size()) == head) {
      return true;
    }
  }
  // The last byte of xz's and bzip2's signature (NUL, a block size digit).
  return head ==
             "\xfd"
             "7zXZ" ||
         head == "BZh";
}

std::unique_ptr<Decompressor> MakeDecompressor(Compression c,
                                               std::string& error) {
  switch (c) {
    case Compression::kGzip:
      return Made<Gzip>(error);
    case Compression::kXz:
      return Made<Xz>(error);
    case Compression::kZstd:
      return Made<Zstd>(error);
    case Compression::kNone:
      break;
  }
  // Reached for kNone, so asking for a decoder where there is nothing to decode is reported as an
  // error.
  error = "no compression";
  return nullptr;
}

}  // namespace gnssrec::tool
