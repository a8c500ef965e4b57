// SPDX-License-Identifier: BSD-2-Clause
// Calls an out-of-line member of every exported class and every exported free
// function, so that linking it against the shared library finds any that is
// declared in an installed header but not exported. The headers test checks
// that every exported name of the installed headers appears in this file.
#include <cstdio>
#include <vector>

#include "gnssrec/gnssrec.h"

namespace {

// Calls into the library class by class, so that a missing export fails the link and a wrong
// answer fails the run. Check counts the failures, and main turns the count into the exit code.
// HostApp spans the whole run: it exists before the first record, counts instances as they come
// and go, and must be back at zero when main ends.
int failures = 0;

// Reports and goes on, so one run can list several failures. Code after a Check must therefore
// still guard a pointer that may be null.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "every_class: %s\n", what);
    ++failures;
  }
}

class HostApp : public gnssrec::CWinApp, public gnssrec::ARefCountMan {
 public:
  int AddInstance(int, const char*) override { return ++live; }
  int RemoveInstance(int, const char*) override { return --live; }
  int live = 0;
};

}  // namespace

int main() {
  using namespace gnssrec;
  // Constructed first, because the next line expects the library to know the app without a further
  // call.
  HostApp app;
  Check(AfxGetApp() == &app, "AfxGetApp");

  SystemClock machine;
  // SetClock hands back the clock it replaces, and that one is put back below once machine has
  // been tried.
  Clock* before = SetClock(&machine);
  Check(&GetClock() == &machine, "SetClock/GetClock");
  // Zeroed so that a call that wrote nothing would leave wYear at 0 and fail the check.
  SYSTEMTIME now{};
  machine.GetSystemTime(now);
  Check(now.wYear >= 2024, "SystemClock");
  SetClock(before);

  CString text("WTZR");
  Check(text == "WTZR" && text.GetLength() == 4, "CString");

  mTime t(2024, 5, 17, 12, 30, 0.0);
  mTime later(t.get_roguetime() + 1.0);
  Check(t < later && later > t && t != later && t <= later && later >= t &&
            !(t == later),
        "mTime");
  Gps_Time gps(2315, 391200.0);
  gps.Norm();
  Check(gps.secondsSinceGPS() > 0, "Gps_Time");

  std::vector<unsigned char> bytes(4096);
  {
    NetStationList list(1, 2);
    NetStationInfo info(7, "Wettzell", 1.0, 2.0, 3.0, 4, true);
    Check(info.id == 7, "NetStationInfo");
    list.AddStation(7, "Wettzell", 1.0, 2.0, 3.0, 4, true);
    SOArchive out(bytes.data(), static_cast<uint32_t>(bytes.size()),
                  SOArchive::kStoring);
    Check(list.Serialize(out) == 1, "NetStationList");
  }
  const unsigned char name[] = "NetStationList";
  // sizeof counts the closing zero, so 15 - 1 = 14 bytes go in, just the letters of the name.
  unsigned long crc = NameCrc(name, sizeof name - 1);
  unsigned long running = 0;
  UpdateCrc(running, name, sizeof name - 1);
  Check(crc != 0, "NameCrc/UpdateCrc");

  CNmeaRecord* nmea = new CNmeaRecord();
  nmea->SetUserName("rover17");
  Check(nmea->GetUserNameA() == "rover17", "CNmeaRecord");
  nmea->Release();

  unsigned char message[] = {1, 2, 3};
  NDColRecord* dcol = new NDColRecord(3, message);
  Check(dcol->BinarySize() == -1, "NDColRecord");
  dcol->Release();

  RtcmCorrection* rtcm = new RtcmCorrection();
  rtcm->SetStationID(12);
  Check(rtcm->GetStationID() == 12, "RtcmCorrection/ADataBlock");
  rtcm->Release();

  // Through the interfaces too: their typeinfo and virtual tables come
  // from the library.
  CRtcmOnlineStatus* online = new CRtcmOnlineStatus();
  online->SetBmpIndex(2);
  NotifyData* data = online;
  // The cast starts from NotifyData, so it is resolved at run time and gives null on a mismatch;
  // the && below tests for that before the call.
  ARtcmOnlineStatus* online_interface = dynamic_cast<ARtcmOnlineStatus*>(data);
  Check(online_interface != nullptr && online_interface->GetBmpIndex() == 2,
        "CRtcmOnlineStatus/ARtcmOnlineStatus");
  RefCount* counted = dynamic_cast<RefCount*>(data);
  Check(counted != nullptr && counted->GetClassName() == "CRtcmOnlineStatus",
        "NotifyData/RefCount");
  // The clone is an object of its own and needs its own Delete besides that of online.
  NotifyData* copy = data->Clone();
  Check(copy != nullptr && copy->BinarySize() == data->BinarySize(),
        "NotifyData::Clone");
  if (copy != nullptr) copy->Delete();
  online->Delete();

  CVRPStatus* vrp = new CVRPStatus();
  vrp->SetSetName("Bavaria North");
  AVRPStatus* vrp_interface = vrp;
  Check(vrp_interface->GetSetName() == "Bavaria North",
        "CVRPStatus/AVRPStatus");
  vrp->Delete();

  // The registry: every class by name and header, and a record back from
  // its bytes.
  Check(RecordKinds().size() == 4, "RecordKinds");
  // Lookup by name and lookup by tag and checksum must give the same entry. The pointer is
  // compared again below with the kind of the loaded record.
  const RecordKind* kind = FindKind("CVRPStatus");
  Check(kind != nullptr && FindKind(kind->tag, kind->checksum) == kind,
        "FindKind");
  {
    // owned and loaded end with this block, before the final instance count is checked.
    RecordPtr<CVRPStatus> owned(new CVRPStatus());
    owned->SetSetName("Bavaria South");
    const std::vector<unsigned char> stored = StoreToBytes(*owned);
    LoadResult loaded = LoadAny(stored.data(), stored.size());
    Check(loaded.status == LoadStatus::kOk && loaded.kind == kind &&
              loaded.size == stored.size(),
          "StoreToBytes/LoadAny");
    SOArchive in = SOArchive::ForLoading(stored.data(),
                                         static_cast<uint32_t>(stored.size()));
    Check(LoadAny(in).status == LoadStatus::kOk, "LoadAny(SOArchive&)");
  }

  // RTCM 3: the empty frame D3 00 00 and its CRC, through the reader, and
  // every decoder on it (none of their types).
  {
    // Three header bytes, no payload and three CRC bytes make the size of 6 checked below. Without
    // a payload there is no message number, hence the -1 and the kWrongType from the decoders.
    const unsigned char empty[] = {0xD3, 0x00, 0x00, 0x47, 0xEA, 0x4B};
    Rtcm3FrameReader reader;
    reader.Push(empty, sizeof empty);
    Check(reader.Next() == Rtcm3FrameReader::Event::kFrame &&
              reader.frame().size == 6,
          "Rtcm3FrameReader");
    const Rtcm3Frame frame = reader.frame();
    Check(frame.MessageNumber() == -1 && frame.StationId() == -1 &&
              Rtcm3Frame::HasStationId(1005),
          "Rtcm3Frame");
    Rtcm3StationPosition position;
    Rtcm3Descriptor descriptor;
    Rtcm3MsmHeader msm;
    Rtcm3GlonassBiases biases;
    Check(Rtcm3StationPosition::Decode(frame, position) ==
                  Rtcm3Status::kWrongType &&
              Rtcm3Descriptor::Decode(frame, descriptor) ==
                  Rtcm3Status::kWrongType &&
              Rtcm3MsmHeader::Decode(frame, msm) == Rtcm3Status::kWrongType &&
              Rtcm3GlonassBiases::Decode(frame, biases) ==
                  Rtcm3Status::kWrongType,
          "Rtcm3 decoders");
    // In units of 0.0001 m: 63567523142 is the 6356752.3142 m that z() must give below.
    position.z_raw = 63567523142;  // the north pole
    double lat = 0, lon = 0, h = 0;
    position.Geodetic(lat, lon, h);
    // elat, elon and eh start at 1 because 0 is their right answer, so a call that wrote nothing
    // would fail. The point at latitude, longitude and height 0 lies on the x axis at the WGS 84
    // equatorial radius, 6378137 m.
    double ex = 0, ey = 0, ez = 0, elat = 1, elon = 1, eh = 1;
    Wgs84ToEcef(0, 0, 0, ex, ey, ez);
    EcefToWgs84(ex, ey, ez, elat, elon, eh);
    Check(ex == 6378137 && ey == 0 && ez == 0 && elat == 0 && elon == 0 &&
              eh == 0,
          "Wgs84ToEcef, EcefToWgs84");
    Check(lat == 90 && position.z() == 6356752.3142 &&
              biases.BiasMetres(Rtcm3GlonassBiases::kL1Ca) == 0 &&
              Rtcm3MsmHeader::IsMsm(1077) &&
              Rtcm3MsmHeader::GnssName(Rtcm3MsmHeader::Gnss::kBeidou) !=
                  nullptr &&
              Rtcm3StatusText(Rtcm3Status::kOk) != nullptr,
          "Rtcm3 values");
  }

  // This has to follow the last Release and Delete, since a counted record still alive would keep
  // live above 0.
  Check(app.live == 0, "every record reported its end to the host");
  if (failures == 0) std::printf("every exported class answered\n");
  return failures == 0 ? 0 : 1;
}
