// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <string>

#include "gnssrec/nmea/CNmeaRecord.h"
#include "support/Nmea.h"

namespace gnssrec {
namespace {

using testing::Sentence;
using T = ANmeaType;

// Checks how a sentence gets its type and how its text is split into fields. The type tests build
// a text, pass it to Sentence and compare GetType with the expected type; header and comma count
// must both fit, or the answer is NMEA_UNKNOWN. The splitter test assigns one text after another
// to a single probe, so each check reads the latest assignment. This GGA sentence, with its 14
// commas, serves as the model for both.
constexpr const char* kGga =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

// Pads the head with commas up to the total and closes it with "*00". A head that already has more
// commas is not shortened, so a caller asking for fewer must count the result.
std::string WithCommas(const std::string& head, int total_commas) {
  std::string s = head;
  int have = 0;
  for (char c : s) have += c == ',';
  while (have < total_commas) {
    s += ",";
    ++have;
  }
  return s + "*00";
}

TEST(NmeaClassify, EveryRuleAndItsCommaBoundary) {
  struct Case {
    const char* head;
    int commas;
    T::Types type;
  };
  const Case cases[] = {
      {"$GPGGA,", 14, T::NMEA_GGA},
      {"$PKWDADV,110,", 4, T::NMEA_ADV110},
      {"$PQXR,CMD,DATA,", 3, T::NMEA_CMD_DATA},
      {"$PQXR,CMD,REF,MOV,", 7, T::NMEA_CMD_REF_MOV},
      {"$PQXR,CMD,REF,DIST,", 4, T::NMEA_CMD_REF_DIST},
      {"$PQXR,CMD,OPTIONS", 2, T::NMEA_CMD_OPTIONS},
      {"$PQXR,CMD,STATIONS,", 7, T::NMEA_CMD_STATIONS},
      {"$PQXR,CMD,NETWORK", 2, T::NMEA_CMD_NETWORK},
      {"$PQXR,CMD,STATUS", 2, T::NMEA_CMD_STATUS},
      {"$PQXR,CMD,EVENTS", 2, T::NMEA_CMD_EVENTS},
      {"$PQXR,USER,", 2, T::NMEA_USER},
      {"$PQXR,GGK,", 12, T::NMEA_GGK},
      {"$GPGGK,", 11, T::NMEA_GGK},
      {"$GPUID,", 2, T::NMEA_GPUID},
      {"$PQXR,MRES,", 24, T::NMEA_MRES},
  };
  for (const Case& c : cases) {
    // One comma too few, the exact number, and one too many: only the middle one may give the
    // type. "$GPGGA," is thus tried with 13, 14 and 15.
    for (int delta : {-1, 0, 1}) {
      const int commas = c.commas + delta;
      std::string text = WithCommas(c.head, commas);
      int have = 0;
      for (char ch : text) have += ch == ',';
      if (have != commas) continue;  // the header alone has more commas
      const T::Types want = delta == 0 ? c.type : T::NMEA_UNKNOWN;
      EXPECT_EQ(Sentence(text)->GetType(), want) << "sentence=" << text;
    }
  }
}

TEST(NmeaClassify, HeadersTalkersCaseAndShortTexts) {
  struct Case {
    std::string text;
    T::Types type;
  };
  std::string gga = kGga;
  // Some rows differ from an accepted sentence in one point only. The GGA row with 13 commas lacks
  // just one, and the row with a NUL after "$GPGGA" has the right 14 commas but no comma directly
  // behind the header.
  const Case cases[] = {
      {"", T::NMEA_UNKNOWN},
      {gga, T::NMEA_GGA},
      {"$GN" + gga.substr(3), T::NMEA_GGA},
      {"$XY" + gga.substr(3), T::NMEA_GGA},
      {"abc" + gga.substr(3), T::NMEA_GGA},  // the first three are not examined
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,*47",
       T::NMEA_UNKNOWN},
      {"$gpgga" + gga.substr(6), T::NMEA_UNKNOWN},
      {"$PQXR,CMD,STATUS*00", T::NMEA_CMD_STATUS},
      {"$PQXR,CMD,STATUSanything here*00", T::NMEA_CMD_STATUS},
      {"$PQXR,CMD,STATUS,1*00", T::NMEA_UNKNOWN},
      {"$pqxr,user,abc*00", T::NMEA_UNKNOWN},
      {"$PQXR,USER,abc*00", T::NMEA_USER},
      {"$PQXR,USER,", T::NMEA_USER},
      {"$PQXR,GGK,,,,,,,,,,,*00", T::NMEA_GGK},
      {"$PQXR,GGK,,,,,,,,,,*00", T::NMEA_UNKNOWN},
      {"$GPGGK,,,,,,,,,,,*00", T::NMEA_GGK},
      {"$GP", T::NMEA_UNKNOWN},
      {"$GPG", T::NMEA_UNKNOWN},
      {"$", T::NMEA_UNKNOWN},
      {",,,,,,,,,,,,,,", T::NMEA_UNKNOWN},
      {"$PQXR", T::NMEA_UNKNOWN},
      {std::string("$GPGGA\0,", 8) + std::string(13, ','), T::NMEA_UNKNOWN},
      {std::string("$PQXR,USER,\0x*00", 16),
       T::NMEA_USER},  // a NUL after the header
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sentence(c.text)->GetType(), c.type) << "sentence=" << c.text;
  }
  auto gga_record = Sentence(kGga);
  EXPECT_TRUE(gga_record->IsValid(T::NMEA_GGA));
  EXPECT_FALSE(gga_record->IsValid(T::NMEA_UNKNOWN));
  // Unrecognised text has a type too, so asking whether it is valid as NMEA_UNKNOWN gives true.
  EXPECT_TRUE(Sentence("junk")->IsValid(T::NMEA_UNKNOWN));
}

TEST(NmeaClassify, ThousandsOfCommasAndLongTexts) {
  EXPECT_EQ(Sentence(std::string(100000, ','))->GetType(), T::NMEA_UNKNOWN);
  // The type rests on the header and the two commas, not on the length: a million-byte user field
  // without a star is still NMEA_USER.
  EXPECT_EQ(Sentence("$PQXR,USER," + std::string(1 << 20, 'x'))->GetType(),
            T::NMEA_USER);
}

TEST(NmeaSplitter, FieldsEndAtACommaOrStar) {
  testing::SectionProbe r;
  r = kGga;
  struct Case {
    int n;
    const char* field;
  };
  // Field 13 is empty between two commas and field 14 is ended by the star. The checksum digits
  // would be field 15, but nothing ends them, so they read as empty, just as the numbers -1 and
  // 1000 do.
  const Case cases[] = {{0, "$GPGGA"}, {1, "123519"}, {2, "4807.038"},
                        {10, "M"},     {13, ""},      {14, ""},
                        {15, ""},      {-1, ""},      {1000, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(r.GetSection(c.n), c.field) << "n=" << c.n;
  EXPECT_EQ(r.Count(','), 14);
  EXPECT_EQ(r.Count('*'), 1);

  r = "$A,b,c";  // no '*': the last field is never returned
  EXPECT_EQ(r.GetSection(1), "b");
  EXPECT_EQ(r.GetSection(2), "");
  // A star ends a field exactly as a comma does, and does not stop the split: b and c are still
  // found behind it.
  r = "a*b*c,";
  EXPECT_EQ(r.GetSection(0), "a");
  EXPECT_EQ(r.GetSection(1), "b");
  EXPECT_EQ(r.GetSection(2), "c");
  r = "";
  EXPECT_EQ(r.GetSection(0), "");
  // The explicit length carries the NUL into the text. Blanks and the NUL must come back in the
  // field untrimmed.
  r = CString(std::string_view(" x\0y ,", 6));
  EXPECT_EQ(r.GetSection(0).view(),
            std::string_view(" x\0y ", 5));  // exactly as it stands
}

}  // namespace
}  // namespace gnssrec
