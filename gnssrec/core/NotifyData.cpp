#include "gnssrec/core/NotifyData.h"

namespace gnssrec {

const char* const NotifyData::ClassName = "NotifyData";

}  // namespace gnssrec
