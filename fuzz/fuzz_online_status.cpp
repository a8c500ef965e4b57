// CRtcmOnlineStatus archive loading, with the store/load round trip
// (BinarySize is four bytes more than is written).
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gnssrec::fuzz::CheckLoader<gnssrec::CRtcmOnlineStatus>(data, size, 4);
  return 0;
}
