// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/platform/CString.h"

#include <gtest/gtest.h>

namespace gnssrec {
namespace {

TEST(CString, HoldsAnyByteCountedNotTerminated) {
  CString s("ab", 2);
  s += '\0';
  s += 'c';
  EXPECT_EQ(s.GetLength(), 4);
  EXPECT_EQ(s.view(), std::string_view("ab\0c", 4));
  EXPECT_STREQ(s.GetString(), "ab");  // C text view ends at the NUL
  EXPECT_NE(s, "ab");                 // equality compares every byte
  EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
}

TEST(CString, LeftMidAndTrimLeft) {
  const CString s("$GPGGA,1");
  struct Case {
    CString got;
    const char* want;
  };
  const Case cases[] = {
      {s.Left(6), "$GPGGA"},    {s.Left(0), ""},       {s.Left(-3), ""},
      {s.Left(99), "$GPGGA,1"}, {s.Mid(3, 4), "GGA,"}, {s.Mid(6, 99), ",1"},
      {s.Mid(8), ""},           {s.Mid(99, 2), ""},    {s.Mid(-1, 2), "$G"},
      {s.Mid(2), "PGGA,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  CString height("EHTTE-12.5E");
  height.TrimLeft("EHT");
  EXPECT_EQ(height, "-12.5E");
  CString blanks("  x ");
  blanks.TrimLeft(" ");
  EXPECT_EQ(blanks, "x ");
  CString nul(std::string_view("\0E", 2));
  nul.TrimLeft("E");  // a NUL byte is never in the set
  EXPECT_EQ(nul.GetLength(), 2);
}

TEST(CString, CompareNoCaseFoldsAsciiAndStopsAtNul) {
  EXPECT_EQ(CString("S").CompareNoCase("s"), 0);
  EXPECT_EQ(CString("Off").CompareNoCase("OFF"), 0);
  EXPECT_LT(CString("ON").CompareNoCase("ONLINE"), 0);
  EXPECT_GT(CString("ON ").CompareNoCase("ON"), 0);
  EXPECT_EQ(CString(std::string_view("m\0x", 3)).CompareNoCase("M"), 0);
  EXPECT_NE(CString("\xC4").CompareNoCase("\xE4"), 0);  // only ASCII folds
}

TEST(CString, AssignmentAndEmpty) {
  CString a("one");
  CString b;
  b = a;
  a = "two";
  EXPECT_EQ(b, "one");
  EXPECT_EQ(a, CString("two"));
  a.Empty();
  EXPECT_TRUE(a.IsEmpty());
  const char* raw = b;
  EXPECT_STREQ(raw, "one");
}

}  // namespace
}  // namespace gnssrec
