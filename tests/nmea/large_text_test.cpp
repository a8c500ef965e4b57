// SPDX-License-Identifier: BSD-2-Clause
// A sentence text of more than 4 GiB, which only a host that builds one
// itself can hand the record: its own test program, so that the suites run
// under several time zones do not each take 4 GiB.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/nmea/CNmeaRecord.h"
#include "support/Nmea.h"

namespace gnssrec {
namespace {

// A text longer than the 32-bit positions the index records, then grown:
// the append starts past every recordable position, where the index once
// computed "positions left" by a subtraction that wrapped and read on past
// the text. The fields after it are still found, by a scan. Needs 4 GiB;
// skipped where they cannot be had.
TEST(NmeaFieldIndex, TextsPastFourGibibytes) {
  const size_t size = (size_t{1} << 32) + 8;
  std::string text;
  try {
    text.reserve(size + 16);  // the append below needs no new storage
    text = "$GPGGA,1,";
    text.resize(size, 'x');
  } catch (const std::bad_alloc&) {
    GTEST_SKIP() << "no 4 GiB to be had here";
  } catch (const std::length_error&) {
    GTEST_SKIP() << "no 4 GiB string here";
  }
  RecordPtr<> holder(new testing::SectionProbe);
  auto& record = static_cast<testing::SectionProbe&>(*holder);
  // Moved in: the record takes the storage without a copy.
  static_cast<CString&>(record) = CString(std::move(text));
  EXPECT_EQ(record.Count(','), 2);
  EXPECT_EQ(std::string(record.GetSection(1)), "1");
  record.Append(",7*00", 5);
  EXPECT_EQ(record.Count(','), 3);
  EXPECT_EQ(std::string(record.GetSection(0)), "$GPGGA");
  EXPECT_EQ(std::string(record.GetSection(1)), "1");
  EXPECT_EQ(std::string(record.GetSection(3)), "7");
  EXPECT_EQ(std::string(record.GetSection(4)), "");
  EXPECT_EQ(record.GetType(), ANmeaType::NMEA_UNKNOWN);
}

}  // namespace
}  // namespace gnssrec
