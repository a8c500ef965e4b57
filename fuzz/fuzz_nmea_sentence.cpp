// SPDX-License-Identifier: BSD-2-Clause
// A rover sentence: classification and every getter, through the interface
// and the concrete class, on any bytes (NUL bytes included).
#include <string_view>

#include "FuzzCheck.h"

namespace {

using gnssrec::ANmeaRecord;
using gnssrec::ANmeaType;
using gnssrec::CNmeaRecord;
using gnssrec::CString;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  gnssrec::RecordPtr<CNmeaRecord> record(new CNmeaRecord);
  *record =
      CString(std::string_view(reinterpret_cast<const char*>(data), size));
  ANmeaRecord& r = *record;
  const ANmeaType::Types type = r.GetType();
  FUZZ_CHECK(type >= ANmeaType::NMEA_UNKNOWN && type <= ANmeaType::NMEA_MRES);
  FUZZ_CHECK(r.IsValid(type));
  double a = 0, b = 0, c = 0, reference = 0;
  int n = 0;
  bool on = false;
  CString id;
  ANmeaType::CmdType mode;
  // The reference of the day rule from the first bytes, so that the fuzzer
  // also reaches references outside the 32-bit range.
  if (size >= 8) std::memcpy(&reference, data, 8);
  r.GGA_GetPos(a, b, c);
  r.GGA_GetTime(reference, a);
  r.GGA_GetTime(1e9, a);
  r.GGA_GetHdop(a);
  r.GGA_GetQuality(n);
  r.GGA_GetNumSats(n);
  r.GGK_GetPos(a, b, c);
  r.GGK_GetTime(a);
  r.GGK_GetPdop(a);
  r.GGK_GetQuality(n);
  r.GGK_GetNumSats(n);
  r.ADV110_GetPos(a, b, c);
  r.CMD_REF_MOV_GetPos(a, b, c);
  r.CMD_REF_MOV_GetStationID(n);
  r.CMD_REF_DIST_GetDistance(a);
  r.CMD_DATA_IsOn(on);
  r.USER_GetUserId(id);
  r.CMD_DATA_Get(mode);
  FUZZ_CHECK(r.GetBufferLen() == static_cast<int>(size));
  double values[3];
  record->CMD_ReqStations(a, n, values);
  record->GPUID_GetProject();
  record->GPUID_GetProjectDetails();
  record->GGA_GetCorrectionAge(a);
  record->GGA_GetStationID(n);
  return 0;
}
