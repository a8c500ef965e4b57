// Building NMEA records for tests.
#ifndef GNSSREC_TESTS_SUPPORT_NMEA_H_
#define GNSSREC_TESTS_SUPPORT_NMEA_H_

#include <memory>
#include <string_view>

#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/nmea/CNmeaRecord.h"

namespace gnssrec::testing {

using NmeaPtr = RecordPtr<CNmeaRecord>;

// A record holding exactly the bytes of `sentence` (NUL bytes included).
inline NmeaPtr Sentence(std::string_view sentence) {
  NmeaPtr r(new CNmeaRecord);
  *r = CString(sentence);
  return r;
}

// GetSection is protected: reach it the way a derived host class would.
class SectionProbe : public CNmeaRecord {
 public:
  SectionProbe() : RefCount(CNmeaRecord::ClassName) {}
  using CString::operator=;
  using CNmeaRecord::Count;
  using CNmeaRecord::GetSection;
};

}  // namespace gnssrec::testing

#endif  // GNSSREC_TESTS_SUPPORT_NMEA_H_
