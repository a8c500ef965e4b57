// SPDX-License-Identifier: BSD-2-Clause
// An outside program that uses the installed library: counts record
// instances as a host application does, stores a station list and loads it
// back.
#include <cstdio>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"

namespace {

class HostApp : public gnssrec::CWinApp, public gnssrec::ARefCountMan {
 public:
  int AddInstance(int, const char* name) override {
    if (std::string(name) == "NetStationList") ++live;
    return 0;
  }
  int RemoveInstance(int, const char* name) override {
    if (std::string(name) == "NetStationList") --live;
    return 0;
  }
  int live = 0;
};

}  // namespace

int main() {
  using namespace gnssrec;
  HostApp app;
  {
    NetStationList list(1, 2);
    list.AddStation(7, "Wettzell", 1.0, 2.0, 3.0, 4, true);
    std::vector<unsigned char> bytes(static_cast<size_t>(list.BinarySize()));
    SOArchive out(bytes.data(), static_cast<uint32_t>(bytes.size()),
                  SOArchive::kStoring);
    list.Serialize(out);
    NetStationList back;
    SOArchive in(bytes.data(), static_cast<uint32_t>(bytes.size()),
                 SOArchive::kLoading);
    if (back.Serialize(in) != 1 || back.GetCount() != 1 || back.GetId(0) != 7)
      return 1;
    // The library reaches the host's counter through the application object.
    if (app.live != 2) return 2;
    std::printf("gnssrec %s: %ld station(s)\n", GNSSREC_VERSION_STRING,
                back.GetCount());
  }
  return app.live == 0 ? 0 : 3;
}
