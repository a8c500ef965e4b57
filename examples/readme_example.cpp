#include <iostream>

#include "gnssrec/gnssrec.h"
using namespace gnssrec;

int main() {
  NetStationList list(1, 0);
  list.AddStation(101, "WTZR", 4075580.1, 931853.9, 4801568.2, 17, true);
  std::vector<unsigned char> bytes = StoreToBytes(list);  // tag 2013, version 2

  LoadResult in = LoadAny(bytes.data(), bytes.size());  // any registered class
  if (in.status != LoadStatus::kOk) return 1;
  std::cout << in.kind->class_name << ": " << in.size << " bytes\n";
  return 0;  // in.record (a RecordPtr) deletes the loaded record
}
