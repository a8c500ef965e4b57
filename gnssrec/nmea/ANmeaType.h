// SPDX-License-Identifier: BSD-2-Clause
// ANmeaType: the sentence kinds and data modes of the NMEA record.
#ifndef GNSSREC_NMEA_ANMEATYPE_H_
#define GNSSREC_NMEA_ANMEATYPE_H_

#include <cstdint>

namespace gnssrec {

class ANmeaType {
 public:
  // The kind of a sentence, as GetType classifies it. The values are fixed:
  // hosts store them.
  enum Types : int32_t {
    NMEA_UNKNOWN = 0,        // empty text, or no rule matched
    NMEA_GGA = 1,            // GGA fix data, any two-letter talker
    NMEA_ADV110 = 2,         // "$PKWDADV,110,"
    NMEA_CMD_DATA = 3,       // "$PQXR,CMD,DATA,"
    NMEA_CMD_REF_MOV = 4,    // "$PQXR,CMD,REF,MOV,"
    NMEA_CMD_REF_DIST = 5,   // "$PQXR,CMD,REF,DIST,"
    NMEA_USER = 6,           // "$PQXR,USER,"
    NMEA_GGK = 7,            // "$PQXR,GGK," or a talker's GGK
    NMEA_CMD_OPTIONS = 8,    // "$PQXR,CMD,OPTIONS"
    NMEA_CMD_STATUS = 9,     // "$PQXR,CMD,STATUS"
    NMEA_CMD_STATIONS = 10,  // "$PQXR,CMD,STATIONS,"
    NMEA_CMD_NETWORK = 11,   // "$PQXR,CMD,NETWORK"
    NMEA_CMD_EVENTS = 12,    // "$PQXR,CMD,EVENTS"
    NMEA_GPUID = 13,         // "$GPUID,"
    NMEA_MRES = 14,          // "$PQXR,MRES,"
  };

  // The data mode a "$PQXR,CMD,DATA," sentence asks for.
  enum CmdType : int32_t {
    CMD_DATA_ON = 0,
    CMD_DATA_OFF = 1,
    CMD_DATA_PAUSE = 2,
    CMD_DATA_SLOWOBS = 3,
    CMD_DATA_OBSONLY = 4,
    CMD_DATA_FASTBASE = 5,
  };
};

}  // namespace gnssrec

#endif  // GNSSREC_NMEA_ANMEATYPE_H_
