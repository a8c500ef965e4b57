// CNmeaRecord archive loading, with the store/load round trip.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gnssrec::fuzz::CheckLoader<gnssrec::CNmeaRecord>(data, size, 0);
  return 0;
}
