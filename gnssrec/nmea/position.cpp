// SPDX-License-Identifier: BSD-2-Clause
// Position and time getters of the NMEA record: GGA, GGK and ADV 110.
#include "gnssrec/nmea/internal/Position.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "gnssrec/internal/Calendar.h"
#include "gnssrec/internal/Constants.h"
#include "gnssrec/internal/Numeric.h"
#include "gnssrec/nmea/CNmeaRecord.h"
#include "gnssrec/nmea/internal/CNumbers.h"
#include "gnssrec/nmea/internal/Fields.h"

namespace gnssrec {
namespace {

using internal::Atof;
using internal::Atoi;
using internal::EqualsNoCase;
using internal::FieldText;

constexpr double kMinuteOfArc = 0.016666666666666666;  // degrees per minute
constexpr double kDegree = internal::kRadiansPerDegree;
constexpr double kHundredth = 0.01;
constexpr double kHalfDay = 43200.0;
constexpr uint32_t kDay = 86400;
constexpr double kZeroPosition = 0.001;
// 1980-01-06 00:00:00 in seconds from 1970-01-01.
constexpr int64_t kGpsEpochUnix = internal::DaysFromCivil(1980, 1, 6) * 86400;

double Real(std::string_view field) { return internal::AtofField(field); }
int Integer(std::string_view field) {
  unsigned plain = 0;
  if (internal::PlainDigits(field, plain)) return static_cast<int>(plain);
  return Atoi(FieldText(field).c_str());
}

// ddmm.mmmm (2 degree digits) or dddmm.mmmm (3), split by position.
double DegreesMinutes(std::string_view field, size_t degree_digits) {
  const int degrees = Integer(field.substr(0, degree_digits));
  const double minutes =
      field.size() > degree_digits ? Real(field.substr(degree_digits)) : 0.0;
  return (minutes * kMinuteOfArc + degrees) * kDegree;
}

void ApplyHemisphere(std::string_view field, const char* negative,
                     double& angle) {
  if (EqualsNoCase(field, negative)) angle = -angle;
}

struct FixTime {
  unsigned hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

// hhmmss or hhmmss.ff: at least three numbers of at most two digits, within
// 24, 60, 60 and 100 (the limits themselves accepted).
bool ReadClock(std::string_view field, FixTime& clock) {
  unsigned v[4] = {0, 0, 0, 0};
  int n = 0;
  if ((field.size() == 6 || (field.size() == 9 && field[6] == '.')) &&
      internal::PlainDigits(field.substr(0, 2), v[0]) &&
      internal::PlainDigits(field.substr(2, 2), v[1]) &&
      internal::PlainDigits(field.substr(4, 2), v[2]) &&
      (field.size() == 6 || internal::PlainDigits(field.substr(7, 2), v[3]))) {
    n = field.size() == 6 ? 3 : 4;  // hhmmss or hhmmss.ff, as the scan reads
  } else {
    n = internal::ScanClock(FieldText(field).c_str(), v);
  }
  if (n < 3) return false;
  if (n == 3) v[3] = 0;
  if (v[0] > 24 || v[1] > 60 || v[2] > 60 || v[3] > 100) return false;
  clock = FixTime{v[0], v[1], v[2], v[3]};
  return true;
}

// Whole seconds of the day, [0, 90060].
uint32_t SecondsOfDay(const FixTime& c) {
  return (c.hours * 60 + c.minutes) * 60 + c.seconds;
}

// A GGA number field as sscanf reads it ("%lf", "%u"): false for an empty
// field or one that does not start with a number, the output then left as
// it was.
bool RealField(std::string_view field, double& out) {
  if (field.empty()) return false;
  return internal::ScanDoubleField(field, out) == 1;
}

bool UnsignedField(std::string_view field, int& out) {
  if (field.empty()) return false;
  unsigned value = 0;
  if (!internal::PlainDigits(field, value) &&
      internal::ScanUnsignedField(FieldText(field).c_str(), value) != 1) {
    return false;
  }
  out = static_cast<int>(value);  // "%u" stores its bits into the int
  return true;
}

}  // namespace

bool CNmeaRecord::GGA_GetPos(double& lat, double& lon, double& height) {
  const std::string_view lat_field = Field(2);
  if (lat_field.empty()) return false;
  lat = DegreesMinutes(lat_field, 2);
  const std::string_view ns = Field(3);
  if (ns.empty()) return false;
  ApplyHemisphere(ns, "s", lat);
  const std::string_view lon_field = Field(4);
  if (lon_field.empty()) return false;
  lon = DegreesMinutes(lon_field, 3);
  const std::string_view ew = Field(5);
  if (ew.empty()) return false;
  ApplyHemisphere(ew, "w", lon);
  const std::string_view altitude = Field(9);
  if (altitude.empty()) return false;
  if (!EqualsNoCase(Field(10), "m")) return false;
  height = Real(altitude) + Real(Field(11));
  return !(std::fabs(lat) < kZeroPosition && std::fabs(lon) < kZeroPosition &&
           std::fabs(height) < kZeroPosition);
}

bool CNmeaRecord::GGA_GetTime(double reference, double& time) {
  const std::string_view field = Field(1);
  if (field.empty()) return false;
  FixTime clock;
  if (!ReadClock(field, clock)) return false;
  if (!std::isfinite(reference)) return false;
  const double t = SecondsOfDay(clock) + clock.hundredths * kHundredth;
  // The day that holds the instant nearest the reference: reference - t
  // shifted by half a day, cut to whole seconds and rounded down to a day.
  const double shifted = reference - t + kHalfDay;
  double day_start;
  if (shifted >= 0.0 && shifted < 4294967296.0) {
    const uint32_t s = static_cast<uint32_t>(shifted);  // [0, 2^32 - 1]
    day_start = static_cast<double>(s / kDay * kDay);
  } else {
    // Outside the 32-bit range the same rule holds with the floor.
    const int64_t s = internal::TruncToInt64(std::floor(shifted));
    int64_t days = s / kDay;
    if (s % kDay < 0) --days;
    day_start = static_cast<double>(days) * kDay;
  }
  time = day_start + t;
  return true;
}

bool CNmeaRecord::GGA_GetHdop(double& hdop) {
  return RealField(Field(8), hdop);
}

bool CNmeaRecord::GGA_GetQuality(int& quality) {
  return UnsignedField(Field(6), quality);
}

bool CNmeaRecord::GGA_GetNumSats(int& count) {
  return UnsignedField(Field(7), count);
}

bool CNmeaRecord::GGA_GetCorrectionAge(double& age) const {
  return RealField(Field(13), age);
}

bool CNmeaRecord::GGA_GetStationID(int& id) const {
  return UnsignedField(Field(14), id);
}

// The GGK numbering: the proprietary form has the extra "GGK" field, so its
// fields sit one number higher than the talker form's.
bool CNmeaRecord::SelectGgk(int& base) const {
  const std::string_view text = view();
  if (text.substr(0, 10) == "$PQXR,GGK,") {
    base = 1;
    return true;
  }
  if (text.size() > 3 && text.substr(3, 4) == "GGK,") {
    base = 0;
    return true;
  }
  return false;
}

bool CNmeaRecord::GGK_GetPos(double& lat, double& lon, double& height) {
  int b = 0;
  if (!SelectGgk(b)) return false;
  const std::string_view lat_field = Field(3 + b), ns = Field(4 + b);
  const std::string_view lon_field = Field(5 + b), ew = Field(6 + b);
  const std::string_view height_field = Field(10 + b), unit = Field(11 + b);
  if (lat_field.empty() || ns.empty() || lon_field.empty() || ew.empty() ||
      height_field.empty() || unit.empty()) {
    return false;
  }
  lat = DegreesMinutes(lat_field, 2);
  ApplyHemisphere(ns, "s", lat);
  lon = DegreesMinutes(lon_field, 3);
  ApplyHemisphere(ew, "w", lon);
  if (!EqualsNoCase(unit, "m")) return false;
  // The height is written "EHT45.327": strip the prefix letters.
  size_t skip = 0;
  while (skip < height_field.size() &&
         (height_field[skip] == 'E' || height_field[skip] == 'H' ||
          height_field[skip] == 'T')) {
    ++skip;
  }
  height = Real(height_field.substr(skip));
  return true;
}

bool CNmeaRecord::GGK_GetTime(double& time) {
  int b = 0;
  if (!SelectGgk(b)) return false;
  const std::string_view time_field = Field(1 + b);
  const std::string_view date_field = Field(2 + b);
  if (time_field.empty() || date_field.empty()) return false;
  FixTime clock;
  if (!ReadClock(time_field, clock)) return false;
  unsigned date[3] = {0, 0, 0};  // month, day, two-digit year; unread stay 0
  internal::ScanDate(FieldText(date_field).c_str(), date);
  const unsigned month = date[0], day = date[1], yy = date[2];
  if (month > 12 || day > 31 || yy > 99) return false;
  const int64_t year = yy > 38 ? 1900 + yy : 2000 + yy;
  // Calendar normalisation: month 0 is December of the year before, day 0
  // the last day of the month before, and hour 24, minute 60 and second 60
  // carry into the next unit.
  const int64_t months =
      year * 12 + static_cast<int64_t>(month) - 1;  // [23267, 24467]
  const int64_t y = months / 12;
  const int m = static_cast<int>(months % 12) + 1;
  const int64_t days =
      internal::DaysFromCivil(y, m, 1) + static_cast<int64_t>(day) - 1;
  const int64_t seconds =
      days * kDay + static_cast<int64_t>(SecondsOfDay(clock)) - kGpsEpochUnix;
  time = static_cast<double>(seconds) + clock.hundredths * kHundredth;
  return true;
}

bool CNmeaRecord::GGK_GetPdop(double& pdop) {
  int b = 0;
  if (!SelectGgk(b)) return false;
  const std::string_view field = Field(9 + b);
  if (field.empty()) return false;
  pdop = Real(field);
  return true;
}

bool CNmeaRecord::GGK_GetQuality(int& quality) {
  int b = 0;
  if (!SelectGgk(b)) return false;
  const std::string_view field = Field(7 + b);
  if (field.empty()) return false;
  quality = Integer(field);
  return true;
}

bool CNmeaRecord::GGK_GetNumSats(int& count) {
  int b = 0;
  if (!SelectGgk(b)) return false;
  const std::string_view field = Field(8 + b);
  if (field.empty()) return false;
  count = Integer(field);
  return true;
}

bool CNmeaRecord::ADV110_GetPos(double& lat, double& lon, double& height) {
  return internal::DecimalDegreesPosition(Field(2), Field(3), Field(4), lat,
                                          lon, height);
}

namespace internal {

bool DecimalDegreesPosition(std::string_view lat_field,
                            std::string_view lon_field, std::string_view h,
                            double& lat, double& lon, double& height) {
  if (lat_field.empty()) return false;
  lat = Real(lat_field) * kDegree;
  if (lon_field.empty()) return false;
  lon = Real(lon_field) * kDegree;
  height = h.empty() ? 0.0 : Real(h);
  return true;
}

}  // namespace internal
}  // namespace gnssrec
