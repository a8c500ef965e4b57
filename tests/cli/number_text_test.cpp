// SPDX-License-Identifier: BSD-2-Clause
// Doubles as the tool writes them: the shortest digits that read back as the
// same double, the same digits in JSON Lines, CSV and tables, and JSON
// numbers laid out as the JSON library lays them out.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "maps/NmeaDecode.h"
#include "maps/NmeaSinks.h"
#include "toolkit/Format.h"
#include "toolkit/JsonText.h"
#include "toolkit/Records.h"

namespace {

using gnssrec::tool::Json;
using gnssrec::tool::PutJsonNumber;
using gnssrec::tool::ShortestDouble;

std::string JsonNumber(double x) {
  char buf[gnssrec::tool::kJsonNumberRoom];
  return std::string(buf, PutJsonNumber(buf, x));
}

// What a number's text says, whatever its layout: sign, significant digits
// without leading or trailing zeros, and the power of ten of the first one
// ("0.00120" and "1.2e-03" are both -, "12", -3).
struct Digits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
  bool operator==(const Digits& o) const {
    return negative == o.negative && digits == o.digits &&
           exponent == o.exponent;
  }
};

Digits DigitsOf(const std::string& text) {
  Digits d;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  int point = 0;  // digits before the point, leading zeros included
  bool seen_point = false;
  int leading_zeros = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) ++point;
    if (d.digits.empty() && text[i] == '0') {
      ++leading_zeros;
    } else {
      d.digits += text[i];
    }
  }
  const int exp = i < text.size() ? std::atoi(text.c_str() + i + 1) : 0;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  d.exponent = d.digits.empty() ? 0 : point - leading_zeros - 1 + exp;
  return d;
}

std::ostream& operator<<(std::ostream& out, const Digits& d) {
  return out << (d.negative ? "-" : "") << d.digits << "e" << d.exponent;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool ReadsBackAs(const std::string& text, double x) {
  double back = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() &&
         SameBits(back, x);
}

TEST(NumberTextTest, KnownAnswers) {
  // The digits are Python's repr of the same doubles (shortest round trip);
  // the first rows are doubles for which the JSON library's own writer
  // (Grisu2) gave a digit more or a last digit off by one.
  struct Case {
    double x;
    const char* json;
    const char* csv;
  };
  const Case cases[] = {
      {1e23, "1e+23", "1e+23"},  // was 9.999999999999999e+22
      {0x1.30dc37f16bc36p+49, "670394732435334.8", "670394732435334.8"},
      {-0x1.45fa5b633f0e9p+50, "-1.4336662163282502e+15",
       "-1433666216328250.2"},
      {0x1.26d2bf77aecf8p-152, "2.017262427435879e-46",
       "2.017262427435879e-46"},
      {-0x1.42a84ec565fb5p+633, "-4.492509351689387e+190",
       "-4.492509351689387e+190"},
      // Fixed form of a whole number beside the exponent form of its digits.
      {-0x1.d29a6a364e721p+68, "-5.379568439930358e+20",
       "-5.379568439930358e+20"},
      {123456789012345678.0, "1.2345678901234568e+17", "123456789012345680"},
      // Fifteen digits or fewer, and just more.
      {472.681, "472.681", "472.681"},
      {-1.4, "-1.4", "-1.4"},
      {43200.0, "43200.0", "43200"},
      {123456789012345.0, "123456789012345.0", "123456789012345"},
      {0.000123456789012345, "0.000123456789012345", "0.000123456789012345"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {99999999999999.98, "99999999999999.98", "99999999999999.98"},
      {48.15182708333334, "48.15182708333334", "48.15182708333334"},
      // Where the layout changes.
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {3.0, "3.0", "3"},
      {-545.4, "-545.4", "-545.4"},
      {0.1, "0.1", "0.1"},
      {0.0001, "0.0001", "1e-04"},
      {0.00012, "0.00012", "0.00012"},
      {1e-5, "1e-05", "1e-05"},
      {999999999999999.0, "999999999999999.0", "999999999999999"},
      {1e15, "1e+15", "1e+15"},
      {1e300, "1e+300", "1e+300"},
      {5e-324, "5e-324", "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308",
       "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonNumber(c.x), c.json) << "x=" << c.csv;
    EXPECT_EQ(ShortestDouble(c.x), c.csv) << "x=" << c.json;
  }
}

TEST(NumberTextTest, RandomDoublesHaveTheShortestDigitsInBothForms) {
  // Random bit patterns, and as many values as a sentence holds them (up to
  // 17 digits with 0 to 19 decimals, around where the layout changes).
  std::mt19937_64 bits(27);
  std::uniform_int_distribution<int> decimals(0, 19);
  for (int i = 0; i < 300000; ++i) {
    double x;
    if (i % 3 != 2) {
      const uint64_t b = bits();
      std::memcpy(&x, &b, sizeof x);
      if (!std::isfinite(x)) continue;
    } else {
      const int64_t digits = static_cast<int64_t>(bits() % 100000000000000000u);
      x = static_cast<double>(digits) / std::pow(10.0, decimals(bits));
      if (bits() % 2 == 0) x = -x;
    }
    const std::string json = JsonNumber(x);
    const std::string csv = ShortestDouble(x);
    // Both read back exactly; the JSON text is a JSON number to a reader.
    ASSERT_TRUE(ReadsBackAs(csv, x)) << csv;
    const Json parsed = Json::parse(json, nullptr, false);
    ASSERT_TRUE(parsed.is_number_float()) << json;
    ASSERT_TRUE(SameBits(parsed.get<double>(), x)) << json;
    // The same digits, and no fewer would do: one digit less, rounded by the
    // C library, is another double.
    const Digits d = DigitsOf(json);
    ASSERT_EQ(d, DigitsOf(csv)) << json << " vs " << csv;
    if (d.digits.size() > 1) {
      char shorter[40];
      std::snprintf(shorter, sizeof shorter, "%.*e",
                    static_cast<int>(d.digits.size()) - 2, x);
      ASSERT_FALSE(SameBits(std::strtod(shorter, nullptr), x))
          << json << " has a shorter form " << shorter;
    }
    // Laid out as the JSON library lays out the same digits.
    char grisu[64];
    const std::string library(
        grisu, nlohmann::detail::to_chars(grisu, grisu + sizeof grisu, x));
    const Digits theirs = DigitsOf(library);
    ASSERT_LE(d.digits.size(), theirs.digits.size()) << json << " " << library;
    if (d == theirs) {
      ASSERT_EQ(json, library) << d;
    }
  }
}

// The fixed layout's range, from 1e-4 up to below 1e15, where the digits are
// worked out without the library: random doubles of that range, every
// power of two in it and its neighbours (a power of two's lower neighbour
// is nearer than its upper one), the neighbours of the powers of ten (where
// the point moves), and doubles whose value lies halfway between two
// decimals of 16 or 17 digits.
TEST(NumberTextTest, FixedRangeHasTheLibrarysDigits) {
  std::vector<double> xs;
  std::mt19937_64 bits(1042);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t exponent = 1009 + bits() % 64;  // 2^-14 .. 2^49
    const uint64_t b = (exponent << 52) | (bits() & ((uint64_t{1} << 52) - 1));
    double x;
    std::memcpy(&x, &b, sizeof x);
    xs.push_back(x);
  }
  for (int e = -14; e <= 50; ++e) {
    const double p = std::ldexp(1.0, e);
    for (double x = std::nextafter(std::nextafter(p, 0.0), 0.0), k = 0; k < 5;
         ++k, x = std::nextafter(x, 1e300)) {
      xs.push_back(x);
    }
  }
  for (int n = -4; n <= 15; ++n) {
    const double p = std::pow(10.0, n);
    double below = p, above = p;
    for (int k = 0; k < 3; ++k) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 1e300);
      xs.push_back(below);
      xs.push_back(above);
    }
    xs.push_back(p);
  }
  for (int j = 1; j < 64; ++j) {
    xs.push_back(1.0 + j * std::ldexp(1.0, -17));  // 1.00000762939453125
    xs.push_back(0.5 + j * std::ldexp(1.0, -18));
    xs.push_back(123456789012345.0 + j * 0.0625);
    xs.push_back((5243 + 2 * j) * std::ldexp(1.0, -19));  // 0.0100002288...
  }
  for (double x : xs) {
    for (double v : {x, -x}) {
      if (!(std::fabs(v) >= 1e-4 && std::fabs(v) < 1e15)) continue;
      const std::string json = JsonNumber(v);
      const std::string csv = ShortestDouble(v);
      ASSERT_EQ(DigitsOf(json), DigitsOf(csv)) << json << " vs " << csv;
      ASSERT_TRUE(ReadsBackAs(json, v)) << json;
      ASSERT_EQ(json.find('e'), std::string::npos) << json;
      // Where the library's own form is fixed, the same text (with ".0" on a
      // whole number): no zero left at the end of the digits.
      if (csv.find('e') == std::string::npos) {
        ASSERT_EQ(json, csv.find('.') == std::string::npos ? csv + ".0" : csv);
      }
    }
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> out(1);
  for (char c : row) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(NumberTextTest, JsonLinesAndCsvShowTheSameDigits) {
  // The nmea subcommand's two writers, given the same random doubles.
  std::mt19937_64 bits(2027);
  const char* const keys[] = {"lat_deg", "lon_deg", "height"};
  std::vector<double> values;
  std::ostringstream jsonl, csv;
  {
    auto json_sink = gnssrec::tool::MakeNmeaSink(gnssrec::tool::Format::kJsonl,
                                                 jsonl, false);
    auto csv_sink =
        gnssrec::tool::MakeNmeaSink(gnssrec::tool::Format::kCsv, csv, false);
    gnssrec::RecordPtr<gnssrec::CNmeaRecord> record(new gnssrec::CNmeaRecord);
    for (size_t line = 1; line <= 3000; ++line) {
      gnssrec::tool::Decoded d;
      d.kind = "GGA";
      d.checksum = "ok";
      for (const char* key : keys) {
        double x = 0;
        do {
          const uint64_t b = bits();
          std::memcpy(&x, &b, sizeof x);
        } while (!std::isfinite(x));
        d.fields.SetDouble(key, x);
        values.push_back(x);
      }
      const gnssrec::tool::NmeaLine l{"-", line, line, *record, d};
      json_sink->Put(l);
      csv_sink->Put(l);
    }
    json_sink->End();
    csv_sink->End();
  }
  const std::vector<std::string> json_lines = Lines(jsonl.str());
  const std::vector<std::string> csv_lines = Lines(csv.str());
  ASSERT_EQ(json_lines.size(), 3000u);
  ASSERT_EQ(csv_lines.size(), 3001u);  // and the header
  ASSERT_EQ(Cells(csv_lines[0])[3], "lat_deg");
  for (size_t i = 0; i < json_lines.size(); ++i) {
    const Json j = Json::parse(json_lines[i]);
    const std::vector<std::string> row = Cells(csv_lines[i + 1]);
    ASSERT_GE(row.size(), 6u) << csv_lines[i + 1];
    for (size_t k = 0; k < 3; ++k) {
      const double x = values[3 * i + k];
      ASSERT_TRUE(SameBits(j.at(keys[k]).get<double>(), x)) << json_lines[i];
      ASSERT_TRUE(ReadsBackAs(row[3 + k], x)) << csv_lines[i + 1];
      // The JSON text of the number as the line holds it.
      const std::string json_text = JsonNumber(x);
      ASSERT_NE(
          json_lines[i].find("\"" + std::string(keys[k]) + "\":" + json_text),
          std::string::npos)
          << json_lines[i];
      ASSERT_EQ(DigitsOf(json_text), DigitsOf(row[3 + k]))
          << json_text << " vs " << row[3 + k];
    }
  }
}

TEST(NumberTextTest, RecordJsonAndTableShowTheSameDigits) {
  // dump's JSON Lines and its table, and any JSON value the tool writes.
  std::mt19937_64 bits(99);
  for (int i = 0; i < 2000; ++i) {
    double x[4];
    for (double& v : x) {
      do {
        const uint64_t b = bits();
        std::memcpy(&v, &b, sizeof v);
      } while (!std::isfinite(v));
    }
    gnssrec::RecordPtr<gnssrec::CRtcmOnlineStatus> status(
        new gnssrec::CRtcmOnlineStatus);
    status->SetPercentFixed(x[0]);
    status->SetReferencePosition(x + 1);
    const gnssrec::RecordKind* kind = gnssrec::FindKind("CRtcmOnlineStatus");
    ASSERT_NE(kind, nullptr);
    std::string members;
    gnssrec::tool::AppendRecordMembers(*status, *kind, members);
    const Json object = gnssrec::tool::RecordToJson(*status, *kind);
    EXPECT_EQ("{" + members.substr(1) + "}", gnssrec::tool::DumpJson(object));
    const std::string want_percent = "\"percentFixed\":" + JsonNumber(x[0]);
    const std::string want_position =
        "\"referencePosition\":[" + JsonNumber(x[1]) + "," + JsonNumber(x[2]) +
        "," + JsonNumber(x[3]) + "]";
    EXPECT_NE(members.find(want_percent), std::string::npos) << members;
    EXPECT_NE(members.find(want_position), std::string::npos) << members;

    std::ostringstream table;
    gnssrec::tool::PrintKeyValues(table, object, "", 0, true);
    const std::string shown = table.str();
    EXPECT_NE(shown.find("percentFixed  " + ShortestDouble(x[0]) + "\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(want_position.substr(20)), std::string::npos) << shown;
    EXPECT_EQ(DigitsOf(JsonNumber(x[0])), DigitsOf(ShortestDouble(x[0])));
  }
}

}  // namespace
