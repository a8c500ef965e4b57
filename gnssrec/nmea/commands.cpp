// SPDX-License-Identifier: BSD-2-Clause
// Command and identity getters of the NMEA record.
#include <string_view>

#include "gnssrec/nmea/CNmeaRecord.h"
#include "gnssrec/nmea/internal/CNumbers.h"
#include "gnssrec/nmea/internal/Fields.h"
#include "gnssrec/nmea/internal/Position.h"

namespace gnssrec {
namespace {

using internal::EqualsNoCase;
using internal::FieldText;

// Turns the numbered fields of command and identity sentences into typed values, written through
// reference parameters or returned as strings. Keywords are compared whole and without case, and
// numbers go through the C-style field readers. A getter that returns false leaves its output
// untouched, except CMD_REF_MOV_GetPos, which may already have written the latitude.
struct ModeWord {
  std::string_view word;
  ANmeaType::CmdType mode;
};

constexpr ModeWord kModes[] = {
    {"ON", ANmeaType::CMD_DATA_ON},
    {"OFF", ANmeaType::CMD_DATA_OFF},
    {"PAUSE", ANmeaType::CMD_DATA_PAUSE},
    {"SLOWOBS", ANmeaType::CMD_DATA_SLOWOBS},
    {"OBSONLY", ANmeaType::CMD_DATA_OBSONLY},
    {"FASTBASE", ANmeaType::CMD_DATA_FASTBASE},
};

double Real(std::string_view field) { return internal::AtofField(field); }

}  // namespace

bool CNmeaRecord::CMD_DATA_Get(CmdType& mode) {
  const std::string_view field = Field(3);
  if (field.empty()) return false;
  for (const ModeWord& m : kModes) {
    if (EqualsNoCase(field, m.word)) {
      mode = m.mode;
      return true;
    }
  }
  return false;
}

// Reads the same field as CMD_DATA_Get but knows two words only: "PAUSE" succeeds there and
// returns false here, so false does not mean off.
bool CNmeaRecord::CMD_DATA_IsOn(bool& on) {
  const std::string_view field = Field(3);
  if (field.empty()) return false;
  if (EqualsNoCase(field, "ON")) {
    on = true;
    return true;
  }
  if (EqualsNoCase(field, "OFF")) {
    on = false;
    return true;
  }
  return false;
}

bool CNmeaRecord::CMD_REF_MOV_GetStationID(int& id) {
  const std::string_view field = Field(4);
  // -1 marks an empty field; text without a leading number gives 0, and "12A" gives 12.
  id = field.empty() ? -1 : internal::Atoi(FieldText(field).c_str());
  return true;
}

bool CNmeaRecord::CMD_REF_MOV_GetPos(double& lat, double& lon, double& height) {
  return internal::DecimalDegreesPosition(Field(5), Field(6), Field(7), lat,
                                          lon, height);
}

bool CNmeaRecord::CMD_REF_DIST_GetDistance(double& distance) {
  const std::string_view field = Field(4);
  if (field.empty()) return false;
  // Text that is not a number still succeeds, with a distance of 0.0.
  distance = Real(field);
  return true;
}

// Returns true even when nothing was read, and empty fields keep the caller's values, so preset
// every output. `values` must have room for three doubles.
bool CNmeaRecord::CMD_ReqStations(double& a, int& n, double* const values) {
  const auto scan_real = [this](int number, double& out) {
    const std::string_view field = Field(number);
    if (!field.empty()) internal::ScanDoubleField(field, out);
  };
  scan_real(3, a);
  const std::string_view count = Field(4);
  // ScanInt leaves n alone when the field holds no number, where Atoi would give 0.
  if (!count.empty()) internal::ScanInt(FieldText(count).c_str(), n);
  scan_real(5, values[0]);
  scan_real(6, values[1]);
  scan_real(7, values[2]);
  return true;
}

bool CNmeaRecord::USER_GetUserId(CString& id) {
  const std::string_view field = Field(2);
  if (field.empty()) return false;
  id = CString(field);
  return true;
}

CString CNmeaRecord::GPUID_GetProject() { return CString(Field(1)); }

CString CNmeaRecord::GPUID_GetProjectDetails() { return CString(Field(2)); }

}  // namespace gnssrec
