// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "gnssrec/nmea/CNmeaRecord.h"
#include "support/Nmea.h"
#include "support/TestClock.h"

namespace gnssrec {
namespace {

using testing::Sentence;

// Radians in one degree. The expected angles are compared with EXPECT_EQ and no tolerance, so a
// digit dropped here would make correct conversions fail.
constexpr double kDeg = 0.017453292519943295;
// Latitude 4807.038 means 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173 degrees, or
// 0.83980531 radians. Longitude 01131.000 has three digits of degrees: 11 + 31 / 60 = 11.516667.
constexpr const char* kGga =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

// Fills in the position fields of a GGA and keeps the rest fixed. The *47 is not recomputed for
// the new fields, so the cases built here depend on GGA_GetPos reading a sentence without checking
// its sum.
std::string Gga(const std::string& lat, const std::string& ns,
                const std::string& lon, const std::string& ew,
                const std::string& alt, const std::string& unit,
                const std::string& sep) {
  return "$GPGGA,123519," + lat + "," + ns + "," + lon + "," + ew +
         ",1,08,0.9," + alt + "," + unit + "," + sep + ",M,,*47";
}

TEST(NmeaGga, PositionOfTheTextbookSentence) {
  double lat = 0, lon = 0, h = 0;
  auto r = Sentence(kGga);
  // Fatal on failure: a refused read may have written some of its outputs, and the comparisons
  // below would then mislead.
  ASSERT_TRUE(r->GGA_GetPos(lat, lon, h));
  EXPECT_EQ(lat, 0.8398053121698675);
  EXPECT_EQ(lon, 0.2010037521880136);
  // The height is the altitude plus the geoid separation, 545.4 + 46.9 = 592.3, so it is above the
  // ellipsoid and not above mean sea level.
  EXPECT_EQ(h, 545.4 + 46.9);
  int q = 0, n = 0;
  double hdop = 0;
  EXPECT_TRUE(r->GGA_GetQuality(q));
  EXPECT_TRUE(r->GGA_GetNumSats(n));
  EXPECT_TRUE(r->GGA_GetHdop(hdop));
  EXPECT_EQ(q, 1);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(hdop, 0.9);
}

// GGA_GetPos stores latitude, longitude and height in that order as it gets to them, and a false
// return does not take back what is already stored. The table pins how far each kind of bad field
// lets it get.
TEST(NmeaGga, HemispheresUnitsAndPartialWrites) {
  const double lat0 = 0.8398053121698675, lon0 = 0.2010037521880136;
  // Larger than an angle in radians can be and equal to no height below, so an output left alone
  // cannot be mistaken for a written one.
  const double kUnset = 777.0;
  struct Case {
    std::string sentence;
    bool result;
    double lat, lon, height;  // kUnset: left as it was
  };
  // Letters count in either case, an unknown hemisphere such as X reads as positive, and an empty
  // separation adds nothing. An empty hemisphere letter stops the read after its own angle is
  // stored: without N or S the latitude is written and the longitude is not. Zero latitude and
  // longitude are refused with a height of 0.0005 but taken with 0.001. Minutes start at a fixed
  // character, so 807.038 splits into 80 degrees and 7.038 minutes, which is 80.1173 degrees.
  const Case cases[] = {
      {Gga("4807.038", "S", "01131.000", "W", "545.4", "M", "46.9"), true,
       -lat0, -lon0, 592.3},
      {Gga("4807.038", "s", "01131.000", "w", "545.4", "m", "46.9"), true,
       -lat0, -lon0, 592.3},
      {Gga("4807.038", "X", "01131.000", "e", "545.4", "M", ""), true, lat0,
       lon0, 545.4},
      {Gga("4807.038", "N", "01131.000", "E", "545.4", "F", "46.9"), false,
       lat0, lon0, kUnset},
      {Gga("4807.038", "N", "01131.000", "E", "", "M", "46.9"), false, lat0,
       lon0, kUnset},
      {Gga("4807.038", "N", "01131.000", "", "545.4", "M", "46.9"), false, lat0,
       lon0, kUnset},
      {Gga("4807.038", "N", "", "E", "545.4", "M", "46.9"), false, lat0, kUnset,
       kUnset},
      {Gga("4807.038", "", "01131.000", "E", "545.4", "M", "46.9"), false, lat0,
       kUnset, kUnset},
      {Gga("", "N", "01131.000", "E", "545.4", "M", "46.9"), false, kUnset,
       kUnset, kUnset},
      {Gga("0000.000", "N", "00000.000", "E", "0", "M", "0"), false, 0.0, 0.0,
       0.0},
      {Gga("0000.000", "N", "00000.000", "E", "0.0005", "M", ""), false, 0.0,
       0.0, 0.0005},
      {Gga("0000.000", "N", "00000.000", "E", "0.001", "M", ""), true, 0.0, 0.0,
       0.001},
      // The split is by position: a dropped leading zero is misread.
      {Gga("807.038", "N", "1131.000", "E", "1", "M", ""), true,
       (7.038 * 0.016666666666666666 + 80) * kDeg,
       (1.0 * 0.016666666666666666 + 113) * kDeg, 1.0},
      {Gga("4", "N", "0", "E", "1", "M", ""), true, 4 * kDeg, 0.0, 1.0},
      {Gga("-4807.038", "N", "01131.000", "E", "1", "M", ""), true,
       (807.038 * 0.016666666666666666 + -4) * kDeg, lon0,
       1.0},  // "-4" and "807.038"
  };
  for (const Case& c : cases) {
    // Set afresh for each case, or a value from the case before could pass for one written now.
    double lat = kUnset, lon = kUnset, h = kUnset;
    EXPECT_EQ(Sentence(c.sentence)->GGA_GetPos(lat, lon, h), c.result)
        << c.sentence;
    EXPECT_EQ(lat, c.lat) << c.sentence;
    EXPECT_EQ(lon, c.lon) << c.sentence;
    EXPECT_EQ(h, c.height) << c.sentence;
  }
}

// A GGA carries a time of day but no date, so GGA_GetTime picks the day that brings it nearest to
// the reference. The reference 867600 is 01:00 on day 10, so 23:30 falls on day 9, 5400 s earlier:
// 777600 + 84600 = 862200.
TEST(NmeaGga, DayRuleAroundTheReference) {
  struct Case {
    double reference;
    const char* time;
    bool ok;
    double want;
  };
  // The upper limits are inclusive: 24 h, 60 min and 60.99 s add up to 86400 + 3600 + 60.99 =
  // 90060.99, while hour 25 or minute 61 is refused. With reference 0, 12:00:01 lies more than
  // half a day ahead and moves back a day: 43201 - 86400 = -43199. A reference that is not finite
  // has no nearest day and is refused.
  const Case cases[] = {
      {867600, "233000", true, 862200},  // the day before
      {860400, "003000", true, 865800},  // the day after
      {475200, "000000", true, 518400},  // exactly half a day: the later one
      {475200.5, "000000", true, 518400},
      {475199.5, "000000", true, 432000},
      {50000, "123519.5", true, 45319.05},  // ".5" is 5 hundredths
      {50000, "123519.123", true, 45319.12},
      {100000, "123519", true, 131719},
      {100000, "240000", true, 86400},
      {100000, "246060.99", true, 90060.99},
      {100000, "250000", false, 0},
      {100000, "126100", false, 0},
      {100000, "1235", false, 0},
      {100000, "", false, 0},
      {50000, "12 34 56", true, 45296},  // sscanf skips blanks before numbers
      {100000, "12:34:56", false, 0},
      {100000, "-10000", false, 0},  // a negative hour is a huge unsigned one
      {0, "120000", true, 43200},
      {0, "120001", true, -43199},  // below zero the day is the floor
      {-1e12, "000000", true, -999999993600.0},
      {1e13, "000000", true, 10000000022400.0},
      {std::nan(""), "000000", false, 0},
      {HUGE_VAL, "000000", false, 0},
  };
  for (const Case& c : cases) {
    const std::string s = std::string("$GPGGA,") + c.time + ",,,,,,,,,,,,,*00";
    // No case expects -1 as a time, so finding it afterwards proves that a refused time leaves the
    // output alone.
    double t = -1;
    EXPECT_EQ(Sentence(s)->GGA_GetTime(c.reference, t), c.ok)
        << s << " ref " << c.reference;
    EXPECT_EQ(t, c.ok ? c.want : -1) << s << " ref " << c.reference;
  }
}

TEST(NmeaGga, SingleValuesConvertWithTheCLibrary) {
  struct Case {
    const char* field;
    bool ok_uint;
    int as_uint;
    bool ok_real;
    double as_real;
  };
  // The integer getters stop at the first character that cannot belong to a decimal integer, so
  // 1e3 gives 1 and 0x10 gives 0, while the real getters give 1000 and 16. A leading number is
  // enough: " 4x" is 4 for both. Where nothing converts, the output keeps its 55.
  const Case cases[] = {
      {"08", true, 8, true, 8.0},
      {" 4x", true, 4, true, 4.0},
      {"+3", true, 3, true, 3.0},
      {"-1", true, -1, true, -1.0},  // "%u" wraps, stored into an int
      {"4294967296", true, -1, true, 4294967296.0},
      {"abc", false, 55, false, 55.0},
      {"", false, 55, false, 55.0},
      {".5", false, 55, true, 0.5},
      {"1e3", true, 1, true, 1000.0},
      {"0x10", true, 0, true, 16.0},
      {"inf", false, 55, true, HUGE_VAL},
  };
  for (const Case& c : cases) {
    // Quality, satellites and HDOP, then the age and station of the
    // corrections (fields 13 and 14).
    const std::string s = std::string("$GPGGA,,,,,,") + c.field + "," +
                          c.field + "," + c.field + ",,,,," + c.field + "," +
                          c.field + "*00";
    // One record answers all five getters, so a read that disturbed the text would show in the
    // next one.
    auto r = Sentence(s);
    int q = 55, n = 55, station = 55;
    double hdop = 55.0, age = 55.0;
    EXPECT_EQ(r->GGA_GetQuality(q), c.ok_uint) << s;
    EXPECT_EQ(r->GGA_GetNumSats(n), c.ok_uint) << s;
    EXPECT_EQ(r->GGA_GetHdop(hdop), c.ok_real) << s;
    EXPECT_EQ(r->GGA_GetStationID(station), c.ok_uint) << s;
    EXPECT_EQ(r->GGA_GetCorrectionAge(age), c.ok_real) << s;
    EXPECT_EQ(q, c.as_uint) << s;
    EXPECT_EQ(n, c.as_uint) << s;
    EXPECT_EQ(station, c.as_uint) << s;
    EXPECT_EQ(hdop, c.as_real) << s;
    EXPECT_EQ(age, c.as_real) << s;
  }
}

// Fields 13 and 14 as receivers write them: an RTK rover with its
// corrections' age and station, the "0000" placeholder of a receiver
// without corrections, both empty, a GGA with one field more, and the
// station as the last field of a sentence without a checksum (never seen).
TEST(NmeaGga, AgeAndStationOfTheCorrections) {
  // Neither -99 nor the -7 used for the station occurs as a real value in the cases, so both mark
  // an output that was not written.
  constexpr double kUnset = -99.0;
  struct Case {
    const char* sentence;
    bool age_ok;
    double age;
    bool station_ok;
    int station;
  };
  // The two fields are judged apart: an empty age leaves the station readable. 0133 is decimal
  // 133, not octal, and 0000 counts as present with the value 0. When the text stops right after
  // the station, with no ',' or '*' to close the field, the station is refused although the age
  // before it is read.
  const Case cases[] = {
      {"$GNGGA,132819.60,4134.49795459,N,09345.03431408,W,2,10,0.9,278.161,M,"
       "-31.442,M,6.6,0133*6A",
       true, 6.6, true, 133},
      {"$GPGGA,132823.30,4134.49925615,N,09345.03415818,W,2,09,1.0,278.845,M,"
       "-31.442,M,10.2,0133*40",
       true, 10.2, true, 133},
      {"$GPGGA,213121.000,4404.1295864,N,12118.8685453,W,2,07,1.2,1102.537,M,"
       "-20.300,M,,0000*5F",
       false, kUnset, true, 0},
      {"$GPGGA,213950.00,5250.53669,N,00542.34920,E,1,09,1.03,-6.0,M,45.8,M,,"
       "*7B",
       false, kUnset, false, -7},
      {"$GPGGA,123000.00,4808.91,N,01134.33,E,4,09,1.4,472.681,M,47.312,M,1.0,"
       "1023*00",
       true, 1.0, true, 1023},
      // SiRF's GGA with a 15th field: 13 and 14 are still the age and station.
      {"$GNGGA,074150.799,,,,,0,00,,,M,0.0,M,,0000,*64", false, kUnset, true,
       0},
      {"$GPGGA,1,2,N,3,E,2,09,1.0,1,M,1,M,2.5,0012", true, 2.5, false, -7},
      {"$GPGGA,1,2,N,3,E,2,09,1.0,1,M,1,M", false, kUnset, false, -7},
  };
  for (const Case& c : cases) {
    auto r = Sentence(c.sentence);
    double age = kUnset;
    int station = -7;
    EXPECT_EQ(r->GGA_GetCorrectionAge(age), c.age_ok) << c.sentence;
    EXPECT_EQ(age, c.age) << c.sentence;
    EXPECT_EQ(r->GGA_GetStationID(station), c.station_ok) << c.sentence;
    EXPECT_EQ(station, c.station) << c.sentence;
  }
}

// The locale belongs to the whole process. The checks made while it is changed are EXPECT and not
// ASSERT, so that a failure still reaches the call that sets "C" again and later tests do not
// inherit the comma.
TEST(NmeaGga, HostLocaleDoesNotChangeNumbers) {
  // A locale whose decimal point is ',' must not change any position.
  const char* installed = nullptr;
  // The first name the host has installed wins. C.UTF-8 keeps the decimal point, so a host with
  // only that one passes without trying a comma; the message of the latitude check says which
  // locale was used.
  for (const char* name :
       {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
    if ((installed = std::setlocale(LC_ALL, name)) != nullptr) break;
  }
  double lat = 0, lon = 0, h = 0, hdop = 0;
  auto r = Sentence(kGga);
  EXPECT_TRUE(r->GGA_GetPos(lat, lon, h));
  // With a decimal comma in force, a plain strtod would stop at the point and turn 0.9 into 0.
  EXPECT_TRUE(r->GGA_GetHdop(hdop));
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(lat, 0.8398053121698675)
      << (installed ? installed : "no other locale");
  EXPECT_EQ(h, 545.4 + 46.9);
  EXPECT_EQ(hdop, 0.9);
}

// The header takes two fields here, $PQXR and GGK, so the time is field 2 and all that follows
// sits one field further on than in GgkTalker. The hemispheres differ as well, N and W here
// against S and E there, so the signs tell which sentence was read.
std::string GgkProprietary(const std::string& time, const std::string& date,
                           const std::string& height = "EHT45.327",
                           const std::string& unit = "M") {
  return "$PQXR,GGK," + time + "," + date +
         ",4807.038,N,01131.000,W,3,12,1.5," + height + "," + unit + "*00";
}

std::string GgkTalker(const std::string& time, const std::string& date,
                      const std::string& height = "EHT45.327",
                      const std::string& unit = "M") {
  return "$GPGGK," + time + "," + date + ",4807.038,S,01131.000,E,3,12,1.5," +
         height + "," + unit + "*00";
}

TEST(NmeaGgk, BothFormsReadTheirOwnFieldNumbers) {
  auto p = Sentence(GgkProprietary("123519.50", "010680"));
  auto t = Sentence(GgkTalker("123519.50", "010680"));
  EXPECT_EQ(p->GetType(), ANmeaType::NMEA_GGK);
  EXPECT_EQ(t->GetType(), ANmeaType::NMEA_GGK);
  double lat = 0, lon = 0, h = 0;
  ASSERT_TRUE(p->GGK_GetPos(lat, lon, h));
  EXPECT_EQ(lat, 0.8398053121698675);
  EXPECT_EQ(lon, -0.2010037521880136);
  // The EHT prefix is dropped and nothing is added: unlike in GGA, the height field is the whole
  // height.
  EXPECT_EQ(h, 45.327);
  ASSERT_TRUE(t->GGK_GetPos(lat, lon, h));
  EXPECT_EQ(lat, -0.8398053121698675);
  EXPECT_EQ(lon, 0.2010037521880136);
  for (auto* r : {p.get(), t.get()}) {
    double time = 0, pdop = 0;
    int q = 0, n = 0;
    EXPECT_TRUE(r->GGK_GetTime(time));
    // 010680 is 6 January 1980, the day the seconds are counted from, so just the time of day is
    // left: 12 * 3600 + 35 * 60 + 19.5 = 45319.5.
    EXPECT_EQ(time, 45319.5);
    EXPECT_TRUE(r->GGK_GetPdop(pdop));
    EXPECT_EQ(pdop, 1.5);
    EXPECT_TRUE(r->GGK_GetQuality(q));
    EXPECT_EQ(q, 3);
    EXPECT_TRUE(r->GGK_GetNumSats(n));
    EXPECT_EQ(n, 12);
  }
  // A GGA sentence has no GGK header: nothing is read or written.
  auto gga = Sentence(kGga);
  // The reads above left valid values in these variables; 9 makes an unwanted write visible.
  lat = lon = h = 9;
  double time = 9;
  int q = 9;
  EXPECT_FALSE(gga->GGK_GetPos(lat, lon, h));
  EXPECT_FALSE(gga->GGK_GetTime(time));
  EXPECT_FALSE(gga->GGK_GetQuality(q));
  EXPECT_EQ(lat, 9);
  EXPECT_EQ(time, 9);
  EXPECT_EQ(q, 9);
}

TEST(NmeaGgk, HeightPrefixUnitAndMissingFields) {
  struct Case {
    std::string sentence;
    bool ok;
    bool angles_written;
    double height;
  };
  // An empty height or unit is noticed before anything is stored, so the angles stay untouched,
  // while a wrong unit such as F is noticed with the angles already written. Text ahead of EHT is
  // passed over, so TEHEHT7 is 7.
  const Case cases[] = {
      {GgkProprietary("1", "1", "EHT-12.5"), true, true, -12.5},
      {GgkProprietary("1", "1", "45.0"), true, true, 45.0},
      {GgkProprietary("1", "1", "TEHEHT7"), true, true, 7.0},
      {GgkProprietary("1", "1", "eht7"), true, true,
       0.0},  // the prefix is case-sensitive
      {GgkProprietary("1", "1", "EHT7", "F"), false, true, -1},
      {GgkProprietary("1", "1", "", "M"), false, false, -1},
      {GgkProprietary("1", "1", "EHT7", ""), false, false, -1},
  };
  for (const Case& c : cases) {
    double lat = -1, lon = -1, h = -1;
    EXPECT_EQ(Sentence(c.sentence)->GGK_GetPos(lat, lon, h), c.ok)
        << c.sentence;
    EXPECT_EQ(lat != -1, c.angles_written) << c.sentence;
    EXPECT_EQ(h, c.height) << c.sentence;
  }
  // Fields that are not numbers convert to 0 and still count as present.
  auto odd = Sentence("$GPGGK,1,1,4807.038,N,01131.000,E,x,y,z,EHT1,M*00");
  int q = 9;
  double pdop = 9;
  // GGK is looser here than GGA, whose GGA_GetQuality refuses a field such as "abc" and leaves the
  // output as it was.
  EXPECT_TRUE(odd->GGK_GetQuality(q));
  EXPECT_TRUE(odd->GGK_GetPdop(pdop));
  EXPECT_EQ(q, 0);
  EXPECT_EQ(pdop, 0.0);
  auto empty = Sentence("$GPGGK,1,1,4807.038,N,01131.000,E,,,,EHT1,M*00");
  EXPECT_FALSE(empty->GGK_GetQuality(q));
  EXPECT_FALSE(empty->GGK_GetNumSats(q));
  EXPECT_FALSE(empty->GGK_GetPdop(pdop));
}

TEST(NmeaGgk, CalendarSecondsWithCarries) {
  struct Case {
    const char* time;
    const char* date;
    bool ok;
    double seconds;
  };
  // Dates are month, day, year. Years up to 38 belong to 2000 and 39 to 1939. Leap seconds are not
  // counted: half a second before 1 January 2020 is 14605 * 86400 - 0.5 = 1261871999.5. Day and
  // month 0 carry backwards and 31 April carries forwards, but month 13 is refused.
  const Case cases[] = {
      {"000000", "010680", true, 0},
      {"000000", "010681", true, 31622400},
      {"235959.50", "123119", true, 1261871999.5},
      {"240000", "010680", true, 86400},  // hour 24: next midnight
      {"000060", "010680", true, 60},     // second 60: next minute
      {"000000", "010780", true, 86400},
      {"000000", "000680", true, -2678400},           // month 0: 1979-12-06
      {"000000", "030000", true, 635904000 - 86400},  // day 0: 29 Feb 2000
      {"000000", "043101", true, 672710400},          // 31 April is 1 May
      {"120000", "030139", true, -1289131200},        // 1939
      {"000000", "123138", true, 1861401600},  // 2038, past 32-bit 1970 time
      {"235900", "022904", true, 762134340},
      {"000000", "130199", false, 0},  // month 13
      {"000000", "013299", false, 0},
      {"250000", "010180", false, 0},
      {"1200", "010180", false, 0},
      {"000000", "01", true,
       630633600},  // day and year unread count as 0: 1999-12-31
  };
  for (const Case& c : cases) {
    double t = -7;
    const std::string s = GgkTalker(c.time, c.date);
    EXPECT_EQ(Sentence(s)->GGK_GetTime(t), c.ok) << s;
    EXPECT_EQ(t, c.ok ? c.seconds : -7) << s;
  }
}

// The date is 1 July, when both zones with a summer time rule are in it. A conversion through
// local time would be off by four hours in the first and two in the second.
TEST(NmeaGgk, TheSameWhateverTheTimeZone) {
  for (const char* tz :
       {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    testing::ScopedTimeZone zone(tz);
    double t = 0;
    ASSERT_TRUE(Sentence(GgkTalker("120000", "070104"))->GGK_GetTime(t)) << tz;
    // 1 July 2004 is day 8943 after 6 January 1980, and noon adds half a day: 8943.5 * 86400 =
    // 772718400.
    EXPECT_EQ(t, 772718400.0) << tz;
  }
}

// This sentence holds signed decimal degrees, so there are no minutes to split off and no
// hemisphere letters; the sign of -11.25 alone means west.
TEST(NmeaAdv110, SignedDegreesAndTheUnterminatedHeight) {
  double lat = 0, lon = 0, h = 0;
  EXPECT_TRUE(Sentence("$PKWDADV,110,48.5,-11.25,500.0*00")
                  ->ADV110_GetPos(lat, lon, h));
  EXPECT_EQ(lat, 48.5 * kDeg);
  EXPECT_EQ(lon, -11.25 * kDeg);
  EXPECT_EQ(h, 500.0);
  // Set to a value other than 0 so that the check below proves a write: a height with no '*'
  // behind it is stored as 0, and the position still counts as read.
  h = 9;
  EXPECT_TRUE(
      Sentence("$PKWDADV,110,48.5,-11.25,500.0")->ADV110_GetPos(lat, lon, h));
  EXPECT_EQ(h, 0.0);
  lat = lon = 9;
  EXPECT_FALSE(
      Sentence("$PKWDADV,110,48.5,,500.0*00")->ADV110_GetPos(lat, lon, h));
  // The latitude is stored before the missing longitude is noticed, the same partial write as in
  // GGA_GetPos.
  EXPECT_EQ(lat, 48.5 * kDeg);
  EXPECT_EQ(lon, 9);
  lat = 9;
  EXPECT_FALSE(
      Sentence("$PKWDADV,110,,1,500.0*00")->ADV110_GetPos(lat, lon, h));
  EXPECT_EQ(lat, 9);
}

}  // namespace
}  // namespace gnssrec
