// An outside program that uses the installed library: stores a station list
// and loads it back.
#include <cstdio>
#include <vector>

#include "gnssrec/gnssrec.h"

int main() {
  using namespace gnssrec;
  NetStationList list(1, 2);
  list.AddStation(7, "Wettzell", 1.0, 2.0, 3.0, 4, true);
  std::vector<unsigned char> bytes(static_cast<size_t>(list.BinarySize()));
  SOArchive out(bytes.data(), static_cast<uint32_t>(bytes.size()), SOArchive::kStoring);
  list.Serialize(out);
  NetStationList back;
  SOArchive in(bytes.data(), static_cast<uint32_t>(bytes.size()), SOArchive::kLoading);
  if (back.Serialize(in) != 1 || back.GetCount() != 1 || back.GetId(0) != 7) return 1;
  std::printf("gnssrec %s: %ld station(s)\n", GNSSREC_VERSION_STRING, back.GetCount());
  return 0;
}
