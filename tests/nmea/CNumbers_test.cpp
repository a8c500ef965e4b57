// SPDX-License-Identifier: BSD-2-Clause
// The NMEA number reading against the C library, on tricky fields.
#include "gnssrec/nmea/internal/CNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace gnssrec::internal {
namespace {

// Fields whose value every C library defines.
const char* const kDefined[] = {
    "",
    " ",
    "0",
    "7",
    "08",
    "+3",
    "-3",
    "  42",
    "\t5",
    "12abc",
    "abc",
    "-",
    "+",
    "+-1",
    "1.5",
    ".5",
    "-.5",
    "5.",
    "1e3",
    "1e",
    "1e+",
    "1.5e-3x",
    "0x1A",
    "0x",
    "inf",
    "-Infinity",
    "nan",
    "nan(1)",
    "2147483647",
    "-2147483648",
    "00000000000012",
    "1,2",
    "1*2",
    "\v\f\r\n9",
    "123456.78",
    "999.999999999999999999",
};

// Compares return values alone, so a field with no number in it must come back as the library's
// zero. The two readers may part on the same text: "0x1A" is 0 to atoi, which stops at the x, and
// 26 to atof, which takes hexadecimal.
TEST(CNumbers, AtoiAndAtofMatchTheCLibrary) {
  for (const char* text : kDefined) {
    EXPECT_EQ(Atoi(text), std::atoi(text)) << "text=" << text;
    const double want = std::atof(text);
    const double got = Atof(text);
    // NaN compares unequal even to itself, so EXPECT_EQ would fail on two matching NaNs.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << "text=" << text;
    } else {
      EXPECT_EQ(got, want) << "text=" << text;
    }
  }
}

// sscanf tells two failures apart, and the scans must too: "" and " " run out of input and give
// EOF, while "abc" is a mismatch and gives 0.
TEST(CNumbers, ScansMatchSscanf) {
  for (const char* text : kDefined) {
    unsigned u_want = 12345, u_got = 12345;
    const int ur_want = std::sscanf(text, "%u", &u_want);
    EXPECT_EQ(ScanUnsignedField(text, u_got), ur_want) << "text=" << text;
    // %u takes a minus sign and wraps, so "-3" reads as 4294967293. The value is compared only
    // when sscanf stored one and the number is not below INT_MIN; numbers under that have their
    // own expected values in UndefinedRangesAreDefinedHere.
    if (ur_want == 1 && std::strtoll(text, nullptr, 10) >= INT_MIN) {
      EXPECT_EQ(u_got, u_want) << "text=" << text;
    }
    int d_want = 12345, d_got = 12345;
    EXPECT_EQ(ScanInt(text, d_got), std::sscanf(text, "%d", &d_want))
        << "text=" << text;
    // Checked after a failed scan as well: the output must then still hold 12345.
    EXPECT_EQ(d_got, d_want) << "text=" << text;
    double f_want = 1.25, f_got = 1.25;
    EXPECT_EQ(ScanDouble(text, f_got), std::sscanf(text, "%lf", &f_want))
        << "text=" << text;
    if (!std::isnan(f_want)) {
      EXPECT_EQ(f_got, f_want) << "text=" << text;
    }
  }
}

// Each %02u skips blanks, which do not count towards its width, then takes at most two characters,
// sign included. So "12 34 56" fills three groups, "-1-1-1" gives three wrapped values, and
// "12:34:56" stops after one group at the colon.
TEST(CNumbers, ClockAndDateFormatsMatchSscanf) {
  const char* const texts[] = {
      "123519",   "123519.50",  "123519.5", "1235",      "",  "12 34 56",
      "12:34:56", "123456. 12", "-1-1-1",   "+1+1+1.+5", "1", "123456.",
      "99999999", "0a1234",     " ",        "12345"};
  for (const char* text : texts) {
    // Groups the scan does not reach must keep the 7. For "1235" the count is 2 and the result is
    // {12, 35, 7, 7}.
    unsigned want[4] = {7, 7, 7, 7}, got[4] = {7, 7, 7, 7};
    const int n = std::sscanf(text, "%02u%02u%02u.%02u", &want[0], &want[1],
                              &want[2], &want[3]);
    EXPECT_EQ(ScanClock(text, got), n) << "text=" << text;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(got[i], want[i]) << "text=" << text << " i=" << i;
    unsigned dwant[3] = {7, 7, 7}, dgot[3] = {7, 7, 7};
    const int dn =
        std::sscanf(text, "%02u%02u%02u", &dwant[0], &dwant[1], &dwant[2]);
    EXPECT_EQ(ScanDate(text, dgot), dn) << "text=" << text;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dgot[i], dwant[i]) << "text=" << text;
  }
}

// Pins results where the C functions promise none, so there is no library call to compare with.
// Signed reads stop at INT_MIN and INT_MAX. An unsigned read wraps a negative number whose
// magnitude fits, so -2147483649 becomes 4294967296 - 2147483649 = 2147483647; a magnitude above
// 4294967295 gives 4294967295 whatever the sign.
TEST(CNumbers, UndefinedRangesAreDefinedHere) {
  struct Case {
    const char* text;
    int atoi_value;
    unsigned u_value;
  };
  const Case cases[] = {
      {"2147483648", INT_MAX, 2147483648u},
      {"-2147483649", INT_MIN, 2147483647u},
      {"99999999999999999999999", INT_MAX, 4294967295u},
      {"-99999999999", INT_MIN, 4294967295u},
      {"4294967296", INT_MAX, 4294967295u},
      {"4294967295", INT_MAX, 4294967295u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Atoi(c.text), c.atoi_value) << c.text;
    int d = 0;
    // A number out of range still counts as converted, so the return is 1 and not a failure.
    EXPECT_EQ(ScanInt(c.text, d), 1) << c.text;
    EXPECT_EQ(d, c.atoi_value) << c.text;
    unsigned u = 0;
    EXPECT_EQ(ScanUnsignedField(c.text, u), 1) << c.text;
    EXPECT_EQ(u, c.u_value) << c.text;
  }
}

// Takes any two NaNs as the same, and tells -0.0 from 0.0, which == alone would not.
bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// The fast path (from_chars) against the C library, on tricky forms and on
// many generated numbers.
TEST(CNumbers, FastRealMatchesTheCLibrary) {
  // Held as std::string with explicit lengths where needed, because an entry may contain a NUL:
  // "12\0.5" must read as 12.
  std::vector<std::string> texts = {
      "0", "-0", "-0.0", "0.5", ".5", "-.5", "5.", "1.e5", "1e", "1e+", "1e-",
      "1E5", "1e400", "-1e400", "1e-400", "5e-324", "2.2250738585072011e-308",
      "4.9406564584124654e-324", "1.7976931348623157e308",
      "1.7976931348623159e308", "0x1p3", "0X1P-2", "00x1", "-0x10", "inf",
      "-inf", "nan", "+1.5", " 1.5", "1.5 ", "1,5", "1.5*47", "12.34.56",
      "0.1000000000000000055511151231257827021181583404541015625",
      "123456789012345678901234567890", "9007199254740993", "4807.038",
      "01131.000", std::string("12\0.5", 5), "-", ".", "-.", "e5", "1..2",
      "0000000000000000000001.5",
      // Digits whose value past 2^64 would wrap to a small number.
      "18446744073709551617", "18446744073709551616.5", "1844674407370955161.7",
      "-184467440737095516170", "36893488147419103233",
      "0.000000000000000000001",
      // Bytes next to the digits, after runs of every length up to a word.
      "1:5", "1234567:5", "12345678:5", "1/5", "4807.03/8",
      "4807.0381234:", "01131.0001234/", "123456789.12345678\xff", "\xb1.5",
      "12\xba"
      "3"};
  texts.push_back("0." + std::string(100000, '7'));
  // About 1e400, too large for a double, so the expected result is infinity.
  texts.push_back(std::string(400, '9') + ".5");
  // The digits alone are 1e350, beyond a double, but the exponent brings the value back to 1e10. A
  // reader that converts the digits first and scales afterwards would give infinity.
  texts.push_back("1" + std::string(350, '0') + "e-340");
  // The seed is fixed so that a failing text comes up again on the next run with the same library.
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> digit(0, 9), len(1, 25), shape(0, 5);
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    if (shape(rng) == 0) t += '-';
    for (int k = len(rng); k > 0; --k) t += static_cast<char>('0' + digit(rng));
    if (shape(rng) < 4) {
      t += '.';
      for (int k = len(rng); k > 0; --k)
        t += static_cast<char>('0' + digit(rng));
    }
    // About one text in six gets an exponent, from -200 to 160 in steps of 40.
    if (shape(rng) == 1) t += "e" + std::to_string(digit(rng) * 40 - 200);
    texts.push_back(t);
  }
  // Around the limits of reading by one exact division: 2^53 in digits, 22
  // decimals, leading zeros, and what may follow the number in a field.
  std::uniform_int_distribution<int> digits(1, 18), decimals(0, 24),
      zeros(0, 3), after(0, 9);
  // The last entry is the octal escape \000 followed by the digit 9. It needs the length 2, since
  // a constructor that looks for the end would stop at the NUL and give an empty string.
  const std::string kAfter[] = {"",  "",   "",  "*47", " ",
                                "e", "E3", "x", ",",   std::string("\0009", 2)};
  for (int i = 0; i < 60000; ++i) {
    std::string t = shape(rng) == 0 ? "-" : "";
    t.append(static_cast<size_t>(zeros(rng)), '0');
    const int n = digits(rng);
    std::string run;
    for (int k = 0; k < n; ++k) run += static_cast<char>('0' + digit(rng));
    // Every seventh run is 2^53 - 1, 2^53 or 2^53 + 1, in turn. The last, 9007199254740993, has no
    // exact double and must round to 9007199254740992.
    if (i % 7 == 0) run = std::to_string((uint64_t{1} << 53) + i % 3 - 1);
    // The decimals are cut from the end of the run, so their number is capped by its length. With
    // run "12345" and d = 2 the text is "123.45"; with d = 5 it is ".12345", unless zeros were put
    // in front.
    const size_t d = std::min(run.size(), static_cast<size_t>(decimals(rng)));
    t += run.substr(0, run.size() - d);
    if (d > 0 || shape(rng) == 0) t += '.' + run.substr(run.size() - d);
    if (t == "." || t == "-.") t += '5';
    t += kAfter[after(rng)];
    texts.push_back(t);
  }
  // This text and the next share the digits 90071992547409925, which exceed 2^53, with the point
  // in different places.
  texts.push_back("9007199254740992.5");
  texts.push_back("900719925474099.25");
  // The loop cuts its decimals from at most 18 digits, so these longer fractions, one decimal
  // apart, are added by hand.
  texts.push_back("0.0000000000000000000001");
  texts.push_back("0.00000000000000000000001");
  for (const std::string& t : texts) {
    const std::string c(t.c_str());  // what the C functions see: up to the NUL
    EXPECT_TRUE(SameDouble(AtofField(t), std::atof(c.c_str()))) << "text=" << t;
    double want = 7.5, got = 7.5;
    const int n = std::sscanf(c.c_str(), "%lf", &want);
    // Only success is compared, so EOF and 0 from sscanf count alike. The next check still demands
    // that a failed scan leaves 7.5 in place.
    EXPECT_EQ(ScanDoubleField(t, got) == 1, n == 1) << "text=" << t;
    EXPECT_TRUE(SameDouble(got, want)) << "text=" << t;
  }
}

// The plain shapes read without the C-library readers: one to nine digits,
// and the clock's hhmmss and hhmmss.ff, must read as those readers read
// them; every other field must be left to them.
TEST(CNumbers, PlainDigitsReadAsTheCReadersDo) {
  std::mt19937 rng(20261226);
  const char alphabet[] = "0123456789 .-+xa";
  for (int i = 0; i < 50000; ++i) {
    std::string t;
    // Lengths run from 0 to 12, which covers the empty text and those just past the nine digits
    // that PlainDigits accepts.
    const int n = static_cast<int>(rng() % 13);
    const bool digits_only = rng() % 2 == 0;
    for (int k = 0; k < n; ++k) {
      t += digits_only ? static_cast<char>('0' + rng() % 10)
                       : alphabet[rng() % (sizeof alphabet - 1)];
    }
    // A NUL at the end makes any text not plain, even one of digits only.
    if (i % 97 == 0) t += '\0';
    unsigned plain = 12345;
    const bool is_plain = PlainDigits(t, plain);
    const bool want_plain =
        !t.empty() && t.size() <= 9 &&
        t.find_first_not_of("0123456789") == std::string::npos;
    ASSERT_EQ(is_plain, want_plain) << "text=" << t;
    if (!is_plain) {
      EXPECT_EQ(plain, 12345u) << "text=" << t;
      continue;
    }
    // Nine digits reach at most 999999999, below INT_MAX, so the cast cannot overflow and Atoi
    // cannot have hit its limit.
    EXPECT_EQ(static_cast<int>(plain), Atoi(t.c_str())) << "text=" << t;
    unsigned scanned = 0;
    EXPECT_EQ(ScanUnsignedField(t.c_str(), scanned), 1) << "text=" << t;
    EXPECT_EQ(scanned, plain) << "text=" << t;
  }
  // The groups are any two digits, not valid times: "997788" must read as 99, 77, 88.
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    for (int k = 0; k < 6; ++k) t += static_cast<char>('0' + rng() % 10);
    const bool hundredths = i % 2 == 1;
    if (hundredths) {
      t += '.';
      t += static_cast<char>('0' + rng() % 10);
      t += static_cast<char>('0' + rng() % 10);
    }
    unsigned v[4] = {0, 0, 0, 0};
    ASSERT_EQ(ScanClock(t.c_str(), v), hundredths ? 4 : 3) << "text=" << t;
    for (int g = 0; g < (hundredths ? 4 : 3); ++g) {
      unsigned want = 0;
      // Groups start at 0, 2 and 4, and the hundredths at 7, past the point at 6. "123519.50"
      // gives 12, 35, 19 and 50.
      ASSERT_TRUE(
          PlainDigits(std::string_view(t).substr(g < 3 ? 2 * g : 7, 2), want));
      EXPECT_EQ(v[g], want) << "text=" << t << " group " << g;
    }
  }
}

// Length must not cut a field short: Atoi still reaches its limit, and FieldText keeps all 100000
// characters up to its terminator.
TEST(CNumbers, LongFieldsStayExact) {
  const std::string digits(100000, '7');
  EXPECT_EQ(Atoi(digits.c_str()), INT_MAX);
  EXPECT_EQ(Atof(("0." + digits).c_str()), std::atof(("0." + digits).c_str()));
  const FieldText big(digits);
  EXPECT_EQ(std::strlen(big.c_str()), digits.size());
  const FieldText small(std::string_view("12\0", 3));
  EXPECT_STREQ(small.c_str(), "12");
}

}  // namespace
}  // namespace gnssrec::internal
