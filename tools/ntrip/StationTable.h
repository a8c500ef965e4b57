// SPDX-License-Identifier: BSD-2-Clause
// A station list as a caster's sourcetable, and back: so that a service's
// list of reference stations and its caster's table can be compared.
//
// The list (as RecordToJson gives a NetStationList) becomes one NET entry,
// whose misc field keeps the list's issues ("issueOfNet=3;issueOfUse=17"),
// and one STR entry a station:
//   mountpoint   the station name's letters, digits, '-' and '_' (or
//                "STA<id>" when that leaves nothing, with "_<id>" added when
//                another station has it already);
//   identifier   the station name;
//   latitude, longitude  of its ECEF position on WGS 84, to 1e-7 degree;
//   misc         "id=<id>;ant=<antId>;used=<0|1>;h=<ellipsoidal height>";
// and the fields no station list holds from the options (format, network,
// ...). Back, every STR entry with those misc keys is a station again, its
// position from latitude, longitude and h (within about a centimetre of
// the original); an STR without them is refused.
#ifndef GNSSREC_TOOLS_NTRIP_STATIONTABLE_H_
#define GNSSREC_TOOLS_NTRIP_STATIONTABLE_H_

#include <string>
#include <vector>

#include "toolkit/JsonText.h"

namespace gnssrec::tool::ntrip {

struct StationTableOptions {
  std::string network = "gnssrec";
  std::string format = "RTCM 3";
  std::string nav_system = "GPS+GLO+GAL+BDS";
  std::string country;
};

// The entries, as ParseSourcetableLine gives them (line numbers from 1).
std::vector<Json> SourcetableOfStations(const Json& list,
                                        const StationTableOptions& options);

// A NetStationList's JSON (RecordFromJson reads it) from entries. False
// with `error` set for an STR entry without the misc keys above.
bool StationsOfSourcetable(const std::vector<Json>& entries, Json& list,
                           std::string& error);

}  // namespace gnssrec::tool::ntrip

#endif  // GNSSREC_TOOLS_NTRIP_STATIONTABLE_H_
