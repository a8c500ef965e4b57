// SPDX-License-Identifier: BSD-2-Clause
// The record splits its text once, when the text is set or changed: every
// way of changing the text must leave the record reading exactly what a
// record freshly given the final text reads.
#include "gnssrec/nmea/internal/Fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include "gnssrec/core/SOArchive.h"
#include "gnssrec/nmea/CNmeaRecord.h"
#include "support/Nmea.h"

namespace gnssrec {
namespace {

using testing::Readings;
using testing::SectionProbe;

// Sentences whose fields lie in different places, so that a split left over
// from the text before a change reads wrong fields or counts.
const std::string kGga =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string kGgk =
    "$PQXR,GGK,172814.00,051724,3723.4658,N,12202.2695,W,3,06,1.7,"
    "EHT-6.777,M*48";
const std::string kAdv = "$PKWDADV,110,48.1485,11.5681,520.0*1A";

// A fresh record holding `text`, read in full.
std::string FreshReadings(const std::string& text) {
  SectionProbe fresh;
  fresh = CString(text);
  return Readings(fresh);
}

TEST(NmeaFieldIndex, EveryWayOfChangingTheText) {
  struct Case {
    const char* how;
    std::string before;
    std::function<void(SectionProbe& record, CString& text)> change;
    std::string after;
  };
  const Case cases[] = {
      {"assign C text", kGgk,
       [](SectionProbe&, CString& s) { s = kGga.c_str(); }, kGga},
      {"assign null", kGga, [](SectionProbe&, CString& s) { s = nullptr; }, ""},
      {"copy-assign a CString", kGgk,
       [](SectionProbe&, CString& s) { s = CString(kGga); }, kGga},
      {"move-assign a CString", kGgk,
       [](SectionProbe&, CString& s) {
         CString moved(kAdv);
         s = std::move(moved);
       },
       kAdv},
      {"assign through the record", kGgk,
       [](SectionProbe& r, CString&) { r = kGga.c_str(); }, kGga},
      {"append byte by byte", "",
       [](SectionProbe&, CString& s) {
         for (char c : kGga) s += c;
       },
       kGga},
      {"append to a sentence cut short", kGga.substr(0, 30),
       [](SectionProbe&, CString& s) { s += CString(kGga.substr(30)); }, kGga},
      {"append past the recorded fields", kGga,
       [](SectionProbe&, CString& s) { s.Append(",1,2,3*", 7); },
       kGga + ",1,2,3*"},
      {"append bytes with a NUL", "$PQXR,USER,",
       [](SectionProbe&, CString& s) { s.Append("a\0b,c*", 6); },
       std::string("$PQXR,USER,a\0b,c*", 17)},
      {"trim leading blanks", "  \t" + kGga,
       [](SectionProbe&, CString& s) { s.TrimLeft(" \t"); }, kGga},
      {"empty", kGga, [](SectionProbe&, CString& s) { s.Empty(); }, ""},
      {"load from an archive", kGgk,
       [](SectionProbe& r, CString&) {
         SectionProbe source;
         source = kGga.c_str();
         unsigned char buffer[256];
         SOArchive out(buffer, sizeof buffer, SOArchive::kStoring);
         source.Serialize(out);
         SOArchive in(buffer, sizeof buffer, SOArchive::kLoading);
         r.Serialize(in);
       },
       kGga},
      {"assign another record", kGgk,
       [](SectionProbe& r, CString&) {
         SectionProbe other;
         other = kAdv.c_str();
         static_cast<CNmeaRecord&>(r) = other;
       },
       kAdv},
      {"moved out into a CString", kGga,
       [](SectionProbe&, CString& s) { CString taken(std::move(s)); }, ""},
      {"moved out by assignment", kGga,
       [](SectionProbe&, CString& s) {
         CString taken;
         taken = std::move(s);
       },
       ""},
  };
  for (const Case& c : cases) {
    SectionProbe record;
    record = CString(c.before);
    ASSERT_EQ(Readings(record), FreshReadings(c.before)) << c.how;
    c.change(record, record);
    ASSERT_EQ(record.view(), c.after) << c.how;
    EXPECT_EQ(Readings(record), FreshReadings(c.after)) << c.how;
  }
}

TEST(NmeaFieldIndex, CopiesReadLikeTheirSource) {
  for (const std::string& text : {kGgk, kGga, kAdv}) {
    SectionProbe source;
    source = CString(text);
    const std::string want = FreshReadings(text);
    SectionProbe copy(source);
    EXPECT_EQ(Readings(copy), want) << text;
    // The copy's text changes on its own, and so does its split.
    copy += ",*";
    EXPECT_EQ(Readings(copy), FreshReadings(text + ",*")) << text;
    EXPECT_EQ(Readings(source), want) << text;
    const testing::NmeaPtr clone(static_cast<CNmeaRecord*>(source.Clone()));
    EXPECT_EQ(testing::PublicReadings(*clone), testing::PublicReadings(source))
        << text;
  }
}

// Fields and commas of random texts, set whole or grown in random pieces
// through each way of appending, against the plain field rule.
TEST(NmeaFieldIndex, MatchesTheFieldRuleHoweverTheTextGrows) {
  std::mt19937 rng(7);
  const char alphabet[] = {',', '*', 'a', '1', '\0', '.'};
  // Dense texts, and long sparse ones whose recorded fields reach past the
  // first blocks of sixty-four, sixteen and eight bytes the split reads.
  struct Shape {
    unsigned longest;
    unsigned one_in;  // a byte is a separator about once in `one_in`
  };
  const Shape shapes[] = {{80, 3}, {300, 12}, {600, 40}};
  for (int i = 0; i < 6000; ++i) {
    const Shape& shape = shapes[i % 3];
    std::string t;
    for (int k = static_cast<int>(rng() % shape.longest); k > 0; --k) {
      t += rng() % shape.one_in == 0 ? alphabet[rng() % 2]
                                     : alphabet[2 + rng() % 4];
    }
    SectionProbe whole, grown;
    whole = CString(t);
    for (size_t at = 0; at < t.size();) {
      const size_t n = std::min<size_t>(t.size() - at, rng() % 9);
      switch (rng() % 3) {
        case 0:
          for (size_t k = 0; k < n; ++k) grown += t[at + k];
          break;
        case 1:
          grown += CString(t.substr(at, n));
          break;
        default:
          grown.Append(t.data() + at, n);
      }
      at += n;
    }
    ASSERT_EQ(grown.view(), t);
    const int commas = static_cast<int>(std::count(t.begin(), t.end(), ','));
    for (SectionProbe* r : {&whole, &grown}) {
      for (int n = -1; n < 50; ++n) {
        ASSERT_EQ(r->GetSection(n).view(), internal::NmeaField(t, n))
            << "n=" << n << " text=" << ::testing::PrintToString(t);
        ASSERT_EQ(r->Field(n), internal::NmeaField(t, n))
            << "n=" << n << " text=" << ::testing::PrintToString(t);
      }
      ASSERT_EQ(r->Count(','), commas) << ::testing::PrintToString(t);
    }
  }
}

}  // namespace
}  // namespace gnssrec
