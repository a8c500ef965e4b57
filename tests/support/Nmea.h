// SPDX-License-Identifier: BSD-2-Clause
// Building NMEA records for tests.
#ifndef GNSSREC_TESTS_SUPPORT_NMEA_H_
#define GNSSREC_TESTS_SUPPORT_NMEA_H_

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/nmea/CNmeaRecord.h"

namespace gnssrec::testing {

using NmeaPtr = RecordPtr<CNmeaRecord>;

// A record holding exactly the bytes of `sentence` (NUL bytes included).
inline NmeaPtr Sentence(std::string_view sentence) {
  NmeaPtr r(new CNmeaRecord);
  *r = CString(sentence);
  return r;
}

// GetSection is protected: reach it the way a derived host class would.
class SectionProbe : public CNmeaRecord {
 public:
  SectionProbe() : RefCount(CNmeaRecord::ClassName) {}
  // Through the record's copy constructor (the text only).
  SectionProbe(const SectionProbe& other)
      : RefCount(CNmeaRecord::ClassName), CNmeaRecord(other) {}
  using CString::operator=;
  using CNmeaRecord::Count;
  using CNmeaRecord::GetSection;
};

// What the public getters give for the record's text, as one text: the
// type, every getter's result and outputs (doubles to the bit, in
// hexadecimal). Outputs start from fixed values, so an output that a getter
// leaves alone shows too.
inline std::string PublicReadings(CNmeaRecord& r) {
  std::string out;
  const auto put = [&out](const char* what, bool ok, const double* v, int n) {
    char buf[64];
    out += what;
    out += ok ? "=1" : "=0";
    for (int i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, " %a", v[i]);
      out += buf;
    }
    out += '\n';
  };
  const auto put_int = [&put](const char* what, bool ok, int v) {
    const double d = v;
    put(what, ok, &d, 1);
  };
  double v[3] = {-1, -1, -1};
  const auto reset = [&v] { v[0] = v[1] = v[2] = -1; };
  int n = -7;
  out += "type=" + std::to_string(r.GetType()) + '\n';
  reset();
  put("GGA_GetPos", r.GGA_GetPos(v[0], v[1], v[2]), v, 3);
  reset();
  put("GGA_GetTime", r.GGA_GetTime(1.4e9, v[0]), v, 1);
  reset();
  put("GGA_GetHdop", r.GGA_GetHdop(v[0]), v, 1);
  n = -7;
  put_int("GGA_GetQuality", r.GGA_GetQuality(n), n);
  n = -7;
  put_int("GGA_GetNumSats", r.GGA_GetNumSats(n), n);
  reset();
  put("GGA_GetCorrectionAge", r.GGA_GetCorrectionAge(v[0]), v, 1);
  n = -7;
  put_int("GGA_GetStationID", r.GGA_GetStationID(n), n);
  reset();
  put("GGK_GetPos", r.GGK_GetPos(v[0], v[1], v[2]), v, 3);
  reset();
  put("GGK_GetTime", r.GGK_GetTime(v[0]), v, 1);
  reset();
  put("GGK_GetPdop", r.GGK_GetPdop(v[0]), v, 1);
  n = -7;
  put_int("GGK_GetQuality", r.GGK_GetQuality(n), n);
  n = -7;
  put_int("GGK_GetNumSats", r.GGK_GetNumSats(n), n);
  reset();
  put("ADV110_GetPos", r.ADV110_GetPos(v[0], v[1], v[2]), v, 3);
  reset();
  put("CMD_REF_MOV_GetPos", r.CMD_REF_MOV_GetPos(v[0], v[1], v[2]), v, 3);
  n = -7;
  put_int("CMD_REF_MOV_GetStationID", r.CMD_REF_MOV_GetStationID(n), n);
  reset();
  put("CMD_REF_DIST_GetDistance", r.CMD_REF_DIST_GetDistance(v[0]), v, 1);
  bool on = false;
  put_int("CMD_DATA_IsOn", r.CMD_DATA_IsOn(on), on);
  ANmeaType::CmdType mode = ANmeaType::CMD_DATA_ON;
  put_int("CMD_DATA_Get", r.CMD_DATA_Get(mode), mode);
  CString id("untouched");
  out += "USER_GetUserId=" + std::to_string(r.USER_GetUserId(id)) + " " +
         id.str() + '\n';
  reset();
  double a = -1;
  n = -7;
  r.CMD_ReqStations(a, n, v);
  put("CMD_ReqStations", true, v, 3);
  put_int("CMD_ReqStations count", true, n);
  put("CMD_ReqStations a", true, &a, 1);
  out += "GPUID=" + r.GPUID_GetProject().str() + "|" +
         r.GPUID_GetProjectDetails().str() + '\n';
  out += "length=" + std::to_string(r.GetBufferLen()) + '\n';
  return out;
}

// PublicReadings, then fields -1 to 20 and the separator counts.
inline std::string Readings(SectionProbe& r) {
  std::string out = PublicReadings(r);
  for (int i = -1; i <= 20; ++i) {
    out += "field " + std::to_string(i) + "=" + r.GetSection(i).str() + '\n';
  }
  out += "commas=" + std::to_string(r.Count(',')) +
         " stars=" + std::to_string(r.Count('*')) + '\n';
  return out;
}

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_NMEA_H_
