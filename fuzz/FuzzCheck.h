// SPDX-License-Identifier: BSD-2-Clause
// Helpers shared by the fuzz targets.
#ifndef GNSSREC_FUZZ_FUZZCHECK_H_
#define GNSSREC_FUZZ_FUZZCHECK_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"

namespace gnssrec::fuzz {

// Stops the run on a broken property, loudly, in every build.
#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                     \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

// Loads `data` into a new record of `kind` from an exact-size heap copy (so
// that a one-byte overread is caught), then, when the load succeeds, checks
// the round trip: store, load into another fresh record, store again; both
// stores are identical, and BinarySize exceeds what was written by what it
// does for an empty record of the class.
inline void CheckLoader(const RecordKind& kind, const uint8_t* data,
                        size_t size) {
  if (size > UINT32_MAX) return;
  RecordPtr<> empty(kind.create());
  const long slack =
      empty->BinarySize() - static_cast<long>(StoreToBytes(*empty).size());
  std::unique_ptr<unsigned char[]> copy(new unsigned char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  RecordPtr<> first(kind.create());
  SOArchive in(copy.get(), static_cast<uint32_t>(size), SOArchive::kLoading);
  if (first->Serialize(in) != 1) return;
  FUZZ_CHECK(in.Used() <= size);
  const std::vector<unsigned char> once = StoreToBytes(*first);
  FUZZ_CHECK(first->BinarySize() == static_cast<long>(once.size()) + slack);
  std::unique_ptr<unsigned char[]> again(
      new unsigned char[once.size() > 0 ? once.size() : 1]);
  if (!once.empty()) std::memcpy(again.get(), once.data(), once.size());
  RecordPtr<> second(kind.create());
  SOArchive in2(again.get(), static_cast<uint32_t>(once.size()),
                SOArchive::kLoading);
  bool complete = false;
  FUZZ_CHECK(kind.load(*second, in2, complete) == 1);
  FUZZ_CHECK(complete);
  FUZZ_CHECK(in2.Used() == once.size());
  const std::vector<unsigned char> twice = StoreToBytes(*second);
  FUZZ_CHECK(once == twice);
}

}  // namespace gnssrec::fuzz

#endif  // GNSSREC_FUZZ_FUZZCHECK_H_
