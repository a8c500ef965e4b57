// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/time/Gps_Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gnssrec {
namespace {

// One total and the fields expected from it. The seconds keep the sign of the total, so they can
// be negative.
struct Split {
  double total;
  unsigned short week;
  double seconds;
};

TEST(Gps_Time, SplitsATotalWithoutNormalising) {
  const Split cases[] = {
      {1209600.5, 2, 0.5},
      {1814400.0, 3, 0.0},
      {-1.0, 0, -1.0},
      {0.0, 0, 0.0},
      {-604800.5, 65535, -0.5},            // negative quotient wraps
      {65536.0 * 604800.0 + 3.0, 0, 3.0},  // week 65536 wraps to 0
  };
  for (const Split& c : cases) {
    const Gps_Time t(c.total);
    EXPECT_EQ(t.week(), c.week) << "total=" << c.total;
    EXPECT_EQ(t.seconds(), c.seconds) << "total=" << c.total;
  }
}

TEST(Gps_Time, NormalisesIntoOneWeek) {
  struct Case {
    Gps_Time before;
    unsigned short week;
    double seconds;
  };
  const Case cases[] = {
      {Gps_Time(0, -1.0), 65535, 604799.0},
      {Gps_Time(1000, 604800.0), 1001, 0.0},
      {Gps_Time(7, 3.0 * 604800.0 + 1.5), 10, 1.5},
      {Gps_Time(65535, 604800.0), 0, 0.0},
      // A borrow from just below zero would round to exactly one week: it
      // is carried into the next week instead.
      {Gps_Time(0, -1e-300), 0, 0.0},
      {Gps_Time(12, -std::ldexp(1.0, -40)), 12, 0.0},
  };
  for (const Case& c : cases) {
    // Norm works in place, so a copy is normalised and the messages can still print the seconds
    // from before.
    Gps_Time t = c.before;
    t.Norm();
    EXPECT_EQ(t.week(), c.week) << "seconds=" << c.before.seconds();
    EXPECT_EQ(t.seconds(), c.seconds) << "seconds=" << c.before.seconds();
    EXPECT_GE(t.seconds(), 0.0);
    // The range is half-open: exactly 604800.0 has to become second 0 of the next week.
    EXPECT_LT(t.seconds(), 604800.0);
  }
  // A stored unnormalised value stays as it is until Norm.
  EXPECT_EQ(Gps_Time(1000, 604800.0).seconds(), 604800.0);
}

TEST(Gps_Time, ShiftsNormaliseAndLeaveTheOperand) {
  Gps_Time a(5, 3.0);
  // 3 - 10 = -7 s borrows a week: 604800 - 7 = 604793 in week 4.
  a -= 10.0;
  EXPECT_EQ(a.week(), 4);
  EXPECT_EQ(a.seconds(), 604793.0);
  Gps_Time b(65535, 0.0);
  b += 604800.0;
  EXPECT_EQ(b.week(), 0);
  EXPECT_EQ(b.seconds(), 0.0);
  const Gps_Time c(9, 100.0);
  // 100 + 604750 = 604850 s, which is one week and 50 s.
  const Gps_Time d = c + 604750.0;
  const Gps_Time e = c - 200.0;
  EXPECT_EQ(c.week(), 9);
  EXPECT_EQ(c.seconds(), 100.0);
  EXPECT_EQ(d.week(), 10);
  EXPECT_EQ(d.seconds(), 50.0);
  EXPECT_EQ(e.week(), 8);
  EXPECT_EQ(e.seconds(), 604700.0);
}

TEST(Gps_Time, DifferenceAndComparisonsThroughWidenedWeeks) {
  const Gps_Time one(1, 0.0);
  // The same instant as `one` with different fields, so a comparison field by field would fail
  // here.
  const Gps_Time same(0, 604800.0);
  EXPECT_TRUE(one == same);
  EXPECT_FALSE(one != same);
  EXPECT_FALSE(one < same);
  EXPECT_FALSE(same < one);
  EXPECT_TRUE(one <= same);
  EXPECT_TRUE(one >= same);
  const Gps_Time zero(0, 0.0);
  const Gps_Time last(65535, 0.0);
  // -65535 * 604800. Subtracting the weeks in 16 bits would wrap to +1 week instead.
  EXPECT_EQ(zero - last, -39635568000.0);
  EXPECT_TRUE(zero < last);
  EXPECT_TRUE(last > zero);
  EXPECT_EQ(Gps_Time(2, 10.0).secondsSinceGPS(), 1209610.0);
  // 3551 is the first week whose start in seconds exceeds a 32-bit signed int (2147483647).
  EXPECT_EQ(Gps_Time(3551, 0.0).secondsSinceGPS(), 2147644800.0);
}

TEST(Gps_Time, HostileValuesAreDefined) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double v : {inf, -inf, nan, 1e300, -1e300}) {
    Gps_Time t(v);  // must not trip the sanitizers
    t.Norm();
    t += v;
    t -= v;
    Gps_Time u(7, v);
    u.Norm();
    // Huge but finite seconds must stay finite through Norm, and infinity or NaN must not turn
    // into an ordinary number.
    EXPECT_EQ(std::isfinite(u.seconds()), std::isfinite(v)) << v;
  }
}

}  // namespace
}  // namespace gnssrec
